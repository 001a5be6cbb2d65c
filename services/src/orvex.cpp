/*
 * Turns analytics calls into JSON arguments and hands them to the current context, which forwards
 * them only while a recorder is set. The three level calls share one helper, while Event and
 * Transaction build their own argument objects. The context is looked up at call time, so a
 * Services must exist by then or the process terminates.
 */
#include "services/orvex.h"

#include <algorithm>

#include "context.h"

namespace services {

Params& Params::Set(std::string key, int32_t value) {
  // The search keeps keys unique: setting "a" to 1 and then to 2 leaves one entry, holding 2, at
  // its first position.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == key; });
  if (it != entries_.end()) {
    it->second = value;
  } else {
    entries_.emplace_back(std::move(key), value);
  }
  return *this;
}

std::optional<int32_t> Params::Get(std::string_view key) const {
  for (const auto& [name, value] : entries_) {
    if (name == key) return value;
  }
  return std::nullopt;
}

Json Params::ToJson() const {
  Json object = Json::object();
  for (const auto& [name, value] : entries_) object[name] = value;
  return object;
}

namespace {

void RecordLevelCall(std::string_view call, int32_t level, const Params& params) {
  detail::CurrentContext().Record(kAnalyticsKind, call, Json{{"level", level}, {"params", params.ToJson()}});
}

}  // namespace

void Orvex::LevelStarted(int32_t level, const Params& params) { RecordLevelCall("LevelStarted", level, params); }
void Orvex::LevelCompleted(int32_t level, const Params& params) { RecordLevelCall("LevelCompleted", level, params); }
void Orvex::LevelFailed(int32_t level, const Params& params) { RecordLevelCall("LevelFailed", level, params); }

// The type travels as "name" because TraceLine copies arguments over its own "type" and "call"
// keys, so an argument with either name would replace them.
void Orvex::Event(std::string_view type, int32_t level, const Params& params) {
  detail::CurrentContext().Record(kAnalyticsKind, "Event",
                                  Json{{"name", type}, {"level", level}, {"params", params.ToJson()}});
}

void Orvex::Transaction(std::string_view type, int32_t level, int64_t amount, int64_t finalAmount,
                        std::string_view source) {
  detail::CurrentContext().Record(kAnalyticsKind, "Transaction",
                                  Json{{"name", type},
                                       {"level", level},
                                       {"amount", amount},
                                       {"finalAmount", finalAmount},
                                       {"source", source}});
}

}  // namespace services
