/*
 * Stands in for the ad SDK: readiness answers come from the context's policy, and the calls the
 * game makes are recorded. A show that is accepted sets showing_ and hands the presenter a
 * callback; the first valid close clears the flag, raises the impression and then tells the game
 * how the ad ended. That path shares showing_, which refuses overlapping ads, and presentation_,
 * which tells a current close from a stale one.
 */
#include "services/ads.h"

#include "context.h"
#include "services/services.h"

namespace services {

std::optional<bool> ParseAdReadiness(std::string_view text) {
  // The match is exact and case-sensitive; other text, including empty, gives nullopt, so a typo
  // is not mistaken for "not-ready".
  if (text == "ready") return true;
  if (text == "not-ready") return false;
  return std::nullopt;
}

std::optional<TavrinRewardedAdResult> ParseRewardedResult(std::string_view text) {
  if (text == "finished") return TavrinRewardedAdResult::Finished;
  if (text == "skipped") return TavrinRewardedAdResult::Skipped;
  if (text == "failed") return TavrinRewardedAdResult::Failed;
  return std::nullopt;
}

std::string_view RewardedResultName(TavrinRewardedAdResult result) {
  switch (result) {
    case TavrinRewardedAdResult::Failed: return "Failed";
    case TavrinRewardedAdResult::Skipped: return "Skipped";
    case TavrinRewardedAdResult::Finished: return "Finished";
  }
  return "Unknown";
}

AdMediation& AdMediation::Instance() { return Services::Current().mediation(); }

TavrinAdvertisementManager& TavrinAdvertisementManager::Instance() { return Services::Current().ads(); }

void TavrinAdvertisementManager::init(std::string_view appKey) {
  context_->Record(kServiceKind, "init", Json{{"appKey", appKey}});
  // The flag is set before the event is raised, so subscribers already find the SDK initialised.
  context_->scheduler.After(context_->policy.initDelaySeconds, [this] {
    initialized_ = true;
    OnTavrinAdsSdkInitializedEvent.Raise();
  });
}

void TavrinAdvertisementManager::loadBanner() {
  context_->Record(kServiceKind, "loadBanner");
  bannerLoaded_ = true;
}

bool TavrinAdvertisementManager::isInterstitialReady() {
  const bool ready = context_->policy.interstitialReady;
  context_->Record(kServiceKind, "isInterstitialReady", Json{{"result", ready}});
  return ready;
}

bool TavrinAdvertisementManager::isRewardedVideoAvailable() {
  const bool available = context_->policy.rewardedAvailable;
  context_->Record(kServiceKind, "isRewardedVideoAvailable", Json{{"result", available}});
  return available;
}

void TavrinAdvertisementManager::showInterstitial() {
  // Reads the policy directly, because calling isInterstitialReady() would add a second event to
  // the trace.
  const bool shown = !showing_ && context_->policy.interstitialReady;
  context_->Record(kServiceKind, "showInterstitial", Json{{"shown", shown}});
  if (shown) Present(AdKind::Interstitial);
}

void TavrinAdvertisementManager::showRewardedVideo() {
  const bool available = context_->policy.rewardedAvailable;
  // With an ad on screen and a rewarded one available, the call is only recorded as not shown and
  // no result follows; Failed is reported only for unavailability.
  const bool shown = !showing_ && available;
  context_->Record(kServiceKind, "showRewardedVideo", Json{{"shown", shown}});
  if (shown) {
    Present(AdKind::Rewarded);
  } else if (!available) {
    // Reported at the next tick so the handler set right after this call receives it.
    context_->scheduler.After(0.0, [this] { ReportRewarded(TavrinRewardedAdResult::Failed); });
  }
}

void TavrinAdvertisementManager::Present(AdKind kind) {
  // Set before the presenter is called, so a presenter that closes at once leaves the flag
  // cleared, not stuck at true.
  showing_ = true;
  const uint64_t presentation = ++presentation_;
  std::weak_ptr<bool> alive = context_->alive;
  auto closedOnce = std::make_shared<bool>(false);
  context_->presenter->Present(kind, [this, kind, presentation, alive, closedOnce](TavrinRewardedAdResult result) {
    // A presenter may call late (after Reset or the aggregate's end) or twice; only the first
    // close of the current presentation counts.
    const auto lock = alive.lock();
    // The alive check comes first because it guards the read of presentation_ through this.
    // closedOnce is still needed, since the number keeps matching after a close until the next
    // show or reset.
    if (!lock || !*lock || *closedOnce || presentation != presentation_) return;
    *closedOnce = true;
    Closed(kind, result);
  });
}

void TavrinAdvertisementManager::Closed(AdKind kind, TavrinRewardedAdResult result) {
  // Cleared before any handler runs, so a handler may show the next ad straight away.
  showing_ = false;
  if (kind == AdKind::Interstitial) {
    RaiseImpression(kind);
    context_->mediation->onInterstitialAdClosedEvent.Raise();
    return;
  }
  // A skipped ad still counts as an impression; only a failed one does not. The impression
  // precedes the result.
  if (result != TavrinRewardedAdResult::Failed) RaiseImpression(kind);
  ReportRewarded(result);
}

void TavrinAdvertisementManager::ReportRewarded(TavrinRewardedAdResult result) {
  // A copy: the handler may replace itself while it runs.
  const auto handler = rewardedAdResultCallback;
  if (handler) handler(result);
}

void TavrinAdvertisementManager::RaiseImpression(AdKind kind) {
  const AdPolicy& policy = context_->policy;
  ImpressionData impression;
  impression.adNetwork = policy.adNetwork;
  impression.adUnit = kind == AdKind::Rewarded ? "rewarded_video" : "interstitial";
  impression.instanceName = policy.instanceName;
  impression.revenue = policy.revenue;
  impression.precision = policy.precision;
  context_->mediation->onImpressionSuccessEvent.Raise(impression);
}

void TavrinAdvertisementManager::ResetState() {
  OnTavrinAdsSdkInitializedEvent.Clear();
  rewardedAdResultCallback = nullptr;
  initialized_ = false;
  bannerLoaded_ = false;
  showing_ = false;
  // Makes closes from before the reset stale: if ad 3 was on screen, the number becomes 4 and its
  // late close is dropped.
  ++presentation_;
}

}  // namespace services
