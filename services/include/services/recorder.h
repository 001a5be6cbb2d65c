#pragma once
// Every call that a real outside service would receive is recorded here as one structured event.
//
// Trace line of an event (TraceLine): {"type":kind,"call":call, then the members of args in order}.
//   kind "analytics" (publisher SDK, Orvex):
//     {"type":"analytics","call":"LevelStarted","level":3,"params":{}}          (also LevelCompleted, LevelFailed)
//     {"type":"analytics","call":"Event","name":"idle_level_start","level":3,"params":{"level":3}}
//     {"type":"analytics","call":"Transaction","name":"money","level":3,"amount":120,"finalAmount":560,
//      "source":"level_complete_money"}
//   kind "service" (everything else):
//     ads:         {"call":"init","appKey":"..."}, {"call":"loadBanner"},
//                  {"call":"isInterstitialReady","result":true}, {"call":"showInterstitial","shown":true},
//                  {"call":"isRewardedVideoAvailable","result":true}, {"call":"showRewardedVideo","shown":true}
//                  ("shown":false when not ready or while another ad is on screen)
//     analytics:   {"call":"CheckAndFixDependenciesAsync"}, {"call":"SetAnalyticsCollectionEnabled","enabled":true},
//                  {"call":"DefaultInstance"}, {"call":"LogEvent","name":"ad_impression","params":{"value":0.0025,...}}
//                  (params in the order given; a 64-bit float always prints with a decimal point or exponent)
//     attribution: {"call":"TrackEvent","token":"k7tq2m"}
//     social:      {"call":"IsInitialized","result":false}, {"call":"Init"}, {"call":"ActivateApp"}
//     review:      {"call":"RequestReviewFlow"}, {"call":"LaunchReviewFlow","info":1,"valid":true}

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace services {

// Objects keep insertion order so parameter order survives into the trace.
using Json = nlohmann::ordered_json;

inline constexpr std::string_view kAnalyticsKind = "analytics";
inline constexpr std::string_view kServiceKind = "service";

struct ServiceEvent {
  std::string kind;        // kAnalyticsKind or kServiceKind
  std::string call;        // the operation's name as the game calls it
  Json args = Json::object();
};

Json TraceLine(const ServiceEvent& event);

class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual void Record(const ServiceEvent& event) = 0;
};

// Keeps every event, for tests.
class MemoryRecorder final : public Recorder {
 public:
  void Record(const ServiceEvent& event) override { events_.push_back(event); }
  const std::vector<ServiceEvent>& events() const { return events_; }
  std::vector<ServiceEvent> Calls(std::string_view call) const;
  std::size_t Count(std::string_view call) const { return Calls(call).size(); }
  void Clear() { events_.clear(); }

 private:
  std::vector<ServiceEvent> events_;
};

}  // namespace services
