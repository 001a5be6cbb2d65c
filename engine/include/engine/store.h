#pragma once
// Persistent save store: integer preferences and one progress record in a single SQLite file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// One field of the progress record.
using RecordValue = std::variant<int32_t, bool, float, std::string>;
using Record = std::map<std::string, RecordValue, std::less<>>;

// Sets `out` from the named field when the record holds it as a T; otherwise leaves `out` alone, so
// fields missing from an older record keep their initial values.
template <class T>
bool ReadField(const Record& record, std::string_view name, T& out) {
  const auto it = record.find(name);
  if (it == record.end()) return false;
  const T* value = std::get_if<T>(&it->second);
  if (value == nullptr) return false;
  out = *value;
  return true;
}

// Receives one plain-text line per fault; the default goes to the engine log.
using StoreReporter = std::function<void(std::string_view)>;

struct StoreOptions {
  // Empty: STACKMEN_SAVE_DIR, else $XDG_DATA_HOME/stackmen, else ~/.local/share/stackmen.
  std::filesystem::path directory;
  StoreReporter reporter;
  // How long a save waits for another process holding the file before it fails.
  int busyTimeoutMs = 1000;
  // Only look: the file is read as it is, never made, upgraded, moved aside or written (Mode::kReadOnly).
  bool readOnly = false;
};

// One game per save folder: an advisory lock (flock) on a file in the folder, held while this
// object lives. Readers that only look (`stackmen state`) do not take it.
class SaveLock {
 public:
  enum class Outcome {
    kHeld,     // this process holds the folder
    kInUse,    // another process holds it
    kNoLock,   // the lock file cannot be made (read-only folder, no folder): nothing to protect
  };
  static constexpr const char* kFileName = "stackmen.lock";

  // Locks the folder that Store::ResolveDirectory gives for `explicitDirectory`, making it if needed.
  explicit SaveLock(const std::filesystem::path& explicitDirectory = {});
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

  Outcome outcome() const { return outcome_; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
  Outcome outcome_ = Outcome::kNoLock;
  int fd_ = -1;
};

class Store {
 public:
  enum class Mode {
    kReadWrite,   // the file is open and saves go to it
    kReadOnly,    // the file was read but must not be written (read-only, or a newer layout)
    kMemoryOnly,  // no usable file: values live for this run only
  };

  static constexpr const char* kFileName = "stackmen.db";

  // Never throws for a bad file or directory: it reports one line and starts from what it could read.
  explicit Store(StoreOptions options = {});
  // Retries pending changes once before closing.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Where the save file lives for an explicit directory (may be empty) and the current environment.
  static std::filesystem::path ResolveDirectory(const std::filesystem::path& explicitDirectory = {});

  Mode mode() const;
  const std::filesystem::path& path() const;

  // Preferences. Every change is written through at once in its own transaction (the level number
  // must survive a quit right after it is advanced); the return value says whether it reached the file.
  bool HasKey(std::string_view key) const;
  int GetInt(std::string_view key, int defaultValue = 0) const;
  bool SetInt(std::string_view key, int value);
  bool DeleteKey(std::string_view key);
  // Retries whatever an earlier failed write left unsaved; true when nothing is pending.
  bool Save();

  // Replaces the whole stored record in one transaction. On failure the file keeps the previous record,
  // the new one stays in memory (LoadRecord returns it) and the next successful write stores it.
  bool SaveRecord(const Record& record);
  // The latest record: the last one saved in this run, else what the file holds (empty if nothing).
  Record LoadRecord() const;

  // {"prefs":{key:int,...},"record":{name:value,...}}
  nlohmann::json DumpJson() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
