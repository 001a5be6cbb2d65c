/*
 * Drives engine::Store against real SQLite files in temporary folders and checks what it reads
 * back, which bytes it leaves on disk and which lines it reports. A folder is brought into the
 * wanted state by an earlier Store, by SQL run past the Store through RawDb, or by raw bytes
 * written in place of the file. The Store under test then collects its reports in a Lines object.
 * Because a Store also answers from memory, what really reached the disk is judged through a fresh
 * Store, a RawDb or the file's bytes. Scopes carry meaning: connections close, and locks, size
 * limits and environment changes end, at the closing brace.
 */
#include "engine/store.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store_test_util.h"

namespace {

using engine::Record;
using engine::RecordValue;
using engine::Store;
using store_test::FilesStartingWith;
using store_test::Lines;
using store_test::Options;
using store_test::ReadAll;
using store_test::TempDir;
using store_test::WriteAll;

// A second connection, as another process holding the file would have.
class RawDb {
 public:
  // EXPECT, not ASSERT, because a fatal assertion cannot be used in a constructor. No busy timeout
  // is set on this connection, so a statement that meets another connection's lock fails at once
  // with SQLITE_BUSY instead of waiting.
  explicit RawDb(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
  }
  // Closing rolls back a transaction still open. When this is the last connection to a WAL file,
  // it also folds the journal into the main file, which tests that compare whole files with
  // ReadAll depend on. The methods finalize their statements, since sqlite3_close refuses to close
  // while one is alive.
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  // Takes several statements separated by semicolons and stops at the first that fails. With no
  // callback given, the rows of a query are dropped; Text returns a value.
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // Runs one statement with `bytes` bound to ?1 as a blob.
  int ExecWithBlob(const char* sql, const std::string& bytes) {
    sqlite3_stmt* s = nullptr;
    // Each step runs only while rc is still SQLITE_OK, so the first failure is what the caller
    // gets, and the finalize below is reached on every path (it accepts null). Meant for
    // statements that give no rows: SQLITE_DONE is the one result of a step that is turned into
    // SQLITE_OK.
    int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    // SQLITE_TRANSIENT has SQLite take its own copy of the bytes. For an empty string data() is
    // still a non-null pointer, so a blob of length zero is bound rather than NULL; the "empty"
    // case of the bad record test relies on that.
    if (rc == SQLITE_OK) rc = sqlite3_bind_blob(s, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
    sqlite3_finalize(s);
    return rc;
  }
  // The first column of the first row `sql` gives, as text ("" for none).
  std::string Text(const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      // The text is null for an SQL NULL, which leaves `out` empty. It belongs to the statement,
      // so it must be copied before the finalize.
      if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) out = t;
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A small record with an int, a flag and a text, in which neighbouring n differ in every field:
// Sample(1) is 100, false, "save 1" and Sample(2) is 200, true, "save 2". A mix of two such
// records therefore never equals either of them.
Record Sample(int n) {
  return {{"money", int32_t{100 * n}}, {"isVibration", n % 2 == 0}, {"label", "save " + std::to_string(n)}};
}

// A save folder as a game left it: Sample(n) saved and the scene pref set to `scene`.
void SeedSave(const TempDir& dir, int n, int scene) {
  // Declared before the store so that it is destroyed after it: a store can still report a line
  // while it closes. The store itself closes on return, so the caller finds a finished file.
  Lines ignored;
  Store seed(Options(dir, ignored));
  seed.SaveRecord(Sample(n));
  seed.SetInt("SceneSaved", scene);
}

// A save file of the first layout (one row a field), as older builds wrote it, with `rows` run after
// its tables are made.
void WriteRowsLayout(const TempDir& dir, const std::string& rows, const char* recordTable =
                         "CREATE TABLE record(name TEXT PRIMARY KEY, kind INTEGER NOT NULL, value);") {
  // The connection closes on return, leaving a file no one holds. The record table is created
  // before `rows` run, so these may fill record and prefs alike. The ASSERT below ends this helper
  // only, not the test that called it.
  RawDb raw(dir.db());
  const std::string sql = std::string("PRAGMA journal_mode=WAL;"
                                      "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                      "INSERT INTO meta VALUES('schema_version', 1);"
                                      "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);") +
                          recordTable + rows;
  ASSERT_EQ(raw.Exec(sql.c_str()), SQLITE_OK);
}
// Sample(1) as rows of the first layout.
constexpr const char* kSampleOneRows =
    "INSERT INTO record VALUES('money', 0, 100), ('isVibration', 1, 0), ('label', 3, 'save 1');";

// The record blob of the current layout built by hand, byte by byte: a format byte, the field count,
// then kind, name and value of each field (numbers little-endian).
std::string U32(uint32_t v) {
  // Lowest byte first, whatever the machine's own order: U32(100) is 64 00 00 00 and U32(1000) is
  // E8 03 00 00. After the shift by 24 only eight bits are left, so the last byte needs no mask.
  return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff), static_cast<char>((v >> 16) & 0xff),
          static_cast<char>(v >> 24)};
}
// One field as it goes into the blob, with nothing checked, so that tests can also build fields
// the store must refuse. The kinds used by SampleOneFields are 0 for an int, 1 for a flag and 3
// for a text.
struct BlobField {
  uint8_t kind;
  std::string name;
  std::string value;  // as stored: 4 bytes, 1 byte, or length and bytes
};
// The count and the format are given apart from the fields so that a test can make them disagree,
// as in Blob(SampleOneFields(), 4) with three fields. A record without fields comes out as the
// five bytes 01 00 00 00 00, the same blob that another test writes as X'0100000000'.
std::string Blob(const std::vector<BlobField>& fields, uint32_t count, uint8_t format = 1) {
  std::string b(1, static_cast<char>(format));
  b += U32(count);
  for (const BlobField& f : fields) b += static_cast<char>(f.kind) + U32(static_cast<uint32_t>(f.name.size())) + f.name + f.value;
  return b;
}
std::string Blob(const std::vector<BlobField>& fields) { return Blob(fields, static_cast<uint32_t>(fields.size())); }
// Sample(1) in name order: isVibration, label, money.
std::vector<BlobField> SampleOneFields() {
  // The order matters, as the store refuses names out of order. A flag takes one byte, a text its
  // length and then its bytes, an int four bytes. The fields take 17, 20 and 14 bytes, so with the
  // five bytes in front the whole blob is 56 bytes long.
  return {{1, "isVibration", std::string(1, '\0')}, {3, "label", U32(6) + "save 1"}, {0, "money", U32(100)}};
}

// Saves through one Store and reads through another, so the values must survive the trip through
// the file. The record gathers the extremes of each kind, empty and very long names and texts, and
// names holding SQL that would do damage if they were pasted into a statement.
TEST(Store, RecordRoundTripKeepsEveryKindAndValue) {
  TempDir dir;
  Lines lines;
  // The length is given because a string made from the bare literal would end at the NUL and hold
  // just "a".
  const std::string withNul("a\0b", 3);
  const Record saved = {
      {"money", int32_t{123456}},
      {"intMin", std::numeric_limits<int32_t>::min()},
      {"intMax", std::numeric_limits<int32_t>::max()},
      {"isDog", true},
      {"isCat", false},
      {"speed", 4.2f},
      {"tiny", std::numeric_limits<float>::denorm_min()},
      {"big", -std::numeric_limits<float>::max()},
      {"inf", std::numeric_limits<float>::infinity()},
      {"minusInf", -std::numeric_limits<float>::infinity()},
      {"minusZero", -0.0f},
      {"long", std::string(100000, 'x')},
      {std::string(5000, 'n'), int32_t{-1}},
      {"", std::string("no name")},
      {"name", std::string("Dünya \"quoted\" 'x'); DROP TABLE record;--")},
      {"empty", std::string()},
      {"withNul", withNul},
      {"x'); DROP TABLE prefs;--", int32_t{7}},
  };
  {
    Store store(Options(dir, lines));
    ASSERT_EQ(store.mode(), Store::Mode::kReadWrite);
    EXPECT_TRUE(store.SaveRecord(saved));
  }
  Store reopened(Options(dir, lines));
  EXPECT_EQ(reopened.LoadRecord(), saved);
  // Floats come back bit for bit, and the int 1 is not confused with true.
  EXPECT_TRUE(std::holds_alternative<float>(reopened.LoadRecord().at("speed")));
  // The comparison of whole records above counts -0.0f and 0.0f as equal, so a lost sign shows
  // only here.
  EXPECT_TRUE(std::signbit(std::get<float>(reopened.LoadRecord().at("minusZero"))));
  EXPECT_TRUE(std::holds_alternative<bool>(reopened.LoadRecord().at("isDog")));
  EXPECT_TRUE(lines.lines.empty());
}

TEST(Store, NanFloatsComeBackBitForBit) {
  // A NaN is any float with all exponent bits set and a nonzero mantissa. The four patterns vary
  // the sign and the mantissa, and the last has the quiet bit clear. Storing the value as a number
  // could turn them all into one NaN, so they are compared as bits; NaN == NaN would be false in
  // any case.
  const uint32_t quiet = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
  const uint32_t nans[] = {quiet, quiet | 0x80000000u, quiet | 0x1234u, 0x7f800001u};
  TempDir dir;
  Lines lines;
  Store store(Options(dir, lines));
  for (const uint32_t bits : nans) {
    ASSERT_TRUE(store.SaveRecord({{"f", std::bit_cast<float>(bits)}})) << bits;
    // A second Store opened while the first is still open, so the value comes from the file and
    // not from what the first one remembers.
    const Record r = Store(Options(dir, lines)).LoadRecord();
    ASSERT_TRUE(std::holds_alternative<float>(r.at("f"))) << bits;
    EXPECT_EQ(std::bit_cast<uint32_t>(std::get<float>(r.at("f"))), bits);
  }
  EXPECT_TRUE(lines.lines.empty());
}

// Saving means replacing: "old" is absent from the second record and must be gone, while "kept"
// takes its new value. A save that merged fields into the earlier record would leave "old" behind.
TEST(Store, SaveRecordReplacesTheWholeRecord) {
  TempDir dir;
  Lines lines;
  {
    Store store(Options(dir, lines));
    store.SaveRecord({{"old", int32_t{1}}, {"kept", int32_t{2}}});
    store.SaveRecord({{"kept", int32_t{3}}, {"new", true}});
  }
  EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), (Record{{"kept", int32_t{3}}, {"new", true}}));
}

// The store keeps what it last saved to skip unchanged saves: each step must leave the file holding
// exactly that record.
TEST(Store, SuccessiveSavesLeaveTheFileHoldingExactlyTheLastRecord) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  // The same quiet NaN with the lowest mantissa bit set, for instance 0x7fc00001 beside
  // 0x7fc00000. Going from one to the other is a change that a comparison of values cannot
  // describe, because a NaN differs even from itself.
  const float otherNan = std::bit_cast<float>(std::bit_cast<uint32_t>(kNan) | 1u);
  const Record steps[] = {
      {{"money", int32_t{1}}, {"isDog", true}, {"speed", 0.0f}, {"tag", std::string("a")}},
      {{"money", int32_t{2}}, {"isDog", true}, {"speed", -0.0f}, {"tag", std::string("a")}},  // int, sign of zero
      {{"money", 2.5f}, {"isDog", false}, {"speed", kNan}, {"tag", std::string("b")}},       // kind changes
      {{"aFirst", int32_t{0}}, {"money", 2.5f}, {"speed", otherNan}, {"zLast", true}},      // ends added, isDog gone
      {{"aFirst", int32_t{1}}, {"money", 3.5f}, {"speed", otherNan}, {"zLast", false}},     // every value changes
      {{"aFirst", int32_t{0}}, {"zLast", true}},                                            // middle gone
      {},
      {{"money", int32_t{3}}, {"tag", std::string()}},
  };
  TempDir dir;
  Lines lines;
  Store store(Options(dir, lines));
  // Compares floats by their bits, since == calls 0.0f and -0.0f equal and a NaN unequal to
  // itself. When only one side is a float, the plain comparison is used and gives false, as the
  // kinds differ. Giving std::equal both ends also makes records of different lengths unequal.
  const auto sameBits = [](const Record& a, const Record& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      const float* fx = std::get_if<float>(&x.second);
      const float* fy = std::get_if<float>(&y.second);
      if (fx == nullptr || fy == nullptr) return x == y;
      return x.first == y.first && std::bit_cast<uint32_t>(*fx) == std::bit_cast<uint32_t>(*fy);
    });
  };
  // Every step is checked twice: in the store that saved it, bit for bit, and in a fresh reader of
  // the file. If the store wrongly took a step for unchanged, for example 0.0f followed by -0.0f,
  // the reader would still see the record of the step before.
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_TRUE(store.SaveRecord(steps[i])) << i;
    EXPECT_TRUE(sameBits(store.LoadRecord(), steps[i])) << i;  // what this run saved, bit for bit
    Lines readerLines;
    const Record read = Store(Options(dir, readerLines)).LoadRecord();
    // With equal sizes, finding each expected name below proves that the reader has no field left
    // over from an earlier step.
    ASSERT_EQ(read.size(), steps[i].size()) << i;
    for (const auto& [name, value] : steps[i]) {
      ASSERT_TRUE(read.contains(name)) << i << " " << name;
      const RecordValue& got = read.at(name);
      ASSERT_EQ(got.index(), value.index()) << i << " " << name;
      if (const float* f = std::get_if<float>(&value)) {
        const float g = std::get<float>(got);
        // For the value read from the file any NaN will do here; its exact bits have a test of
        // their own. Other floats must match in value and in sign, which tells -0.0f from 0.0f.
        EXPECT_TRUE(std::isnan(*f) ? std::isnan(g) : (g == *f && std::signbit(g) == std::signbit(*f)))
            << i << " " << name;
      } else {
        EXPECT_EQ(got, value) << i << " " << name;
      }
    }
    EXPECT_TRUE(readerLines.lines.empty()) << i;
  }
  EXPECT_TRUE(lines.lines.empty());
}

// A save rewrites the record's one row: one page into the journal, whatever changed.
TEST(Store, ChangedFieldsAreWrittenInPlaceInOnePage) {
  // The second case first saves Sample(1) and then the same record with one more field, so that
  // the measured save changes three fields that were there from the start and one that came later.
  Record later = Sample(1);
  later["aAddedLater"] = int32_t{1};
  Record everyField = Sample(2);
  everyField["aAddedLater"] = int32_t{2};
  Record oneField = Sample(1);
  oneField["money"] = int32_t{5};
  struct Case {
    const char* name;
    std::vector<Record> before;
    Record changed;
  };
  const Case cases[] = {
      {"one field", {Sample(1)}, oneField},
      {"every field, after a field was added", {Sample(1), later}, everyField},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Lines lines;
    Store store(Options(dir, lines));
    for (const Record& r : c.before) ASSERT_TRUE(store.SaveRecord(r)) << c.name;
    const std::filesystem::path wal = dir.db().string() + "-wal";
    // The size is taken while `store` is open, because the journal is folded in and removed when
    // the last connection closes. From here on the journal grows by one frame for each page a
    // commit writes.
    const auto before = std::filesystem::file_size(wal);
    ASSERT_TRUE(store.SaveRecord(c.changed)) << c.name;
    int64_t pageSize = 0;
    {
      // The page size is asked of the file rather than assumed. This connection is not the last
      // one, so closing it leaves the journal as it is for the measurement below.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(dir.db().c_str(), &db), SQLITE_OK);
      sqlite3_stmt* s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
      pageSize = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
      sqlite3_close(db);
    }
    // In SQLite's WAL format each page is preceded by a frame header of 24 bytes. With pages of
    // 4096 bytes the save may add exactly 4120 bytes; a second touched page would double that.
    constexpr int64_t kFrameHeader = 24;
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(wal) - before), pageSize + kFrameHeader) << c.name;
    EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), c.changed) << c.name;
  }
}

// After another connection wrote to the file, the save must still leave exactly the new record.
TEST(Store, SaveAfterAnotherConnectionWroteLeavesExactlyTheNewRecord) {
  // Each edit makes the file differ from what the store remembers having written. After the DELETE
  // there is no row for a plain UPDATE to change. The blob X'0100000000' is format byte 1 followed
  // by a count of zero.
  const char* const edits[] = {
      "DELETE FROM progress",                                // the record's row gone
      "UPDATE progress SET data = X'0100000000'",            // another (the empty) record in it
      "INSERT INTO prefs(key, value) VALUES('extra', 1)",    // another table written
  };
  for (const char* edit : edits) {
    TempDir dir;
    Lines lines;
    Store store(Options(dir, lines));
    ASSERT_TRUE(store.SaveRecord(Sample(1))) << edit;
    {
      RawDb other(dir.db());
      ASSERT_EQ(other.Exec(edit), SQLITE_OK) << edit;
    }
    Record moneyOnly = Sample(1);
    moneyOnly["money"] = int32_t{5};
    // The first record differs from the remembered Sample(1) in money alone, the next one in every
    // field. Both must arrive whole, so the store may not write just the difference from a record
    // the file no longer holds.
    for (const Record& next : {moneyOnly, Sample(2)}) {
      EXPECT_TRUE(store.SaveRecord(next)) << edit;
      EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), next) << edit;
    }
    EXPECT_TRUE(lines.lines.empty()) << edit;
  }
}

// The blob layout is the file format: one built by hand must read as its record.
TEST(Store, RecordBlobBuiltByHandIsReadAsItsRecord) {
  TempDir dir;
  Lines lines;
  { Store(Options(dir, lines)).SetInt("SceneSaved", 4); }
  {
    // The store above made the tables but saved no record, so the row with id 1 is free for this
    // INSERT.
    RawDb raw(dir.db());
    ASSERT_EQ(raw.ExecWithBlob("INSERT INTO progress(id, data) VALUES(1, ?1)", Blob(SampleOneFields())), SQLITE_OK);
  }
  Store store(Options(dir, lines));
  EXPECT_EQ(store.LoadRecord(), Sample(1));
  EXPECT_TRUE(lines.lines.empty());
}

// A file of the first layout is upgraded on its first writable open, in one go; what it held is kept.
TEST(Store, FileOfTheFirstLayoutIsUpgradedKeepingEveryValue) {
  struct Case {
    const char* name;
    const char* recordTable;
    const char* rows;
    Record expected;
  };
  const char* const kTable = "CREATE TABLE record(name TEXT PRIMARY KEY, kind INTEGER NOT NULL, value);";
  // The rows give a kind and a value: 0 int, 1 flag, 2 float, 3 text. The literal 9e999 is beyond
  // the range of a double, so SQLite stores infinity, and 'x''y' is SQL for x'y. Both ends of the
  // int range are there to catch a conversion that is too narrow.
  const Case cases[] = {
      {"every kind", kTable,
       "INSERT INTO record VALUES('money', 0, 2147483647), ('low', 0, -2147483648), ('isDog', 1, 1),"
       " ('isCat', 1, 0), ('speed', 2, 0.5), ('inf', 2, 9e999), ('tag', 3, 'x''y'), ('empty', 3, '');",
       {{"money", std::numeric_limits<int32_t>::max()},
        {"low", std::numeric_limits<int32_t>::min()},
        {"isDog", true},
        {"isCat", false},
        {"speed", 0.5f},
        {"inf", std::numeric_limits<float>::infinity()},
        {"tag", std::string("x'y")},
        {"empty", std::string()}}},
      {"no rows", kTable, "", {}},
      // Made elsewhere with the same columns.
      {"a table without rowids",
       "CREATE TABLE record(name TEXT PRIMARY KEY, kind INTEGER NOT NULL, value) WITHOUT ROWID;",
       "INSERT INTO record VALUES('money', 0, 5);", {{"money", int32_t{5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteRowsLayout(dir, std::string(c.rows) + "INSERT INTO prefs VALUES('SceneSaved', 7);", c.recordTable);
    Lines lines;
    {
      Store store(Options(dir, lines));
      EXPECT_EQ(store.mode(), Store::Mode::kReadWrite);
      EXPECT_EQ(store.LoadRecord(), c.expected);
      EXPECT_EQ(store.GetInt("SceneSaved", 1), 7);
      {
        // Looked at while the store is still open, so the upgrade must have been committed by the
        // open itself and not be left for the close. One row in progress is expected even when the
        // old table had no rows.
        RawDb raw(dir.db());
        EXPECT_EQ(raw.Text("SELECT value FROM meta WHERE key = 'schema_version'"), "2");
        EXPECT_EQ(raw.Text("SELECT count(*) FROM record"), "0");  // kept, empty, for older builds
        EXPECT_EQ(raw.Text("SELECT count(*) FROM progress"), "1");
      }
      // Read back from the new layout alone, then saved over and read again.
      EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), c.expected);
      // Saving over an upgraded file must work like saving over one that was made in the current
      // layout. The loop ends with Sample(2), which is what the last reader below expects.
      for (int n = 1; n <= 2; ++n) {
        EXPECT_TRUE(store.SaveRecord(Sample(n))) << n;
        EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), Sample(n)) << n;
      }
    }
    Store reopened(Options(dir, lines));
    EXPECT_EQ(reopened.LoadRecord(), Sample(2));
    EXPECT_EQ(reopened.GetInt("SceneSaved", 1), 7);
    EXPECT_TRUE(lines.lines.empty()) << lines.lines.front();
  }
}

// A build that knows only the first layout checks for its three tables and then for a newer version:
// a file of today's layout must pass the first check, or that build sets the file aside as corrupt.
// A file without the old table (as some were written) is read all the same.
TEST(Store, CurrentLayoutLooksNewerNotCorruptToABuildOfTheFirst) {
  for (const bool dropOldTable : {false, true}) {
    SCOPED_TRACE(dropOldTable ? "old table dropped" : "as written");
    TempDir dir;
    SeedSave(dir, 3, 5);
    {
      RawDb raw(dir.db());
      // The names are listed because the file also holds the progress table; counting all its
      // tables would not give the three that the older check asks for.
      EXPECT_EQ(raw.Text("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('meta','prefs','record')"),
                "3");
      EXPECT_EQ(raw.Text("SELECT count(*) FROM record"), "0");
      EXPECT_EQ(raw.Text("SELECT value FROM meta WHERE key = 'schema_version'"), "2");
      if (dropOldTable) {
        ASSERT_EQ(raw.Exec("DROP TABLE record"), SQLITE_OK);
      }
    }
    Lines lines;
    Store store(Options(dir, lines));
    EXPECT_EQ(store.mode(), Store::Mode::kReadWrite);
    EXPECT_EQ(store.LoadRecord(), Sample(3));
    EXPECT_EQ(store.GetInt("SceneSaved", 1), 5);
    EXPECT_TRUE(lines.lines.empty()) << lines.lines.front();
  }
}

// An upgrade that cannot be written leaves the file as it was and the store read-only; a later open
// upgrades it.
TEST(Store, UpgradeThatCannotBeWrittenLeavesTheFileAsItWas) {
  TempDir dir;
  WriteRowsLayout(dir, std::string(kSampleOneRows) + "INSERT INTO prefs VALUES('SceneSaved', 7);");
  Lines lines;
  {
    RawDb other(dir.db());
    // In WAL mode an open write transaction blocks other writers but not readers. The store can
    // therefore read the rows of the first layout while its upgrade cannot get the write lock.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE; INSERT INTO prefs VALUES('held', 1);"), SQLITE_OK);  // a writer holds it
    Store store(Options(dir, lines, 50));
    EXPECT_EQ(store.mode(), Store::Mode::kReadOnly);
    EXPECT_EQ(store.LoadRecord(), Sample(1));
    EXPECT_EQ(store.GetInt("SceneSaved", 1), 7);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_NE(lines.lines[0].find(dir.db().string()), std::string::npos) << lines.lines[0];
    EXPECT_NE(lines.lines[0].find("upgrade"), std::string::npos) << lines.lines[0];
    EXPECT_FALSE(store.SaveRecord(Sample(2)));
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    // After the rollback this connection sees the last committed state, so version 1 and the old
    // row prove that no part of the upgrade got in.
    EXPECT_EQ(other.Text("SELECT value FROM meta WHERE key = 'schema_version'"), "1");
    EXPECT_EQ(other.Text("SELECT value FROM record WHERE name = 'label'"), "save 1");
  }
  // The store closed above with Sample(2) unsaved, and a store says so in a line when it closes.
  // Clearing the list makes the check at the end speak for the later open alone. That open must
  // find Sample(1), so the refused record was not written on close either.
  lines.lines.clear();
  Store later(Options(dir, lines));
  EXPECT_EQ(later.mode(), Store::Mode::kReadWrite);
  EXPECT_EQ(later.LoadRecord(), Sample(1));
  EXPECT_TRUE(lines.lines.empty());
}

// Setting a value the file already holds writes nothing (so it cannot wait on, or fail at, a file
// another writer holds); a changed one, or one a failed write left waiting, is written.
TEST(Store, AValueTheFileHoldsIsNotWrittenAgain) {
  TempDir dir;
  Lines lines;
  { Store(Options(dir, lines)).SetInt("SceneSaved", 5); }
  Store store(Options(dir, lines, 50));
  RawDb other(dir.db());
  // Holds the write lock, so a SetInt that returns true before the rollback cannot have written
  // anything.
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE; INSERT INTO prefs VALUES('held', 1);"), SQLITE_OK);
  EXPECT_TRUE(store.SetInt("SceneSaved", 5));
  EXPECT_TRUE(lines.lines.empty());
  EXPECT_FALSE(store.SetInt("SceneSaved", 6));  // busy: kept in memory
  EXPECT_FALSE(store.SetInt("SceneSaved", 6));  // still waiting, so tried again
  ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
  EXPECT_TRUE(store.SetInt("SceneSaved", 6));
  EXPECT_EQ(other.Text("SELECT value FROM prefs WHERE key = 'SceneSaved'"), "6");
}

// A reader that only looks (`stackmen state`) reads any file as it is and makes none.
TEST(Store, LookingOnlyReadsTheFileAsItIs) {
  struct Case {
    const char* name;
    void (*seed)(const TempDir&);
    Record record;
    size_t lines;  // one for a file it cannot read
  };
  const Case cases[] = {
      {"first layout", [](const TempDir& d) { WriteRowsLayout(d, kSampleOneRows); }, Sample(1), 0},
      {"current layout", [](const TempDir& d) { Lines l; Store(Options(d, l)).SaveRecord(Sample(2)); }, Sample(2), 0},
      {"no file", [](const TempDir&) {}, {}, 0},
      {"a bad record",
       [](const TempDir& d) {
         { Lines l; Store(Options(d, l)).SaveRecord(Sample(2)); }
         RawDb raw(d.db());
         ASSERT_EQ(raw.Exec("UPDATE progress SET data = X'01'"), SQLITE_OK);
       },
       {}, 1},
      {"not a database", [](const TempDir& d) { WriteAll(d.db(), "money=100\n"); }, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.seed(dir);
    // Whether the file existed, and its bytes, are noted before the store opens. For a first
    // layout file this also shows that looking does not upgrade it, and for the bad ones that they
    // are neither moved nor repaired.
    const bool existed = std::filesystem::exists(dir.db());
    const std::string before = existed ? ReadAll(dir.db()) : "";
    Lines lines;
    engine::StoreOptions o = Options(dir, lines);
    o.readOnly = true;
    {
      Store store(o);
      EXPECT_EQ(store.LoadRecord(), c.record);
      ASSERT_EQ(lines.lines.size(), c.lines);
      if (c.lines > 0) {
        EXPECT_NE(lines.lines[0].find(dir.db().string()), std::string::npos) << lines.lines[0];
      }
      // Two modes are acceptable here, as there may be no readable file behind the store. What
      // counts is that both kinds of write below are refused.
      EXPECT_NE(store.mode(), Store::Mode::kReadWrite);
      EXPECT_FALSE(store.SaveRecord(Sample(3)));
      EXPECT_FALSE(store.SetInt("SceneSaved", 3));
    }
    EXPECT_EQ(std::filesystem::exists(dir.db()), existed);
    if (existed) {
      EXPECT_EQ(ReadAll(dir.db()), before);
    }
    EXPECT_EQ(FilesStartingWith(dir.path(), "stackmen.db").size(), existed ? 1u : 0u);
  }
}

// A record row that is not what the store writes is a corrupt file: one line, and the file is moved
// aside as it was, never saved over.
TEST(Store, BadRecordBlobIsReportedOnceAndNeverSavedOver) {
  // The sound blob of 56 bytes that the cases damage. Format and count take bytes 0 to 4, the
  // first kind is byte 5 and the first name length bytes 6 to 9. Cutting after 3 bytes thus ends
  // within the count, and cutting after 10 ends just where the first name should begin.
  const std::string good = Blob(SampleOneFields());
  std::vector<BlobField> swapped = SampleOneFields();
  std::swap(swapped[0], swapped[1]);
  std::vector<BlobField> twice = SampleOneFields();
  twice[1].name = twice[0].name;
  std::vector<BlobField> badKind = SampleOneFields();
  badKind[2].kind = 4;
  std::vector<BlobField> badFlag = SampleOneFields();
  badFlag[0].value = std::string(1, '\2');
  std::vector<BlobField> longName = SampleOneFields();
  longName[2].name = "";
  longName[2].value = U32(1000) + "money";  // a name length past the end
  struct Case {
    const char* name;
    std::string data;
    bool asText = false;
  };
  // Each blob breaks one rule of the layout. A count of 4 asks for a field beyond the end, while a
  // count of 2 leaves the 14 bytes of money unread, which is just as wrong as one extra byte.
  // Kinds run from 0 to 3, a flag is 0 or 1, and names must strictly rise, which rules out
  // duplicates too.
  const Case cases[] = {
      {"empty", ""},
      {"only the format byte", good.substr(0, 1)},
      {"cut in the count", good.substr(0, 3)},
      {"cut in a name", good.substr(0, 10)},
      {"cut in the last value", good.substr(0, good.size() - 1)},
      {"a byte past the end", good + '\0'},
      {"a later format", Blob(SampleOneFields(), 3, 2)},
      {"one field more than it holds", Blob(SampleOneFields(), 4)},
      {"one field less than it holds", Blob(SampleOneFields(), 2)},
      {"names out of order", Blob(swapped)},
      {"a name twice", Blob(twice)},
      {"an unknown kind", Blob(badKind)},
      {"a flag of 2", Blob(badFlag)},
      {"a length past the end", Blob(longName)},
      {"text instead of bytes", good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SeedSave(dir, 1, 4);
    {
      RawDb raw(dir.db());
      // The CAST keeps the bytes and changes only the storage type, so for the last case the type
      // of the column is the one thing that tells it from a sound record.
      ASSERT_EQ(raw.ExecWithBlob(c.asText ? "UPDATE progress SET data = CAST(?1 AS TEXT)" : "UPDATE progress SET data = ?1",
                                 c.data),
                SQLITE_OK);
    }
    // Read after the RawDb has closed, so that the change is in the main file and not in a
    // journal. These are the bytes the moved file must hold later.
    const std::string bad = ReadAll(dir.db());
    Lines lines;
    {
      Store store(Options(dir, lines));
      // The line must be there right after opening, before anything asks for the record. The count
      // is checked again at the end to show that neither the save nor the next open adds another.
      ASSERT_EQ(lines.lines.size(), 1u);
      EXPECT_NE(lines.lines[0].find(dir.db().string()), std::string::npos) << lines.lines[0];
      EXPECT_NE(lines.lines[0].find("record"), std::string::npos) << lines.lines[0];
      EXPECT_EQ(lines.lines[0].find('\n'), std::string::npos) << lines.lines[0];
      EXPECT_TRUE(store.LoadRecord().empty());
      EXPECT_TRUE(store.SaveRecord(Sample(2)));
    }
    const auto moved = FilesStartingWith(dir.path(), "stackmen.db.corrupt-");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(ReadAll(moved[0]), bad);
    EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), Sample(2));
    EXPECT_EQ(lines.lines.size(), 1u);
  }
}

TEST(Store, SavingTheRecordTheFileHoldsNeedsNoWrite) {
  TempDir dir;
  Lines lines;
  Store store(Options(dir, lines, 50));
  ASSERT_TRUE(store.SaveRecord(Sample(1)));
  RawDb other(dir.db());
  // In WAL mode this blocks writers and leaves readers alone. Saving Sample(1) again can then
  // succeed only if the store sees that it has nothing to write.
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  EXPECT_TRUE(store.SaveRecord(Sample(1)));
  EXPECT_TRUE(lines.lines.empty());
  EXPECT_FALSE(store.SaveRecord(Sample(2)));
  // Once a save failed, the earlier record is no longer what this run holds: saving it is a write.
  EXPECT_FALSE(store.SaveRecord(Sample(1)));
  ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
  EXPECT_TRUE(store.SaveRecord(Sample(1)));
  EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), Sample(1));
}

// Works on a Record alone, without a store. The return value says whether the field was filled;
// when it was not, the field must keep its initial value, which is how fields missing from an
// older record get their defaults.
TEST(Store, ReadFieldFillsOnlyPresentFieldsOfTheSameKind) {
  const Record stored = {{"money", int32_t{50}}, {"isVibration", false}, {"unknownLater", int32_t{9}}};
  struct Case {
    const char* name;
    int32_t initial;
    bool read;
    int32_t after;
  };
  const Case cases[] = {
      {"money", 7, true, 50},        // present: taken
      {"earningLevel", 3, false, 3},  // absent (older record): keeps its initial value
      {"isVibration", 4, false, 4},  // stored as bool, asked as int: left alone
  };
  for (const Case& c : cases) {
    int32_t field = c.initial;
    EXPECT_EQ(engine::ReadField(stored, c.name, field), c.read) << c.name;
    EXPECT_EQ(field, c.after) << c.name;
  }
}

TEST(Store, PreferencesDefaultUntilSetAndPersistWithoutSave) {
  TempDir dir;
  Lines lines;
  {
    Store store(Options(dir, lines));
    EXPECT_FALSE(store.HasKey("SceneSaved"));
    EXPECT_EQ(store.GetInt("SceneSaved", 1), 1);
    EXPECT_EQ(store.GetInt("highscore", 0), 0);
    EXPECT_TRUE(store.SetInt("SceneSaved", 14));
    EXPECT_TRUE(store.SetInt("BlockHighScore", -5));
    EXPECT_TRUE(store.SetInt("highscore", 3));
    EXPECT_TRUE(store.DeleteKey("highscore"));
    // The key would end the string and empty the table if it were pasted into the SQL. It must
    // come back as an ordinary key, here with the smallest int as its value.
    EXPECT_TRUE(store.SetInt("k'); DELETE FROM prefs;--", std::numeric_limits<int>::min()));
    // No Save() call: each change is already in the file.
  }
  Store store(Options(dir, lines));
  EXPECT_EQ(store.GetInt("SceneSaved", 1), 14);
  EXPECT_EQ(store.GetInt("BlockHighScore", 0), -5);
  EXPECT_FALSE(store.HasKey("highscore"));
  EXPECT_EQ(store.GetInt("highscore", 0), 0);
  EXPECT_EQ(store.GetInt("k'); DELETE FROM prefs;--", 0), std::numeric_limits<int>::min());
  // With nothing waiting to be written, Save still counts as a success.
  EXPECT_TRUE(store.Save());
  EXPECT_TRUE(lines.lines.empty());
}

TEST(Store, DumpJsonListsPrefsAndRecord) {
  TempDir dir;
  Lines lines;
  Store store(Options(dir, lines));
  store.SetInt("SceneSaved", 3);
  store.SaveRecord({{"money", int32_t{10}}, {"isDog", true}, {"speed", 0.5f}, {"tag", std::string("a")}});
  // The flag must appear as true and not as 1. The value 0.5 is exact both as a float and as a
  // double, so the comparison needs no tolerance.
  EXPECT_EQ(store.DumpJson(), nlohmann::json::parse(R"({"prefs":{"SceneSaved":3},
      "record":{"money":10,"isDog":true,"speed":0.5,"tag":"a"}})"));
  EXPECT_EQ(Store(Options(dir, lines)).DumpJson(), store.DumpJson());
}

// Another program (or a damaged disk) may leave bytes that are not UTF-8 in a text; the dump must
// still be printable JSON, with the bad bytes replaced and every good value kept.
TEST(Store, DumpJsonOfTextsThatAreNotUtf8IsValidJson) {
  TempDir dir;
  Lines lines;
  {
    Store store(Options(dir, lines));
    store.SetInt("SceneSaved", 2);
    // The byte FF never occurs in UTF-8. The literal is split because a hex escape takes every hex
    // digit that follows, so "\xFFb" would be read as a single, too large character.
    store.SaveRecord({{"money", int32_t{7}}, {"label", std::string("a\xFF" "b")}});
  }
  {
    RawDb raw(dir.db());
    ASSERT_EQ(raw.Exec("INSERT INTO prefs(key, value) VALUES(CAST(X'C0AF' AS TEXT), 5);"), SQLITE_OK);
  }
  Store store(Options(dir, lines));
  std::string text;
  // By default nlohmann's dump() throws on a string that is not valid UTF-8, so the texts must
  // have been cleaned before they went into the JSON value.
  ASSERT_NO_THROW(text = store.DumpJson().dump());
  const nlohmann::json back = nlohmann::json::parse(text);
  EXPECT_EQ(back["record"]["label"], "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(back["record"]["money"], 7);
  EXPECT_EQ(back["prefs"]["SceneSaved"], 2);
  // C0 AF is an overlong form that UTF-8 forbids, and each of its two bytes is replaced by U+FFFD,
  // whose own bytes are EF BF BD. Hence the key holds two of them, while its value 5 is kept.
  EXPECT_EQ(back["prefs"]["\xEF\xBF\xBD\xEF\xBF\xBD"], 5);
}

TEST(Store, NewFileIsCreatedInAMissingDirectory) {
  TempDir dir;
  Lines lines;
  engine::StoreOptions o = Options(dir, lines);
  // Neither "a" nor "b" exists yet, so the store has to create more than one level.
  o.directory = dir.path() / "a" / "b";
  Store store(o);
  EXPECT_EQ(store.mode(), Store::Mode::kReadWrite);
  EXPECT_EQ(store.path(), dir.path() / "a" / "b" / "stackmen.db");
  EXPECT_TRUE(store.SetInt("SceneSaved", 2));
  EXPECT_TRUE(std::filesystem::exists(store.path()));
}

// Gives the bytes of a sound save file for the damage cases. The store is closed before the file
// is read, so that the data is in the main file and not in the journal. The 40 texts of 500 bytes
// make 20000 bytes of values, which gives the file enough pages to cut or damage.
std::string ValidDbBytes(const TempDir& dir) {
  {
    Lines ignored;
    Store store(Options(dir, ignored));
    Record big;
    for (int i = 0; i < 40; ++i) big["field" + std::to_string(i)] = std::string(500, static_cast<char>('a' + i % 26));
    store.SaveRecord(big);
    store.SetInt("SceneSaved", 9);
  }
  return ReadAll(dir.db());
}

// The bytes of a database made by running `sql` on a fresh file (WAL folded in).
std::string DbBytesOf(const TempDir& dir, const char* sql) {
  // Made under a name of its own and removed again, so the folder is left without it and the test
  // can put the bytes where the save file belongs.
  const std::filesystem::path file = dir.path() / "made.db";
  {
    RawDb raw(file);
    EXPECT_EQ(raw.Exec(sql), SQLITE_OK);
  }
  std::string bytes = ReadAll(file);
  std::filesystem::remove(file);
  return bytes;
}

// `bytes` may use the folder as a workshop and may leave a save file in it; the test writes the
// returned bytes over that file afterwards.
struct BadFileCase {
  const char* name;
  std::string (*bytes)(const TempDir&);
};

const BadFileCase kBadFiles[] = {
    {"corrupt header",
     [](const TempDir& d) {
       std::string b = ValidDbBytes(d);
       // An SQLite file starts with a header of 100 bytes, of which the first 16 are the text that
       // identifies the format. These stay, so the file still presents itself as a database while
       // the rest of its header is nonsense.
       for (size_t i = 16; i < 100; ++i) b[i] = static_cast<char>(0xA5);
       return b;
     }},
    {"truncated file",
     [](const TempDir& d) {
       const std::string b = ValidDbBytes(d);
       // Half of a whole number of pages plus 100 bytes never ends on a page boundary, so the last
       // page is cut as well as the ones after it being gone.
       return b.substr(0, b.size() / 2 + 100);
     }},
    {"zero-filled file", [](const TempDir&) { return std::string(16384, '\0'); }},
    {"random bytes",
     [](const TempDir&) {
       // A fixed seed, so the same bytes are tried on every run.
       std::mt19937 rng(42);
       std::string b(8192, '\0');
       for (char& c : b) c = static_cast<char>(rng() & 0xff);
       return b;
     }},
    {"text file", [](const TempDir&) { return std::string("money=100\nSceneSaved=4\n"); }},
    // A sound database that is not ours was adopted: our tables were added to it and written.
    {"another program's database",
     [](const TempDir& d) { return DbBytesOf(d, "CREATE TABLE contacts(name TEXT, phone TEXT); INSERT INTO contacts VALUES('a', '1');"); }},
    {"our tables without the layout marker",
     [](const TempDir& d) {
       return DbBytesOf(d, "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                           "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                           "CREATE TABLE record(name TEXT PRIMARY KEY, kind INTEGER NOT NULL, value);"
                           "INSERT INTO prefs VALUES('SceneSaved', 7);");
     }},
    {"damaged table page",
     [](const TempDir& d) {
       std::string b = ValidDbBytes(d);
       // Spoils 56 bytes of the second page, counting in pages of 4096 bytes, and leaves the
       // page's first 8 bytes and the database header as they were. The damage thus shows only
       // when the page's contents are examined.
       for (size_t i = 4096 + 8; i < 4096 + 64 && i < b.size(); ++i) b[i] = static_cast<char>(0x7f);
       return b;
     }},
};

TEST(Store, BadFileIsMovedAsideReportedOnceAndDefaultsStart) {
  for (const BadFileCase& c : kBadFiles) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Made before the save file is written, because several cases build their bytes through a
    // store in this same folder.
    const std::string bad = c.bytes(dir);
    WriteAll(dir.db(), bad);
    Lines lines;
    {
      Store store(Options(dir, lines));
      ASSERT_EQ(lines.lines.size(), 1u);
      EXPECT_NE(lines.lines[0].find(dir.db().string()), std::string::npos) << lines.lines[0];
      EXPECT_EQ(lines.lines[0].find('\n'), std::string::npos) << lines.lines[0];
      EXPECT_EQ(store.mode(), Store::Mode::kReadWrite);
      EXPECT_TRUE(store.LoadRecord().empty());
      // The default is wanted even where the bad file held a value for this key, such as the 7 in
      // the case without a layout marker: nothing may be taken over from a file that is set aside.
      EXPECT_EQ(store.GetInt("SceneSaved", 1), 1);

      const auto moved = FilesStartingWith(dir.path(), "stackmen.db.corrupt-");
      ASSERT_EQ(moved.size(), 1u);
      EXPECT_EQ(ReadAll(moved[0]), bad);  // kept byte for byte, never deleted
      EXPECT_NE(lines.lines[0].find(moved[0].string()), std::string::npos) << lines.lines[0];

      EXPECT_TRUE(store.SaveRecord(Sample(1)));
    }
    Store again(Options(dir, lines));
    EXPECT_EQ(again.LoadRecord(), Sample(1));
    EXPECT_EQ(lines.lines.size(), 1u);
  }
}

// SQLite treats a file of length zero as a database without content yet. It must be filled like a
// missing one, without a report or a copy, unlike the file of zero bytes among the bad ones.
TEST(Store, EmptyFileIsANewDatabase) {
  TempDir dir;
  WriteAll(dir.db(), "");
  Lines lines;
  Store store(Options(dir, lines));
  EXPECT_TRUE(lines.lines.empty());
  EXPECT_EQ(store.mode(), Store::Mode::kReadWrite);
  EXPECT_TRUE(FilesStartingWith(dir.path(), "stackmen.db.corrupt-").empty());
  EXPECT_TRUE(store.SaveRecord(Sample(2)));
}

TEST(Store, CorruptFileMovesItsJournalFilesAlongAndNeverOverwritesEarlierCopies) {
  TempDir dir;
  Lines lines;
  for (int round = 0; round < 2; ++round) {
    WriteAll(dir.db(), "not a database at all, round " + std::to_string(round));
    // SQLite finds a journal by its name beside the database. Left in place, this one would sit
    // next to the fresh file that takes over the name, so it has to move together with the file it
    // belonged to.
    WriteAll(dir.path() / "stackmen.db-wal", "stale journal");
    Store store(Options(dir, lines));
    EXPECT_EQ(store.mode(), Store::Mode::kReadWrite);
  }
  // Two rounds in the same second get distinct names.
  EXPECT_EQ(FilesStartingWith(dir.path(), "stackmen.db.corrupt-").size(), 2u);
  const auto wals = FilesStartingWith(dir.path(), "stackmen.db.corrupt-", "-wal");
  ASSERT_EQ(wals.size(), 2u);
  for (const auto& p : wals) EXPECT_EQ(ReadAll(p), "stale journal");
  EXPECT_EQ(lines.lines.size(), 2u);
}

TEST(Store, FailedSaveWhileLockedKeepsTheCommittedRecord) {
  TempDir dir;
  Lines lines;
  { Store(Options(dir, lines)).SaveRecord(Sample(1)); }

  Store store(Options(dir, lines, 50));
  ASSERT_EQ(store.mode(), Store::Mode::kReadWrite);
  {
    RawDb other(dir.db());
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_FALSE(store.SaveRecord(Sample(2)));
    // A second failed save replaces the first as the one that waits: Sample(3) is what goes out
    // later, and Sample(2) never reaches the file.
    EXPECT_FALSE(store.SaveRecord(Sample(3)));
    EXPECT_FALSE(store.SetInt("SceneSaved", 5));
    ASSERT_EQ(lines.lines.size(), 1u);  // the same fault is reported once
    EXPECT_NE(lines.lines[0].find(dir.db().string()), std::string::npos);
    // The game goes on with what it asked to save.
    EXPECT_EQ(store.LoadRecord(), Sample(3));
    EXPECT_EQ(store.GetInt("SceneSaved", 1), 5);

    Lines readerLines;
    // Opens while the lock is still held, which WAL allows for reading, and sees only what was
    // committed: the old record and no pref.
    Store reader(Options(dir, readerLines, 50));
    EXPECT_EQ(reader.LoadRecord(), Sample(1));
    EXPECT_FALSE(reader.HasKey("SceneSaved"));
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
  }
  // Once the file is free again the pending changes go out together.
  EXPECT_TRUE(store.Save());
  Store reopened(Options(dir, lines));
  EXPECT_EQ(reopened.LoadRecord(), Sample(3));
  EXPECT_EQ(reopened.GetInt("SceneSaved", 1), 5);
}

TEST(Store, FileLockedAtOpenIsNotTreatedAsCorrupt) {
  TempDir dir;
  Lines lines;
  SeedSave(dir, 4, 6);
  {
    RawDb other(dir.db());
    // In this locking mode the lock taken by BEGIN EXCLUSIVE is not given back by COMMIT. Unlike a
    // plain write transaction on a WAL file, it keeps readers out too, so the store cannot even
    // look at the file.
    ASSERT_EQ(other.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"), SQLITE_OK);
    Store store(Options(dir, lines, 50));
    EXPECT_EQ(store.mode(), Store::Mode::kMemoryOnly);
    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_NE(lines.lines[0].find(dir.db().string()), std::string::npos);
    EXPECT_TRUE(FilesStartingWith(dir.path(), "stackmen.db.corrupt-").empty());
    // Defaults in memory, and nothing written over the real progress.
    EXPECT_EQ(store.GetInt("SceneSaved", 1), 1);
    EXPECT_FALSE(store.SaveRecord(Sample(5)));
    EXPECT_EQ(store.LoadRecord(), Sample(5));
  }
  // The store above closed before the lock was released, with Sample(5) in memory alone. The
  // earlier progress must be intact once the file can be opened again.
  Store later(Options(dir, lines));
  EXPECT_EQ(later.LoadRecord(), Sample(4));
  EXPECT_EQ(later.GetInt("SceneSaved", 1), 6);
}

// Makes every write beyond a few bytes into a file fail, as a full disk does; restored on scope exit.
class FileSizeLimit {
 public:
  // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the signal
  // ignored the write fails with an error instead. Only the soft limit is lowered, because an
  // unprivileged process could not raise the hard one again. The limit holds for the whole process
  // and every file it writes, so keep the scope short.
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undone in reverse order: the limit goes first, so that no write can meet it once the old
  // signal handling is back.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(Store, FailedWriteKeepsTheCommittedRecordAndRetriesLater) {
  TempDir dir;
  Lines lines;
  { Store(Options(dir, lines)).SaveRecord(Sample(1)); }
  Store store(Options(dir, lines));
  {
    // A journal frame is a header of 24 bytes and a page of at least 512, so not even one fits
    // under this limit.
    FileSizeLimit full(512);
    EXPECT_FALSE(store.SaveRecord(Sample(2)));
  }
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_NE(lines.lines[0].find("save failed"), std::string::npos) << lines.lines[0];
  {
    Lines other;
    // Opened after the limit is gone but before the retry, to show that the failed save left the
    // file readable, without a complaint and with the earlier record.
    Store reader(Options(dir, other));
    EXPECT_EQ(reader.LoadRecord(), Sample(1));
    EXPECT_TRUE(other.lines.empty());
  }
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), Sample(2));
}

// Rows a failed save added were rolled back: later saves must not take them for rows in the file.
TEST(Store, SavesAfterAFailedOneThatAddedFieldsStayExact) {
  TempDir dir;
  Lines lines;
  Store store(Options(dir, lines));
  ASSERT_TRUE(store.SaveRecord({{"a", int32_t{1}}, {"b", int32_t{2}}}));
  {
    FileSizeLimit full(512);
    EXPECT_FALSE(store.SaveRecord({{"a", int32_t{1}}, {"b", int32_t{2}}, {"c", int32_t{3}}, {"d", true}}));
  }
  // Compared with the failed save this drops b, gives c and d other values and adds e. It goes
  // wrong if the store believes that c and d are already in the file, or that b is no longer
  // there.
  const Record later = {{"a", int32_t{1}}, {"c", int32_t{30}}, {"d", false}, {"e", 1.5f}};
  EXPECT_TRUE(store.SaveRecord(later));
  const Record last = {{"c", int32_t{31}}, {"e", 1.5f}};
  EXPECT_TRUE(store.SaveRecord(last));
  EXPECT_EQ(Store(Options(dir, lines)).LoadRecord(), last);
}

TEST(Store, ChangesLeftByAFailedWriteAreTriedAgainOnClose) {
  TempDir dir;
  Lines lines;
  {
    Store store(Options(dir, lines));
    store.SaveRecord(Sample(1));
    // Declared after the store and therefore destroyed before it. With the order swapped, the
    // store would close while writes still fail and its last attempt would be lost.
    FileSizeLimit full(512);
    EXPECT_FALSE(store.SaveRecord(Sample(2)));
    EXPECT_FALSE(store.SetInt("SceneSaved", 3));
  }  // the limit is lifted before the store closes
  Store reopened(Options(dir, lines));
  EXPECT_EQ(reopened.LoadRecord(), Sample(2));
  EXPECT_EQ(reopened.GetInt("SceneSaved", 1), 3);
}

TEST(Store, UnusableDirectoryRunsInMemory) {
  TempDir dir;
  // A plain file where a folder is needed makes creating the folder fail for root as well, which
  // taking away permissions would not do.
  WriteAll(dir.path() / "plainfile", "x");
  Lines lines;
  engine::StoreOptions o = Options(dir, lines);
  o.directory = dir.path() / "plainfile" / "saves";
  Store store(o);
  EXPECT_EQ(store.mode(), Store::Mode::kMemoryOnly);
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_NE(lines.lines[0].find("plainfile"), std::string::npos);
  EXPECT_FALSE(store.SetInt("SceneSaved", 2));
  EXPECT_EQ(store.GetInt("SceneSaved", 1), 2);
  EXPECT_FALSE(store.SaveRecord(Sample(1)));
  EXPECT_EQ(store.LoadRecord(), Sample(1));
  EXPECT_EQ(lines.lines.size(), 1u);
}

TEST(Store, ReadOnlyFolderIsReadButNeverWritten) {
  struct Case {
    const char* name;
    void (*seed)(const TempDir&);
    bool folderToo;  // the folder read-only as well as the file
  };
  const Case cases[] = {
      {"current layout",
       [](const TempDir& d) { SeedSave(d, 6, 8); },
       true},
      {"first layout",
       [](const TempDir& d) {
         WriteRowsLayout(d, "INSERT INTO record VALUES('money', 0, 600), ('isVibration', 1, 1), ('label', 3, 'save 6');"
                            "INSERT INTO prefs VALUES('SceneSaved', 8);");
       },
       true},
      // The folder takes the journal, but the file cannot take its new layout.
      {"first layout, read-only file only",
       [](const TempDir& d) {
         WriteRowsLayout(d, "INSERT INTO record VALUES('money', 0, 600), ('isVibration', 1, 1), ('label', 3, 'save 6');"
                            "INSERT INTO prefs VALUES('SceneSaved', 8);");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.seed(dir);
    const std::string before = ReadAll(dir.db());
    // Root ignores file modes, so the reading side runs as an unprivileged user then.
    constexpr uid_t kNobody = 65534;
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chown(dir.db().c_str(), kNobody, kNobody), 0);
    }
    // The modes are set only after seeding and after reading the bytes to compare with, and the
    // folder's comes last. In the third case the folder stays writable for its owner, so that
    // journal files can be made there.
    ASSERT_EQ(chmod(dir.db().c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.folderToo ? 0555 : 0755), 0);
    // Giving up root cannot be undone, so it happens in a child. Assertions failing there would
    // not reach the parent's results; the child instead collects its findings as bits of its exit
    // status, so that 5 would mean a wrong mode and wrong prefs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group has to change first: once the user is changed, the process no longer has the
      // right to change its group.
      if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
      Lines childLines;
      Store store(Options(dir, childLines));
      int failed = 0;
      if (store.mode() != Store::Mode::kReadOnly) failed |= 1;
      if (store.LoadRecord() != Sample(6)) failed |= 2;
      if (store.GetInt("SceneSaved", 1) != 8) failed |= 4;
      if (childLines.lines.size() != 1) failed |= 8;
      if (store.SaveRecord(Sample(7)) || store.SetInt("SceneSaved", 9)) failed |= 16;
      // _exit leaves at once, without running destructors or the exit handlers inherited from the
      // parent. The child's store is therefore never closed in the regular way.
      _exit(failed);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Gives the owner full access to the folder again before the checks below, so an assertion
    // that ends the test early does not leave a folder that cannot be emptied.
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit 1 mode, 2 record, 4 prefs, 8 report, 16 a save went through";
    EXPECT_EQ(ReadAll(dir.db()), before);
    EXPECT_TRUE(FilesStartingWith(dir.path(), "stackmen.db.corrupt-").empty());
  }
}

TEST(Store, FileFromANewerVersionIsReadButNeverWritten) {
  struct Case {
    const char* name;
    const char* sql;
    Record record;  // what this version still reads of it
  };
  // In every case the version is raised to 3. The second also stores a blob with format byte 2 and
  // the third removes the table. In a file of the current version these would be signs of
  // corruption; here they give an empty record, while the prefs are still read and the file stays
  // in place.
  const Case cases[] = {
      {"the same record", "UPDATE meta SET value = 3 WHERE key = 'schema_version'", Sample(7)},
      {"a record of a later format",
       "UPDATE meta SET value = 3 WHERE key = 'schema_version'; UPDATE progress SET data = X'0200'", {}},
      {"the record kept elsewhere", "UPDATE meta SET value = 3 WHERE key = 'schema_version'; DROP TABLE progress", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Lines lines;
    SeedSave(dir, 7, 4);
    {
      RawDb raw(dir.db());
      ASSERT_EQ(raw.Exec(c.sql), SQLITE_OK);
    }
    const std::string before = ReadAll(dir.db());
    {
      Store store(Options(dir, lines));
      EXPECT_EQ(store.mode(), Store::Mode::kReadOnly);
      EXPECT_EQ(store.LoadRecord(), c.record);
      EXPECT_EQ(store.GetInt("SceneSaved", 1), 4);
      ASSERT_EQ(lines.lines.size(), 1u);
      EXPECT_NE(lines.lines[0].find("newer version (layout 3)"), std::string::npos) << lines.lines[0];
      EXPECT_FALSE(store.SaveRecord(Sample(8)));
    }
    // Compared once the store is closed, so a late write of the refused Sample(8) would show as
    // well.
    EXPECT_EQ(ReadAll(dir.db()), before);
    EXPECT_TRUE(FilesStartingWith(dir.path(), "stackmen.db.corrupt-").empty());
  }
}

// Rows of the first layout that are not a value, and prefs that are not an int.
TEST(Store, UnreadableRowsAreSkippedWithOneLine) {
  TempDir dir;
  Lines lines;
  // Kind 0 with a text, an int too wide, a kind that does not exist, and a pref too wide make the
  // four unreadable entries. 4294967296 is 2 to the power of 32, which cut down to 32 bits would
  // pass for a plausible 0. The good rows beside them must still be read.
  WriteRowsLayout(dir, std::string(kSampleOneRows) +
                           "INSERT INTO record VALUES('bad', 0, 'text');"
                           "INSERT INTO record VALUES('wide', 0, 4294967296);"
                           "INSERT INTO record VALUES('odd', 9, 1);"
                           "INSERT INTO prefs VALUES('p', 4294967296);");
  Store store(Options(dir, lines));
  EXPECT_EQ(store.LoadRecord(), Sample(1));
  EXPECT_FALSE(store.HasKey("p"));
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_NE(lines.lines[0].find("4 unreadable"), std::string::npos) << lines.lines[0];
  // Each is named, and the file as it was is kept before the next save replaces those rows.
  for (const char* named : {"bad (text)", "wide (an integer past 32 bits", "odd (an integer", "p (an integer"})
    EXPECT_NE(lines.lines[0].find(named), std::string::npos) << named << ": " << lines.lines[0];
  const auto copies = FilesStartingWith(dir.path(), "stackmen.db.unreadable-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(lines.lines[0].find(copies[0].string()), std::string::npos) << lines.lines[0];
  EXPECT_TRUE(store.SaveRecord(Sample(2)));
  RawDb copy(copies[0]);
  EXPECT_EQ(copy.Exec("SELECT 1 FROM record WHERE name='bad' AND value='text'"), SQLITE_OK);
  Lines copyLines;
  engine::StoreOptions o = Options(dir, copyLines);
  TempDir other;
  // The copy is placed in another folder under the regular save name, as a Store is given a folder
  // and not a file. That way the kept copy itself is not upgraded or changed.
  std::filesystem::copy_file(copies[0], other.db());
  o.directory = other.path();
  EXPECT_EQ(Store(o).LoadRecord(), Sample(1));  // the copy is a whole save file
  // The save replaced the unreadable record rows; the unreadable pref stays until it is set.
  Lines afterLines;
  EXPECT_EQ(Store(Options(dir, afterLines)).LoadRecord(), Sample(2));
  ASSERT_EQ(afterLines.lines.size(), 1u);
  EXPECT_NE(afterLines.lines[0].find("1 unreadable entries: p ("), std::string::npos) << afterLines.lines[0];
}

TEST(Store, ProgressNotSavedByTheEndIsSaidInAFinalLine) {
  TempDir dir;
  WriteAll(dir.path() / "plainfile", "x");
  Lines lines;
  engine::StoreOptions o = Options(dir, lines);
  o.directory = dir.path() / "plainfile" / "sub";
  {
    Store store(o);
    store.SetInt("SceneSaved", 2);
    store.SaveRecord(Sample(1));
  }
  // The first line comes from opening, which found no usable folder, and the second from closing.
  // The closing line names what was lost, here the pref by its key and the record.
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_NE(lines.lines[1].find("progress of this run was not saved (SceneSaved, the progress record)"),
            std::string::npos)
      << lines.lines[1];
  lines.lines.clear();
  { Store(Options(dir, lines)).SetInt("SceneSaved", 2); }
  EXPECT_TRUE(lines.lines.empty()) << "saved progress needs no line";
}

// Sets an environment variable for one scope, or removes it when `value` is null; an empty string
// is set as such, which is a different case for the code under test. `old_` stays without a value
// if the variable did not exist, so the destructor removes it instead of leaving it empty. The
// name is kept as a pointer and must outlive the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string before the change, because the pointer from getenv may no longer be
    // valid after setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Store, SaveDirectoryFollowsFlagThenEnvironment) {
  struct Case {
    const char* explicitDir;
    const char* saveDir;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The order is the explicit folder, then STACKMEN_SAVE_DIR, then XDG_DATA_HOME, then HOME. The
  // third row shows that an empty variable counts as not set, and the fourth that a relative
  // XDG_DATA_HOME is passed over. Only the last two sources get a "stackmen" folder added; the
  // first two are used as given.
  const Case cases[] = {
      {"/flag", "/env", "/xdg", "/home/u", "/flag"},
      {"", "/env", "/xdg", "/home/u", "/env"},
      {"", "", "/xdg", "/home/u", "/xdg/stackmen"},
      {"", nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/stackmen"},
      {"", nullptr, nullptr, "/home/u", "/home/u/.local/share/stackmen"},
  };
  for (const Case& c : cases) {
    // All three variables are set or removed in each round, so the result never depends on the
    // environment the tests were started in.
    ScopedEnv save("STACKMEN_SAVE_DIR", c.saveDir);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(Store::ResolveDirectory(c.explicitDir), std::filesystem::path(c.expected)) << c.expected;
  }
}

}  // namespace
