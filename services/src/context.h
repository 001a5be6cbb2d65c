#pragma once
// Shared internals of the stand-ins: the simulated clock, the wiring and the recording helper.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/ads.h"
#include "services/recorder.h"
#include "services/services.h"

namespace services::detail {

// Delayed callbacks on the simulated clock; no threads, no wall clock.
class Scheduler {
 public:
  void After(double delaySeconds, std::function<void()> callback);
  // Runs what is due in due order (ties in scheduling order). Callbacks scheduled while this
  // runs wait for the next call, so a zero delay means "next tick".
  void Advance(double dt);
  void Clear() { items_.clear(); }
  double now() const { return now_; }
  std::size_t pending() const { return items_.size(); }

 private:
  struct Item {
    double due = 0;
    uint64_t sequence = 0;
    std::function<void()> callback;
  };
  std::vector<Item> items_;
  double now_ = 0;
  uint64_t nextSequence_ = 0;
};

struct Context {
  Recorder* recorder = nullptr;
  LogFn log;
  Scheduler scheduler;
  AdPolicy policy;
  AdPresenter* presenter = nullptr;  // never null once Services is built
  AdMediation* mediation = nullptr;
  // Closes handed to a window presenter check this, so a close after the aggregate is gone is dropped.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void Record(std::string_view kind, std::string_view call, Json args = Json::object()) const;
  void Log(std::string_view line) const;
};

// Text safe for one log line.
std::string OneLine(std::string_view text);

}  // namespace services::detail
