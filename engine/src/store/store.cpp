// The save store: one SQLite file holding the progress record and the integer prefs, read whole at
// start-up and written in one transaction a save.
//
// Index (search for the names):
//   helpers          statement guard, IsCorruption, UtcStamp, OneLine, NotWritable, UriPath
//   Impl: faults     Report, ReportOnce, Fail, FailRc (one short line each)
//   Impl: opening    TryOpen (checks and reads everything), NoteUnreadable, ReadValue, MoveAside
//                    (a corrupt file set aside), Open (the attempts in order, down to memory only)
//   Impl: writing    Prepared (statements kept per connection), InsertRow, RewriteRecord, FindChanged and
//                    the row functions, WriteChanged (changed rows in one pass), UpdateRecord, WritePrefs, Flush
//   Store            construction and the final retry, ResolveDirectory, prefs, SaveRecord, DumpJson
#include "engine/store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int64_t kSchemaVersion = 1;

// Stored in record.kind; the numbers are part of the file format.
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
  void BindInt(int i, int64_t v) { Keep(sqlite3_bind_int64(stmt_, i, v)); }
  void BindDouble(int i, double v) { Keep(sqlite3_bind_double(stmt_, i, v)); }
  void BindNull(int i) { Keep(sqlite3_bind_null(stmt_, i)); }
  void BindValue(int i, const RecordValue& value) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            BindText(i, v);
          } else if constexpr (std::is_same_v<V, float>) {
            if (std::isnan(v)) {
              BindNull(i);
            } else {
              BindDouble(i, static_cast<double>(v));
            }
          } else {
            BindInt(i, static_cast<int64_t>(v));
          }
        },
        value);
  }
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

// Whether the file holds the same thing for both: floats by their bits (a NaN is stored as NULL
// whatever its bits), so -0 and 0 differ and an unchanged NaN is not written again.
bool SameValue(const RecordValue& a, const RecordValue& b) {
  if (a.index() != b.index()) return false;
  if (const float* fa = std::get_if<float>(&a)) {
    const float fb = std::get<float>(b);
    if (std::isnan(*fa) || std::isnan(fb)) return std::isnan(*fa) && std::isnan(fb);
    return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(fb);
  }
  return a == b;
}

bool SameRecord(const Record& a, const Record& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.first == y.first && SameValue(x.second, y.second);
         });
}

bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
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
  };

  StoreOptions options;
  std::filesystem::path file;
  Mode mode = Mode::kMemoryOnly;
  sqlite3* db = nullptr;

  std::map<std::string, int, std::less<>> prefs;
  Record record;
  std::set<std::string, std::less<>> dirtyPrefs;  // set or deleted since the last successful write
  bool recordDirty = false;  // `record` differs from the file's rows
  // The rowid of each field of `record` in the file, in the record's order, so a save touches only the
  // rows that changed. Used only while the record is not dirty (after a failed write the next one
  // replaces all rows); unknown when the file held rows that were skipped or names twice.
  std::vector<int64_t> rowids;
  bool rowidsKnown = false;
  bool rowidTable = true;  // false for a record table made without rowids: then every write replaces all rows
  // The file's data version as this connection last wrote or read it: when another connection has
  // written since, the rowids may be stale and the next save replaces all rows.
  unsigned dataVersion = 0;
  std::vector<int64_t> nextRowids;
  // Prepared once per connection (SQLite prepares them again by itself if the schema changes).
  std::unique_ptr<Stmt> begin, commit, upsertPref, erasePref, clearRows, insertRow, eraseRow;
  // Changed rows go out in one UPDATE that takes their new values from `changed` through the
  // connection's own SQL functions (RowChanged, RowKind, RowValue): one pass over the table, nothing bound
  // per row.
  std::unique_ptr<Stmt> updateChanged;
  struct Changed {
    int64_t rowid;
    const RecordValue* value;
  };
  std::vector<Changed> changed;  // by rowid while the update runs
  size_t changedHint = 0;        // the entry found last
  bool recordIsNext = false;     // UpdateRecord brought `record` itself to the record being saved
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
    for (auto* slot : {&begin, &commit, &upsertPref, &erasePref, &clearRows, &insertRow, &eraseRow, &updateChanged}) {
      slot->reset();
    }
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
    rowids.clear();
    rowidsKnown = false;
    rowidTable = true;
    return {outcome, std::move(reason), 0, SQLITE_OK};
  }
  Attempt FailRc(int rc, const char* step) {
    std::string reason = std::string(step) + ": " + Error(rc);
    Attempt a = Fail(IsCorruption(rc) ? Outcome::kCorrupt : Outcome::kUnavailable, std::move(reason));
    a.rc = rc;
    return a;
  }

  int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  // Changes whenever the file changes, by this connection or another (seen when a transaction starts).
  unsigned DataVersion() const {
    unsigned v = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &v);
    return v;
  }

  enum class Access { kWrite, kRead, kReadImmutable };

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

    int tables = 0;
    {
      Stmt count(db,
                 "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('meta','prefs','record')");
      rc = count.Step();
      if (rc != SQLITE_ROW) return FailRc(rc, "read");
      tables = sqlite3_column_int(count.get(), 0);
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
      rc = Exec(
          "BEGIN IMMEDIATE;"
          "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
          "INSERT INTO meta(key, value) VALUES('schema_version', 1);"
          "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
          "CREATE TABLE record(name TEXT PRIMARY KEY, kind INTEGER NOT NULL, value);"
          "COMMIT;");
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
    if (tables != 3) return Fail(Outcome::kCorrupt, "unexpected layout");

    Outcome outcome = readOnly ? Outcome::kReadOnly : Outcome::kOk;
    std::string reason;
    {
      Stmt version(db, "SELECT value FROM meta WHERE key='schema_version'");
      if (!version.ok()) return Fail(Outcome::kCorrupt, "unexpected layout");
      rc = version.Step();
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailRc(rc, "read");
      if (rc != SQLITE_ROW || sqlite3_column_type(version.get(), 0) != SQLITE_INTEGER) {
        return Fail(Outcome::kCorrupt, "unexpected layout");
      }
      const int64_t v = sqlite3_column_int64(version.get(), 0);
      if (v > kSchemaVersion) {
        // Written by a newer build: read what we understand, never overwrite it.
        outcome = Outcome::kReadOnly;
        reason = "written by a newer version (layout " + std::to_string(v) + ")";
      } else if (v < kSchemaVersion) {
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
    {
      // The rowid is only a shortcut for later saves: a table without one is still read.
      std::map<std::string, int64_t, std::less<>> rowidOf;
      bool duplicates = false;
      std::optional<Stmt> rows;
      rows.emplace(db, "SELECT name, kind, value, rowid FROM record");
      rowidTable = rows->ok();
      rowidsKnown = rowidTable;
      if (!rowidTable) {
        rows.reset();
        rows.emplace(db, "SELECT name, kind, value FROM record");
      }
      if (!rows->ok()) return Fail(Outcome::kCorrupt, "unexpected layout");
      while ((rc = rows->Step()) == SQLITE_ROW) {
        sqlite3_stmt* s = rows->get();
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        std::optional<RecordValue> value = name != nullptr ? ReadValue(s) : std::nullopt;
        if (!value) {
          ++loaded.skipped;
          rowidsKnown = false;
          NoteUnreadable(loaded, name, s, 2);
          continue;
        }
        record[name] = std::move(*value);
        if (rowidsKnown) duplicates |= !rowidOf.insert_or_assign(name, sqlite3_column_int64(s, 3)).second;
      }
      if (rc != SQLITE_DONE) return FailRc(rc, "read");
      rowidsKnown = rowidsKnown && !duplicates;
      dataVersion = DataVersion();
      rowids.clear();
      if (rowidsKnown) {
        for (const auto& entry : rowidOf) rowids.push_back(entry.second);
      }
    }
    if (loaded.outcome == Outcome::kReadOnly) Close();
    return loaded;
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

  void Open() {
    if (file.empty()) {
      Report("Save data: no save directory (HOME is not set); progress is kept in memory only");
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
      Attempt readOnly = TryOpen(Access::kRead);
      // Immutable reading ignores a WAL, so it is only right when there is none.
      if (readOnly.outcome == Outcome::kUnavailable && NotWritable(readOnly.rc) &&
          !Exists(file.string() + "-wal")) {
        readOnly = TryOpen(Access::kReadImmutable);
      }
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
        std::string names;
        for (const std::string& n : a.unreadable) names += (names.empty() ? "" : ", ") + n;
        if (static_cast<size_t>(a.skipped) > a.unreadable.size()) names += ", ...";
        // The next save replaces what could not be read: keep the file as it was first.
        std::string kept;
        const std::filesystem::path copy = file.string() + ".unreadable-" + UtcStamp();
        Stmt vacuum(db, "VACUUM INTO ?1");
        vacuum.BindText(1, copy.string());
        if (vacuum.Step() == SQLITE_DONE) kept = "; the file as it was is copied to " + copy.string();
        else kept = "; it could not be copied aside (" + Error(vacuum.rc()) + ")";
        Report(Subject() + ": ignored " + std::to_string(a.skipped) + " unreadable entries: " + names + kept);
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

  int InsertRow(const std::string& name, const RecordValue& value) {
    Stmt& stmt = Prepared(insertRow, "INSERT OR REPLACE INTO record(name, kind, value) VALUES(?1, ?2, ?3)");
    stmt.BindText(1, name);
    stmt.BindInt(2, static_cast<int64_t>(value.index()));
    stmt.BindValue(3, value);
    const int rc = stmt.Run();
    if (rc == SQLITE_DONE) nextRowids.push_back(sqlite3_last_insert_rowid(db));
    return rc;
  }

  // Replaces every row of the file's record with `next`.
  int RewriteRecord(const Record& next) {
    nextRowids.clear();
    int rc = Prepared(clearRows, "DELETE FROM record").Run();
    for (auto it = next.begin(); it != next.end() && rc == SQLITE_DONE; ++it) rc = InsertRow(it->first, it->second);
    return rc;
  }

  // The entry of `changed` for a row of the file, or nullptr. The update asks about each row three
  // times in a row and visits the rows by rowid, so the last entry and the one after it come first.
  const Changed* FindChanged(int64_t rowid) {
    for (size_t k = changedHint; k < changed.size() && k <= changedHint + 1; ++k) {
      if (changed[k].rowid == rowid) return &changed[changedHint = k];
    }
    const auto it = std::lower_bound(changed.begin(), changed.end(), rowid,
                                     [](const Changed& c, int64_t r) { return c.rowid < r; });
    if (it == changed.end() || it->rowid != rowid) return nullptr;
    changedHint = static_cast<size_t>(it - changed.begin());
    return &*it;
  }
  static Impl& Of(sqlite3_context* ctx) { return *static_cast<Impl*>(sqlite3_user_data(ctx)); }
  // RowChanged(rowid): whether the row is one to update.
  static void RowChanged(sqlite3_context* ctx, int, sqlite3_value** args) {
    sqlite3_result_int(ctx, Of(ctx).FindChanged(sqlite3_value_int64(args[0])) != nullptr ? 1 : 0);
  }
  // RowKind(rowid), RowValue(rowid): what the row gets; NULL for a row not to update.
  static void RowKind(sqlite3_context* ctx, int, sqlite3_value** args) {
    const Changed* c = Of(ctx).FindChanged(sqlite3_value_int64(args[0]));
    if (c == nullptr) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<int64_t>(c->value->index()));
  }
  static void RowValue(sqlite3_context* ctx, int, sqlite3_value** args) {
    const Changed* c = Of(ctx).FindChanged(sqlite3_value_int64(args[0]));
    if (c == nullptr) return sqlite3_result_null(ctx);
    std::visit(
        [ctx](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            sqlite3_result_text(ctx, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          } else if constexpr (std::is_same_v<V, float>) {
            if (std::isnan(v)) {
              sqlite3_result_null(ctx);
            } else {
              sqlite3_result_double(ctx, static_cast<double>(v));
            }
          } else {
            sqlite3_result_int64(ctx, static_cast<int64_t>(v));
          }
        },
        *c->value);
  }
  bool DefineRowFunctions() {
    // Only our own statements may call them, never a trigger or view a file brings along.
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    return sqlite3_create_function_v2(db, "RowChanged", 1, kFlags, this, &RowChanged, nullptr, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, "RowKind", 1, kFlags, this, &RowKind, nullptr, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, "RowValue", 1, kFlags, this, &RowValue, nullptr, nullptr, nullptr) ==
               SQLITE_OK;
  }

  // Updates the changed rows in place, in one statement (one pass of SQLite's engine over the table);
  // only the table's pages change, not the name index. When a row is not in the file after all, every
  // row is written again.
  int WriteChanged(const Record& next) {
    if (changed.empty()) return SQLITE_DONE;
    const auto byRowid = [](const Changed& a, const Changed& b) { return a.rowid < b.rowid; };
    if (!std::is_sorted(changed.begin(), changed.end(), byRowid)) std::sort(changed.begin(), changed.end(), byRowid);
    changedHint = 0;
    if (updateChanged == nullptr || updateChanged->get() == nullptr) DefineRowFunctions();
    const int rc = Prepared(updateChanged,
                            "UPDATE record SET kind = RowKind(rowid), value = RowValue(rowid) "
                            "WHERE RowChanged(rowid)")
                       .Run();
    if (rc != SQLITE_DONE) return rc;
    if (static_cast<size_t>(sqlite3_changes(db)) != changed.size()) return RewriteRecord(next);
    return SQLITE_DONE;
  }

  // Brings the file's rows and `record` from `record` to `next`, which share most names: changed values
  // are updated in place, a new name inserted, a dropped one deleted.
  int UpdateRecord(const Record& next) {
    nextRowids.clear();
    changed.clear();
    auto old = record.begin();
    size_t i = 0;
    auto erase = [&] {
      Stmt& stmt = Prepared(eraseRow, "DELETE FROM record WHERE rowid = ?1");
      stmt.BindInt(1, rowids[i]);
      return stmt.Run();
    };
    // `record` follows along, so once the walk is done it is `next` without a copy.
    for (const auto& [name, value] : next) {
      int order = 0;
      while (old != record.end() && (order = old->first.compare(name)) < 0) {
        if (const int rc = erase(); rc != SQLITE_DONE) return rc;
        old = record.erase(old);
        ++i;
      }
      if (old == record.end() || order > 0) {
        if (const int rc = InsertRow(name, value); rc != SQLITE_DONE) return rc;
        record.emplace_hint(old, name, value);
        continue;
      }
      nextRowids.push_back(rowids[i]);
      if (!SameValue(old->second, value)) {
        changed.push_back({rowids[i], &value});
        old->second = value;
      } else if (!(old->second == value)) {
        old->second = value;  // a NaN of other bits: the file holds both as NULL
      }
      ++old, ++i;
    }
    for (; old != record.end(); old = record.erase(old), ++i) {
      if (const int rc = erase(); rc != SQLITE_DONE) return rc;
    }
    recordIsNext = true;
    return WriteChanged(next);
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

  // Writes everything not yet stored in one transaction; with `next`, the record becomes `next`.
  bool Flush(const Record* next = nullptr) {
    if (next == nullptr && dirtyPrefs.empty() && !recordDirty) return true;
    if (mode != Mode::kReadWrite) {
      if (next != nullptr) record = *next;
      recordDirty |= next != nullptr;
      return false;  // already reported when the file was opened
    }
    recordIsNext = false;
    int rc = ExecPrepared(begin, "BEGIN IMMEDIATE");
    // Rows another connection wrote since (seen now that the transaction has begun) may have moved.
    const bool rowidsHold = rc == SQLITE_OK && !recordDirty && rowidsKnown && DataVersion() == dataVersion;
    if (rc == SQLITE_OK) rc = WritePrefs();
    if (rc == SQLITE_DONE && next != nullptr) {
      rc = rowidsHold ? UpdateRecord(*next) : RewriteRecord(*next);
    } else if (rc == SQLITE_DONE && recordDirty) {
      rc = RewriteRecord(record);
    }
    if (rc == SQLITE_DONE) rc = ExecPrepared(commit, "COMMIT");
    if (next != nullptr && !recordIsNext) record = *next;
    if (rc != SQLITE_OK) {
      const std::string reason = Error(rc);
      if (!sqlite3_get_autocommit(db)) Exec("ROLLBACK");
      ReportOnce(reason, Subject() + ": save failed (" + reason + "); progress is kept in memory");
      recordDirty |= next != nullptr;
      return false;
    }
    dataVersion = DataVersion();
    dirtyPrefs.clear();
    if (next != nullptr || recordDirty) {
      rowids.swap(nextRowids);
      rowidsKnown = rowidTable;
    }
    recordDirty = false;
    return true;
  }
};

Store::Store(StoreOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  const std::filesystem::path dir = ResolveDirectory(impl_->options.directory);
  if (!dir.empty()) impl_->file = dir / kFileName;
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
  // A record the file already holds needs no transaction (and cannot fail on a busy file).
  if (impl_->mode == Mode::kReadWrite && !impl_->recordDirty && SameRecord(impl_->record, record)) {
    return impl_->Flush();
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
