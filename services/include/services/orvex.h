#pragma once
// Publisher SDK analytics: class-wide calls that record and return at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/recorder.h"

namespace services {

// Named 32-bit integer parameters of one event, in insertion order.
class Params {
 public:
  static Params New() { return Params(); }

  // Setting a key again replaces its value in place. Returns this set so the call can chain.
  Params& Set(std::string key, int32_t value);

  std::optional<int32_t> Get(std::string_view key) const;
  const std::vector<std::pair<std::string, int32_t>>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Json ToJson() const;

 private:
  std::vector<std::pair<std::string, int32_t>> entries_;
};

// Calls go to the current Services aggregate's recorder as kind "analytics".
class Orvex {
 public:
  static void LevelStarted(int32_t level, const Params& params = Params());
  static void LevelCompleted(int32_t level, const Params& params = Params());
  static void LevelFailed(int32_t level, const Params& params = Params());
  static void Event(std::string_view type, int32_t level, const Params& params = Params());
  static void Transaction(std::string_view type, int32_t level, int64_t amount, int64_t finalAmount,
                          std::string_view source);
};

}  // namespace services
