#pragma once
// Publisher SDK remote configuration: values come from a JSON file, an object of key to value.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "services/recorder.h"

namespace services {

namespace detail {
struct Context;
}

// Numbers must be JSON numbers and flags JSON booleans; a value of another type, or an integer
// outside 32 bits, yields the caller's default and is logged once per key. An object or array
// value is kept as its JSON text, so keys meant to hold JSON text may also hold it nested.
class RemoteConfig {
 public:
  explicit RemoteConfig(detail::Context& context) : context_(&context) {}

  static RemoteConfig& GetInstance();

  // On a file that cannot be read or parsed (or whose top level is not an object) logs one line
  // naming the file and the fault, drops every value so the defaults apply, and returns false.
  bool LoadFile(const std::filesystem::path& path);
  // Same as LoadFile for text already in memory; sourceName stands for the file in the log line.
  bool LoadText(std::string_view text, std::string_view sourceName);
  void Clear();

  bool Has(std::string_view key) const;
  std::string Get(std::string_view key, std::string_view def);
  int32_t GetInt(std::string_view key, int32_t def);
  float GetFloat(std::string_view key, float def);
  bool GetBool(std::string_view key, bool def);
  // As above, and a number outside [lo, hi] also yields the default, logged once per key.
  int32_t GetInt(std::string_view key, int32_t def, int32_t lo, int32_t hi);
  float GetFloat(std::string_view key, float def, float lo, float hi);
  // Logs once that the key's value is not usable and the default applies (for readers of JSON text).
  void ReportUnusable(std::string_view key, std::string_view fault, std::string_view def);

  // A remote file larger than this is refused whole.
  static constexpr size_t kMaxBytes = 1 << 20;

 private:
  friend class Services;
  const nlohmann::json* Find(std::string_view key) const;
  void ReportOnce(std::string_view key, std::string_view fault, std::string_view def);
  bool Fail(std::string_view sourceName, std::string_view fault);

  detail::Context* context_;
  // Sorted, not in file order: parsing and lookups stay cheap with many keys.
  std::map<std::string, nlohmann::json, std::less<>> values_;
  std::set<std::string, std::less<>> reported_;
};

}  // namespace services
