// The save store: one SQLite file holding the progress record and the integer prefs, read whole at
// start-up and written in one transaction a save.
//
// Index (search for the names):
//   helpers          statement guard, IsCorruption, UtcStamp, OneLine, NotWritable, UriPath
//   record blob      EncodeRecord, DecodeRecord (the record as the one row of layout 2)
//   Impl: faults     Report, ReportOnce, Fail, FailRc (one short line each)
//   Impl: opening    TryOpen (checks and reads everything), ReadRows and ReadValue (layout 1), ReadBlob,
//                    NoteUnreadable, MoveAside (a corrupt file set aside), Upgrade (layout 1 to 2),
//                    Open (the attempts in order, down to memory only), OpenToLook (reading only)
//   Impl: writing    Prepared (statements kept per connection), AssignRecord, WriteRecord, WritePrefs, Flush
//   Store            construction and the final retry, ResolveDirectory, prefs, SaveRecord, DumpJson
#include "engine/store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <type_traits>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/text.h"

namespace engine {
namespace {

// 1: the record as one row a field in table `record`. 2: the record as one encoded row in `progress`.
constexpr int64_t kSchemaVersion = 2;
constexpr int64_t kRowsLayout = 1;

// Stored in record.kind and in the record blob; the numbers are part of the file format.
enum class Kind : int { kInt = 0, kBool = 1, kFloat = 2, kString = 3 };
static_assert(std::variant_size_v<RecordValue> == 4 &&
                  std::is_same_v<std::variant_alternative_t<static_cast<size_t>(Kind::kFloat), RecordValue>, float>,
              "record kinds follow the order of RecordValue");

// One prepared statement; finalized on scope exit so no path leaks it.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  int rc() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_; }

  void BindText(int i, std::string_view s) {
    Keep(sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
  }
  // Not copied: the bytes must stay put until the statement has run.
  void BindBlobInPlace(int i, std::string_view bytes) {
    Keep(sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), SQLITE_STATIC));
  }
  void BindInt(int i, int64_t v) { Keep(sqlite3_bind_int64(stmt_, i, v)); }
  // A failed prepare stays failed.
  void Reset() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    rc_ = SQLITE_OK;
  }

  // SQLITE_ROW, SQLITE_DONE, or the first bind/step error.
  int Step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE) return rc_;
    rc_ = sqlite3_step(stmt_);
    return rc_;
  }
  // Runs a statement that returns no rows and leaves it ready to run again, also after a failure.
  // Every use binds all its parameters, so the old bindings need no clearing.
  int Run() {
    const int rc = Step();
    Reset();
    return rc;
  }

 private:
  void Keep(int rc) {
    if (rc != SQLITE_OK && rc_ == SQLITE_OK) rc_ = rc;
  }
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

bool IsCorruption(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// The checker lists problems on several lines; the report must stay one short line.
std::string OneLine(std::string text) {
  constexpr size_t kMax = 160;
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  if (text.size() > kMax) text = text.substr(0, kMax) + "...";
  return text;
}

bool NotWritable(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

// Percent-encodes what a file: URI may not carry as is.
std::string UriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    }
  }
  return out;
}

bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

// The record as the one blob of layout 2, fields in name order:
//   u8 format (1), u32 field count, then per field: u8 kind, u32 name length, the name's bytes and the
//   value: int32 (4 bytes), bool (1 byte, 0 or 1), float (its 4 bytes of bits, so NaNs and -0 come back
//   as they were), string (u32 length and the bytes). Numbers are little-endian.
// A later format changes the first byte. Decoding takes exactly this and nothing else, so a record
// read back encodes to the same bytes and "unchanged" is a byte compare.
constexpr uint8_t kRecordFormat = 1;

void PutU32(std::string& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                         static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}

// Into `out`, which keeps its buffer from save to save. A length past 32 bits never reaches the file:
// its blob is past SQLite's size limit, so the write fails.
void EncodeRecord(const Record& record, std::string& out) {
  out.clear();
  out.push_back(static_cast<char>(kRecordFormat));
  PutU32(out, static_cast<uint32_t>(record.size()));
  for (const auto& [name, value] : record) {
    out.push_back(static_cast<char>(value.index()));
    PutU32(out, static_cast<uint32_t>(name.size()));
    out.append(name);
    std::visit(
        [&out](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            PutU32(out, static_cast<uint32_t>(v.size()));
            out.append(v);
          } else if constexpr (std::is_same_v<V, float>) {
            PutU32(out, std::bit_cast<uint32_t>(v));
          } else if constexpr (std::is_same_v<V, bool>) {
            out.push_back(v ? '\1' : '\0');
          } else {
            PutU32(out, static_cast<uint32_t>(v));
          }
        },
        value);
  }
}

class BlobReader {
 public:
  explicit BlobReader(std::string_view bytes) : bytes_(bytes) {}
  size_t left() const { return bytes_.size() - pos_; }
  bool Byte(uint8_t& v) {
    if (left() < 1) return false;
    v = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool U32(uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[pos_++])) << (8 * i);
    return true;
  }
  // A length-prefixed run of bytes.
  bool Text(std::string_view& s) {
    uint32_t n = 0;
    if (!U32(n) || left() < n) return false;
    s = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// What EncodeRecord wrote, else false with why (a short phrase) and `out` left partial.
bool DecodeRecord(std::string_view bytes, Record& out, std::string& why) {
  const auto bad = [&why](std::string text) {
    why = std::move(text);
    return false;
  };
  BlobReader in(bytes);
  uint8_t format = 0;
  uint32_t count = 0;
  if (!in.Byte(format)) return bad("empty");
  if (format != kRecordFormat) return bad("unknown format " + std::to_string(format));
  if (!in.U32(count)) return bad("cut short");
  for (uint32_t i = 0; i < count; ++i) {
    const auto field = [i] { return "field " + std::to_string(i + 1); };
    uint8_t kind = 0;
    std::string_view name;
    if (!in.Byte(kind) || !in.Text(name)) return bad("cut short in " + field());
    // Strictly ascending names: the order the map keeps, and no name twice.
    if (!out.empty() && !(out.rbegin()->first < name)) return bad(field() + " out of order or repeated");
    RecordValue value;
    uint32_t bits = 0;
    uint8_t flag = 0;
    std::string_view text;
    bool whole = true;
    switch (static_cast<Kind>(kind)) {
      case Kind::kInt:
        whole = in.U32(bits);
        value = static_cast<int32_t>(bits);
        break;
      case Kind::kBool:
        whole = in.Byte(flag);
        if (flag > 1) return bad(field() + " is a flag of value " + std::to_string(flag));
        value = flag == 1;
        break;
      case Kind::kFloat:
        whole = in.U32(bits);
        value = std::bit_cast<float>(bits);
        break;
      case Kind::kString:
        whole = in.Text(text);
        value = std::string(text);
        break;
      default:
        return bad(field() + " of unknown kind " + std::to_string(kind));
    }
    if (!whole) return bad("cut short in " + field());
    out.emplace_hint(out.end(), name, std::move(value));
  }
  if (in.left() != 0) return bad(std::to_string(in.left()) + " bytes past the last field");
  return true;
}

}  // namespace

struct Store::Impl {
  enum class Outcome { kOk, kReadOnly, kCorrupt, kUnavailable };
  struct Attempt {
    Outcome outcome = Outcome::kOk;
    std::string reason;
    int skipped = 0;  // rows that could not be read as a value
    int rc = SQLITE_OK;
    std::vector<std::string> unreadable = {};  // "name (why)" of the first few skipped rows
    bool upgrade = false;  // a file of layout 1 opened for writing: Upgrade it before use
  };

  StoreOptions options;
  std::filesystem::path file;
  Mode mode = Mode::kMemoryOnly;
  sqlite3* db = nullptr;

  std::map<std::string, int, std::less<>> prefs;
  Record record;
  std::set<std::string, std::less<>> dirtyPrefs;  // set or deleted since the last successful write
  bool recordDirty = false;  // `record` differs from the file's
  // The record the file holds, encoded (a file without the row holds the empty record); a save whose
  // encoding is the same bytes needs no write.
  std::string stored;
  std::string encoded;  // the record being saved; swapped with `stored` once it is in the file
  // Prepared once per connection (SQLite prepares them again by itself if the schema changes).
  std::unique_ptr<Stmt> begin, commit, upsertPref, erasePref, putRecord;
  std::set<std::string, std::less<>> reportedFaults;

  void Report(const std::string& text) const {
    // Paths and SQLite's messages (which quote the file's own schema) come from outside.
    const std::string line = EscapeControls(text);
    if (options.reporter) {
      options.reporter(line);
    } else {
      Log(line);
    }
  }
  void ReportOnce(const std::string& fault, const std::string& line) {
    if (reportedFaults.insert(fault).second) Report(line);
  }
  std::string Subject() const { return "Save data " + file.string(); }
  std::string Error(int rc) const {
    return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  }

  Stmt& Prepared(std::unique_ptr<Stmt>& slot, const char* sql) {
    if (slot == nullptr || slot->get() == nullptr) slot = std::make_unique<Stmt>(db, sql);
    return *slot;
  }
  void Close() {
    for (auto* slot : {&begin, &commit, &upsertPref, &erasePref, &putRecord}) slot->reset();
    if (db != nullptr) sqlite3_close_v2(db);
    db = nullptr;
  }

  Attempt Fail(Outcome outcome, std::string reason) {
    // Closing would otherwise checkpoint into a file we are about to keep as evidence, and delete its WAL.
    if (db != nullptr) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Close();
    prefs.clear();
    detail::BumpPrefsGeneration();
    record.clear();
    EncodeRecord(record, stored);
    return {outcome, std::move(reason), 0, SQLITE_OK};
  }
  Attempt FailRc(int rc, const char* step) {
    std::string reason = std::string(step) + ": " + Error(rc);
    Attempt a = Fail(IsCorruption(rc) ? Outcome::kCorrupt : Outcome::kUnavailable, std::move(reason));
    a.rc = rc;
    return a;
  }

  int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

  enum class Access { kWrite, kRead, kReadImmutable };
  // Our tables, as found in the file.
  enum Table : unsigned { kMeta = 1, kPrefs = 2, kRows = 4, kProgress = 8 };
  static constexpr unsigned kRowsTables = kMeta | kPrefs | kRows;
  // Layout 2 keeps layout 1's record table, empty: a build that knows only layout 1 then finds its
  // three tables and a newer version, and reads the file without writing it, instead of taking it for
  // a corrupt file and setting it aside. Files without it are read as well.
  static constexpr unsigned kBlobTables = kMeta | kPrefs | kProgress;
  static constexpr const char* kCreateProgress =
      "CREATE TABLE progress(id INTEGER PRIMARY KEY CHECK (id = 1), data BLOB NOT NULL);";

  // Opens the file, checks it and reads everything into memory. Read-only attempts never write.
  Attempt TryOpen(Access access) {
    const bool readOnly = access != Access::kWrite;
    int rc = SQLITE_OK;
    if (access == Access::kReadImmutable) {
      // A WAL file in a read-only folder without its -shm opens only this way.
      const std::string uri = "file:" + UriPath(file.string()) + "?immutable=1";
      rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
      // No mutex per call: the connection is only ever used by its store, which is not thread-safe anyway.
      const int flags =
          SQLITE_OPEN_NOMUTEX | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    }
    if (rc != SQLITE_OK) return FailRc(rc, "open");
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busyTimeoutMs);

    {
      Stmt check(db, "PRAGMA quick_check");
      rc = check.Step();
      if (rc != SQLITE_ROW) return FailRc(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, "check");
      const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      const std::string verdict = first != nullptr ? first : "";
      if (verdict != "ok") return Fail(Outcome::kCorrupt, "check: " + OneLine(verdict));
    }

    unsigned tables = 0;
    {
      Stmt names(db,
                 "SELECT name FROM sqlite_master WHERE type='table' AND name IN ('meta','prefs','record','progress')");
      while ((rc = names.Step()) == SQLITE_ROW) {
        const std::string_view name = reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0));
        tables |= name == "meta" ? kMeta : name == "prefs" ? kPrefs : name == "record" ? kRows : kProgress;
      }
      if (rc != SQLITE_DONE) return FailRc(rc, "read");
    }
    if (tables == 0) {
      // Another program's database at our path must not be adopted (and written into).
      Stmt any(db, "SELECT count(*) FROM sqlite_master");
      rc = any.Step();
      if (rc != SQLITE_ROW) return FailRc(rc, "read");
      if (sqlite3_column_int(any.get(), 0) > 0) return Fail(Outcome::kCorrupt, "not a save file of this game");
    }
    // Both are per-connection settings except the journal mode, which sticks to the file once set:
    // so only on a file known to be ours, or a new one.
    auto useWal = [&] {
      if (readOnly) return;
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=FULL");
    };
    if (tables == 0 && readOnly) {
      Close();
      return {Outcome::kReadOnly, "", 0, SQLITE_OK};
    }
    if (tables == 0) {
      useWal();
      const std::string create = std::string(
                                     "BEGIN IMMEDIATE;"
                                     "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                     "INSERT INTO meta(key, value) VALUES('schema_version', 2);"
                                     "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
                                     "CREATE TABLE record(name TEXT PRIMARY KEY, kind INTEGER NOT NULL, value);") +
                                 kCreateProgress + "COMMIT;";
      rc = Exec(create.c_str());
      if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db)) Exec("ROLLBACK");
        if ((rc & 0xff) == SQLITE_READONLY) {
          // A read-only file with nothing in it yet: there is nothing to read either.
          Attempt a{Outcome::kReadOnly, "create: " + Error(rc), 0, rc};
          Close();
          return a;
        }
        return FailRc(rc, "create");
      }
      return {};
    }
    if ((tables & (kMeta | kPrefs)) != (kMeta | kPrefs)) return Fail(Outcome::kCorrupt, "unexpected layout");

    Outcome outcome = readOnly ? Outcome::kReadOnly : Outcome::kOk;
    std::string reason;
    int64_t layout = 0;
    {
      Stmt version(db, "SELECT value FROM meta WHERE key='schema_version'");
      if (!version.ok()) return Fail(Outcome::kCorrupt, "unexpected layout");
      rc = version.Step();
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailRc(rc, "read");
      if (rc != SQLITE_ROW || sqlite3_column_type(version.get(), 0) != SQLITE_INTEGER) {
        return Fail(Outcome::kCorrupt, "unexpected layout");
      }
      layout = sqlite3_column_int64(version.get(), 0);
      if (layout > kSchemaVersion) {
        // Written by a newer build: read what we understand, never overwrite it.
        outcome = Outcome::kReadOnly;
        reason = "written by a newer version (layout " + std::to_string(layout) + ")";
      } else if ((layout == kSchemaVersion ? tables & ~kRows : tables) !=
                 (layout == kSchemaVersion ? kBlobTables : layout == kRowsLayout ? kRowsTables : 0u)) {
        return Fail(Outcome::kCorrupt, "unexpected layout");
      }
    }

    if (outcome == Outcome::kOk) useWal();
    Attempt loaded{outcome, reason, 0, SQLITE_OK};
    {
      Stmt rows(db, "SELECT key, value FROM prefs");
      if (!rows.ok()) return Fail(Outcome::kCorrupt, "unexpected layout");
      while ((rc = rows.Step()) == SQLITE_ROW) {
        sqlite3_stmt* s = rows.get();
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const int64_t v = sqlite3_column_int64(s, 1);
        if (key == nullptr || sqlite3_column_type(s, 1) != SQLITE_INTEGER ||
            v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
          ++loaded.skipped;
          NoteUnreadable(loaded, key, s, 1);
          continue;
        }
        prefs[key] = static_cast<int>(v);
        detail::BumpPrefsGeneration();
      }
      if (rc != SQLITE_DONE) return FailRc(rc, "read");
    }
    if (layout == kRowsLayout) {
      rc = ReadRows(loaded, record);
      if (rc == SQLITE_ERROR) return Fail(Outcome::kCorrupt, "unexpected layout");
      if (rc != SQLITE_DONE) return FailRc(rc, "read");
      loaded.upgrade = !readOnly;
    } else if (layout == kSchemaVersion || (tables & kProgress) != 0) {
      std::string why;
      rc = ReadBlob(why);
      if (rc != SQLITE_DONE) return FailRc(rc, "read");
      if (!why.empty()) {
        // A newer layout may keep another record there: its prefs are still worth showing.
        if (layout != kSchemaVersion) {
          record.clear();
          loaded.reason += "; its record is not one this version reads";
        } else {
          return Fail(Outcome::kCorrupt, "record: " + why);
        }
      }
    }
    if (loaded.outcome == Outcome::kReadOnly) Close();
    return loaded;
  }

  // Reads the rows of layout 1 into `into`: SQLITE_DONE, SQLITE_ERROR for a table not of that layout,
  // or SQLite's error. Rows that are not a value are counted in `a` and left out.
  int ReadRows(Attempt& a, Record& into) {
    Stmt rows(db, "SELECT name, kind, value FROM record");
    if (!rows.ok()) return SQLITE_ERROR;
    int rc = SQLITE_OK;
    while ((rc = rows.Step()) == SQLITE_ROW) {
      sqlite3_stmt* s = rows.get();
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      std::optional<RecordValue> value = name != nullptr ? ReadValue(s) : std::nullopt;
      if (!value) {
        ++a.skipped;
        NoteUnreadable(a, name, s, 2);
        continue;
      }
      into[name] = std::move(*value);
    }
    return rc;
  }

  // Reads the record of layout 2 into `record` and `stored`: SQLITE_DONE (with `why` set when the row
  // is not a record), or SQLite's error. No row is the empty record.
  int ReadBlob(std::string& why) {
    Stmt rows(db, "SELECT id, data FROM progress");
    if (!rows.ok()) {
      why = "unexpected layout";
      return SQLITE_DONE;
    }
    int rc = SQLITE_OK;
    int count = 0;
    while ((rc = rows.Step()) == SQLITE_ROW) {
      sqlite3_stmt* s = rows.get();
      if (++count > 1 || sqlite3_column_int64(s, 0) != 1) {
        why = "more than one row";
      } else if (sqlite3_column_type(s, 1) != SQLITE_BLOB) {
        why = "not bytes";
      } else {
        const void* data = sqlite3_column_blob(s, 1);
        const auto size = static_cast<size_t>(sqlite3_column_bytes(s, 1));
        stored.assign(data != nullptr ? static_cast<const char*>(data) : "", size);
        DecodeRecord(stored, record, why);
      }
      if (!why.empty()) break;
    }
    if (why.empty() && rc != SQLITE_DONE) return rc;
    if (count == 0) EncodeRecord(record, stored);
    return SQLITE_DONE;
  }

  // Names an entry the player would otherwise lose without knowing which: "money (text)".
  static void NoteUnreadable(Attempt& a, const char* name, sqlite3_stmt* s, int column) {
    if (a.unreadable.size() >= 5) return;
    const char* what = "an unknown kind";
    switch (sqlite3_column_type(s, column)) {
      case SQLITE_TEXT: what = "text"; break;
      case SQLITE_FLOAT: what = "a real number"; break;
      case SQLITE_BLOB: what = "bytes"; break;
      case SQLITE_NULL: what = "empty"; break;
      case SQLITE_INTEGER: what = "an integer past 32 bits or of another kind"; break;
      default: break;
    }
    a.unreadable.push_back(std::string(name != nullptr ? name : "(no name)") + " (" + what + ")");
  }

  static std::optional<RecordValue> ReadValue(sqlite3_stmt* s) {
    const int type = sqlite3_column_type(s, 2);
    switch (static_cast<Kind>(sqlite3_column_int(s, 1))) {
      case Kind::kInt: {
        const int64_t v = sqlite3_column_int64(s, 2);
        if (type != SQLITE_INTEGER || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return RecordValue{static_cast<int32_t>(v)};
      }
      case Kind::kBool: {
        const int64_t v = sqlite3_column_int64(s, 2);
        if (type != SQLITE_INTEGER || (v != 0 && v != 1)) return std::nullopt;
        return RecordValue{v == 1};
      }
      case Kind::kFloat:
        // SQLite keeps NaN as NULL.
        if (type == SQLITE_NULL) return RecordValue{std::numeric_limits<float>::quiet_NaN()};
        if (type != SQLITE_FLOAT) return std::nullopt;
        return RecordValue{static_cast<float>(sqlite3_column_double(s, 2))};
      case Kind::kString: {
        if (type != SQLITE_TEXT) return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
        return RecordValue{std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, 2)))};
      }
    }
    return std::nullopt;
  }

  // Renames the file and its journal files to <name>.corrupt-<stamp>[-wal|-shm]; returns the new name.
  std::optional<std::filesystem::path> MoveAside(std::string& why) {
    const std::string stamp = UtcStamp();
    std::filesystem::path target;
    for (int n = 1;; ++n) {
      target = file.string() + ".corrupt-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
      if (!Exists(target) && !Exists(target.string() + "-wal") && !Exists(target.string() + "-shm")) break;
    }
    std::error_code ec;
    std::filesystem::rename(file, target, ec);
    if (ec) {
      why = ec.message();
      return std::nullopt;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
      const std::filesystem::path side = file.string() + suffix;
      if (!Exists(side)) continue;
      std::filesystem::rename(side, target.string() + suffix, ec);
      // A journal left beside a fresh file would be replayed into it.
      if (ec && std::string(suffix) == "-wal") {
        why = "cannot move " + side.string() + ": " + ec.message();
        return std::nullopt;
      }
    }
    return target;
  }

  // Rewrites a file of layout 1 as layout 2 in one transaction, reading its rows again inside it, so a
  // crash or a failure midway leaves the file as it was. Returns why it failed, or nothing.
  std::optional<std::string> Upgrade() {
    Record rows;
    int rc = Exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
      Attempt ignored;  // already reported from the first reading
      rc = ReadRows(ignored, rows);
      if (rc == SQLITE_DONE) rc = Exec(kCreateProgress);
    }
    if (rc == SQLITE_OK) {
      EncodeRecord(rows, encoded);
      rc = WriteRecord();
    }
    if (rc == SQLITE_DONE) {
      rc = Exec(
          "DELETE FROM record;"
          "UPDATE meta SET value = 2 WHERE key = 'schema_version';");
    }
    if (rc == SQLITE_OK) rc = ExecPrepared(commit, "COMMIT");
    if (rc != SQLITE_OK) {
      std::string why = Error(rc);
      if (!sqlite3_get_autocommit(db)) Exec("ROLLBACK");
      return why;
    }
    record = std::move(rows);
    stored.swap(encoded);
    return std::nullopt;
  }

  static std::string UnreadableNames(const Attempt& a) {
    std::string names;
    for (const std::string& n : a.unreadable) names += (names.empty() ? "" : ", ") + n;
    if (static_cast<size_t>(a.skipped) > a.unreadable.size()) names += ", ...";
    return names;
  }

  void Open() {
    if (file.empty()) {
      Report("Save data: no save directory (HOME is not set); progress is kept in memory only");
      return;
    }
    if (options.readOnly) {
      OpenToLook();
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      Report(Subject() + ": cannot create directory (" + ec.message() + "); progress is kept in memory only");
      return;
    }

    Attempt a = TryOpen(Access::kWrite);
    if (a.outcome == Outcome::kUnavailable && NotWritable(a.rc) && Exists(file)) {
      // A file we may not write (read-only folder or file) still holds the player's progress.
      Attempt readOnly = TryOpenToRead();
      if (readOnly.outcome == Outcome::kOk || readOnly.outcome == Outcome::kReadOnly) {
        readOnly.outcome = Outcome::kReadOnly;
        if (readOnly.reason.empty()) readOnly.reason = a.reason;
        a = std::move(readOnly);
      }
    }
    std::string line;
    if (a.outcome == Outcome::kCorrupt) {
      line = Subject() + " is unreadable (" + a.reason + ")";
      std::string why;
      const auto moved = MoveAside(why);
      if (!moved) {
        Report(line + " and could not be moved aside (" + why + "); progress is kept in memory only");
        return;
      }
      line += "; moved aside to " + moved->string();
      a = TryOpen(Access::kWrite);
      if (a.outcome == Outcome::kOk) {
        Report(line + "; starting from defaults");
        mode = Mode::kReadWrite;
        sqlite3_busy_timeout(db, 0);
        return;
      }
      line += "; then ";
    } else if (a.outcome == Outcome::kOk) {
      mode = Mode::kReadWrite;
      if (a.skipped > 0) {
        // The next save replaces what could not be read: keep the file as it was first.
        std::string kept;
        const std::filesystem::path copy = file.string() + ".unreadable-" + UtcStamp();
        Stmt vacuum(db, "VACUUM INTO ?1");
        vacuum.BindText(1, copy.string());
        if (vacuum.Step() == SQLITE_DONE) kept = "; the file as it was is copied to " + copy.string();
        else kept = "; it could not be copied aside (" + Error(vacuum.rc()) + ")";
        Report(Subject() + ": ignored " + std::to_string(a.skipped) + " unreadable entries: " + UnreadableNames(a) +
               kept);
      }
      if (a.upgrade) {
        if (const std::optional<std::string> why = Upgrade()) {
          Close();
          mode = Mode::kReadOnly;
          Report(Subject() + ": not writable (cannot upgrade its layout: " + *why +
                 "); changes are kept in memory only");
          return;
        }
      }
      // Saves must not wait: a folder held by another reader fails the save, which is tried again.
      sqlite3_busy_timeout(db, 0);
      return;
    } else {
      line = Subject() + ": ";
    }
    if (a.outcome == Outcome::kReadOnly) {
      mode = Mode::kReadOnly;
      Report(line + "not writable (" + a.reason + "); changes are kept in memory only");
    } else {
      mode = Mode::kMemoryOnly;
      Report(line + "cannot be used (" + a.reason + "); progress is kept in memory only");
    }
  }

  Attempt TryOpenToRead() {
    Attempt a = TryOpen(Access::kRead);
    // Immutable reading ignores a WAL, so it is only right when there is none.
    if (a.outcome == Outcome::kUnavailable && NotWritable(a.rc) && !Exists(file.string() + "-wal")) {
      a = TryOpen(Access::kReadImmutable);
    }
    return a;
  }

  // For a reader that only looks: nothing is made, moved, upgraded or written, and a missing file is
  // just an empty save.
  void OpenToLook() {
    mode = Mode::kReadOnly;
    if (!Exists(file)) return;
    const Attempt a = TryOpenToRead();
    if (a.outcome == Outcome::kOk || a.outcome == Outcome::kReadOnly) {
      if (!a.reason.empty()) Report(Subject() + ": not writable (" + a.reason + "); changes are kept in memory only");
      if (a.skipped > 0) {
        Report(Subject() + ": ignored " + std::to_string(a.skipped) + " unreadable entries: " + UnreadableNames(a));
      }
      return;
    }
    mode = Mode::kMemoryOnly;
    if (a.outcome == Outcome::kCorrupt) {
      Report(Subject() + " is unreadable (" + a.reason + "); it is left as it is");
    } else {
      Report(Subject() + ": cannot be used (" + a.reason + ")");
    }
  }

  // `record` becomes `next`, keeping the nodes of the names both have (a game saves the same names
  // every time).
  void AssignRecord(const Record& next) {
    auto old = record.begin();
    for (const auto& [name, value] : next) {
      int order = 0;
      while (old != record.end() && (order = old->first.compare(name)) < 0) old = record.erase(old);
      if (old != record.end() && order == 0) {
        old->second = value;
        ++old;
      } else {
        record.emplace_hint(old, name, value);
      }
    }
    record.erase(old, record.end());
  }

  // The whole record in its one row, from `encoded`.
  int WriteRecord() {
    Stmt& stmt = Prepared(putRecord, "INSERT OR REPLACE INTO progress(id, data) VALUES(1, ?1)");
    stmt.BindBlobInPlace(1, encoded);
    return stmt.Run();
  }

  int WritePrefs() {
    for (const std::string& key : dirtyPrefs) {
      const auto it = prefs.find(key);
      Stmt& stmt = it != prefs.end() ? Prepared(upsertPref, "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)")
                                     : Prepared(erasePref, "DELETE FROM prefs WHERE key = ?1");
      stmt.BindText(1, key);
      if (it != prefs.end()) stmt.BindInt(2, it->second);
      const int rc = stmt.Run();
      if (rc != SQLITE_DONE) return rc;
    }
    return SQLITE_DONE;
  }

  int ExecPrepared(std::unique_ptr<Stmt>& slot, const char* sql) {
    const int rc = Prepared(slot, sql).Run();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // Writes everything not yet stored in one transaction; with `next` (which `encoded` then holds), the
  // record becomes `next`.
  bool Flush(const Record* next = nullptr) {
    if (next == nullptr && dirtyPrefs.empty() && !recordDirty) return true;
    if (next != nullptr) AssignRecord(*next);
    if (mode != Mode::kReadWrite) {
      recordDirty |= next != nullptr;
      return false;  // already reported when the file was opened
    }
    const bool writeRecord = next != nullptr || recordDirty;
    if (next == nullptr && recordDirty) EncodeRecord(record, encoded);
    int rc = ExecPrepared(begin, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = WritePrefs();
    if (rc == SQLITE_DONE && writeRecord) rc = WriteRecord();
    if (rc == SQLITE_DONE) rc = ExecPrepared(commit, "COMMIT");
    if (rc != SQLITE_OK) {
      const std::string reason = Error(rc);
      if (!sqlite3_get_autocommit(db)) Exec("ROLLBACK");
      ReportOnce(reason, Subject() + ": save failed (" + reason + "); progress is kept in memory");
      recordDirty |= next != nullptr;
      return false;
    }
    dirtyPrefs.clear();
    if (writeRecord) stored.swap(encoded);
    recordDirty = false;
    return true;
  }
};

Store::Store(StoreOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  const std::filesystem::path dir = ResolveDirectory(impl_->options.directory);
  if (!dir.empty()) impl_->file = dir / kFileName;
  EncodeRecord(impl_->record, impl_->stored);
  impl_->Open();
}

Store::~Store() {
  // One last try for changes an earlier failure left in memory, now waiting for the file.
  if (impl_->mode == Mode::kReadWrite) {
    sqlite3_busy_timeout(impl_->db, impl_->options.busyTimeoutMs);
    impl_->Flush();
  }
  if (!impl_->dirtyPrefs.empty() || impl_->recordDirty) {
    std::string what;
    for (const std::string& key : impl_->dirtyPrefs) what += (what.empty() ? "" : ", ") + key;
    if (impl_->recordDirty) what += std::string(what.empty() ? "" : ", ") + "the progress record";
    impl_->Report((impl_->file.empty() ? std::string("Save data") : impl_->Subject()) +
                  ": progress of this run was not saved (" + what + ")");
  }
  impl_->Close();
}

std::filesystem::path Store::ResolveDirectory(const std::filesystem::path& explicitDirectory) {
  if (!explicitDirectory.empty()) return explicitDirectory;
  if (const char* dir = std::getenv("STACKMEN_SAVE_DIR"); dir != nullptr && *dir != '\0') return dir;
  // Relative XDG paths are invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / "stackmen";
  }
  std::string home;
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".local" / "share" / "stackmen";
}

Store::Mode Store::mode() const { return impl_->mode; }
const std::filesystem::path& Store::path() const { return impl_->file; }

bool Store::HasKey(std::string_view key) const { return impl_->prefs.find(key) != impl_->prefs.end(); }

int Store::GetInt(std::string_view key, int defaultValue) const {
  const auto it = impl_->prefs.find(key);
  return it != impl_->prefs.end() ? it->second : defaultValue;
}

bool Store::SetInt(std::string_view key, int value) {
  // A value the file already holds needs no transaction (every start sets the level it starts at).
  if (const auto it = impl_->prefs.find(key);
      it != impl_->prefs.end() && it->second == value && impl_->dirtyPrefs.find(key) == impl_->dirtyPrefs.end())
    return impl_->Flush();
  impl_->prefs.insert_or_assign(std::string(key), value);
  detail::BumpPrefsGeneration();
  impl_->dirtyPrefs.emplace(key);
  return impl_->Flush();
}

bool Store::DeleteKey(std::string_view key) {
  const auto it = impl_->prefs.find(key);
  if (it != impl_->prefs.end()) impl_->prefs.erase(it);
  detail::BumpPrefsGeneration();
  impl_->dirtyPrefs.emplace(key);
  return impl_->Flush();
}

bool Store::Save() { return impl_->Flush(); }

bool Store::SaveRecord(const Record& record) {
  if (impl_->mode == Mode::kReadWrite) {
    EncodeRecord(record, impl_->encoded);
    // A record the file already holds needs no transaction (and cannot fail on a busy file).
    if (!impl_->recordDirty && impl_->encoded == impl_->stored) return impl_->Flush();
  }
  return impl_->Flush(&record);
}

Record Store::LoadRecord() const { return impl_->record; }

nlohmann::json Store::DumpJson() const {
  nlohmann::json prefs = nlohmann::json::object();
  // Keys and texts come from the file as stored, which need not be UTF-8; the JSON must be.
  for (const auto& [key, value] : impl_->prefs) prefs[ValidUtf8(key)] = value;
  nlohmann::json record = nlohmann::json::object();
  for (const auto& [name, value] : impl_->record) {
    nlohmann::json& slot = record[ValidUtf8(name)];  // not captured by name: clang 14 cannot capture bindings
    std::visit(
        [&slot](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, float>) {
            slot = std::isfinite(v) ? nlohmann::json(v) : nlohmann::json();
          } else if constexpr (std::is_same_v<V, std::string>) {
            slot = ValidUtf8(v);
          } else {
            slot = v;
          }
        },
        value);
  }
  return {{"prefs", std::move(prefs)}, {"record", std::move(record)}};
}

}  // namespace engine
