#pragma once
// Advertising: the publisher SDK's advertising manager and the ad-mediation events behind it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/event_list.h"

namespace services {

namespace detail {
struct Context;
}

enum class TavrinRewardedAdResult : int32_t { Failed = 0, Skipped = 1, Finished = 2 };

enum class AdKind : int32_t { Interstitial = 0, Rewarded = 1 };

// What the mediation hands over for each ad shown.
struct ImpressionData {
  std::string adNetwork;
  std::string adUnit;
  std::string instanceName;
  std::optional<double> revenue;  // absent when the network did not report one
  std::string precision;
};

// How the simulated ads behave; the command line sets the first three.
struct AdPolicy {
  bool interstitialReady = true;
  bool rewardedAvailable = true;
  TavrinRewardedAdResult rewardedResult = TavrinRewardedAdResult::Finished;
  float initDelaySeconds = 0.5f;    // from init to the ready event
  float interstitialSeconds = 1.0f;  // how long a headless interstitial stays up
  float rewardedSeconds = 1.0f;      // how long a headless rewarded video plays
  std::string adNetwork = "local";
  std::string instanceName = "Default";
  std::optional<double> revenue = 0.0025;
  std::string precision = "estimated";
};

// "ready" / "not-ready" for interstitial readiness and rewarded availability together.
std::optional<bool> ParseAdReadiness(std::string_view text);
// "finished" / "skipped" / "failed".
std::optional<TavrinRewardedAdResult> ParseRewardedResult(std::string_view text);
std::string_view RewardedResultName(TavrinRewardedAdResult result);

// Puts a shown ad on screen and calls done once when it closes; a rewarded ad reports how it
// ended (an interstitial's result is ignored). The headless one closes after the policy's
// duration with the policy's result; the window replaces it with an overlay the player closes.
class AdPresenter {
 public:
  virtual ~AdPresenter() = default;
  virtual void Present(AdKind kind, std::function<void(TavrinRewardedAdResult)> done) = 0;
};

// The ad-mediation service's own events.
class AdMediation {
 public:
  static AdMediation& Instance();

  EventList<ImpressionData> onImpressionSuccessEvent;
  EventList<> onInterstitialAdClosedEvent;
};

// Readiness follows the policy alone; init only drives the ready event. One ad is on screen at
// a time: a show while one is up is recorded and ignored, so a second quick rewarded request
// shares the video already playing.
class TavrinAdvertisementManager {
 public:
  explicit TavrinAdvertisementManager(detail::Context& context) : context_(&context) {}

  static TavrinAdvertisementManager& Instance();

  // Each call raises OnTavrinAdsSdkInitializedEvent once, after the policy's init delay.
  void init(std::string_view appKey);
  void loadBanner();
  bool isInterstitialReady();
  // When it closes: an impression, then onInterstitialAdClosedEvent.
  void showInterstitial();
  bool isRewardedVideoAvailable();
  // Returns at once. When the video ends: an impression unless it failed, then the
  // rewardedAdResultCallback set at that moment, called once. Not available: Failed at the next tick.
  void showRewardedVideo();

  EventList<> OnTavrinAdsSdkInitializedEvent;
  // Capture a handle, not a raw pointer: it may run after the scene that set it is gone.
  std::function<void(TavrinRewardedAdResult)> rewardedAdResultCallback;

  bool isInitialized() const { return initialized_; }
  bool bannerLoaded() const { return bannerLoaded_; }
  bool isShowingAd() const { return showing_; }

 private:
  friend class Services;
  void Present(AdKind kind);
  void Closed(AdKind kind, TavrinRewardedAdResult result);
  void ReportRewarded(TavrinRewardedAdResult result);
  void RaiseImpression(AdKind kind);
  void ResetState();

  detail::Context* context_;
  bool initialized_ = false;
  bool bannerLoaded_ = false;
  bool showing_ = false;
  uint64_t presentation_ = 0;  // bumped by every show and by Reset, so stale closes are dropped
};

}  // namespace services
