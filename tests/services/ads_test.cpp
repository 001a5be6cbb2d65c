/*
 * Plays ads against simulated time and checks which results and events reach the game, in what
 * order and how often. A test builds a Services, sets its policy, subscribes, asks for an ad and
 * then steps Tick, which is what moves the built-in playback on. The manager reached through
 * Instance() works on the Services just built, so that object must exist first. The rewarded
 * handler is a single slot that may be filled after the show call, while mediation events keep a
 * list of subscribers. A presenter can take over from the timer, and then the ad ends when its
 * close function is called.
 */
#include <ostream>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "services/services.h"

namespace {

using services::AdKind;
using services::AdPolicy;
using services::ImpressionData;
using services::Services;
using services::TavrinAdvertisementManager;
using services::TavrinRewardedAdResult;

// Runs the services for a number of 20 ms frames.
void Frames(Services& s, int frames) {
  // Fifty frames make one second, so the frame counts in the tests read as time: 49 frames is 0.98
  // s.
  for (int i = 0; i < frames; ++i) s.Tick(0.02f);
}

// The impression flag is the expectation: a finished or skipped video was seen and counts, a
// failed one does not.
struct RewardedCase {
  const char* flag;
  bool impression;
};
// Printed by its flag, so test names stay readable and the same from run to run.
[[maybe_unused]] void PrintTo(const RewardedCase& c, std::ostream* os) { *os << c.flag; }


class RewardedPolicyTest : public testing::TestWithParam<RewardedCase> {};

TEST_P(RewardedPolicyTest, ResultFollowsPolicyAfterTheVideo) {
  Services s;
  AdPolicy policy;
  // The parse result is dereferenced unchecked, so each flag in the suite's list must be one the
  // parser accepts.
  policy.rewardedResult = *services::ParseRewardedResult(GetParam().flag);
  s.SetPolicy(policy);
  int impressions = 0;
  s.mediation().onImpressionSuccessEvent.Subscribe([&](const ImpressionData&) { ++impressions; });
  std::vector<TavrinRewardedAdResult> results;
  auto& ads = TavrinAdvertisementManager::Instance();

  ASSERT_TRUE(ads.isRewardedVideoAvailable());
  ads.showRewardedVideo();
  // Set after the show call on purpose of the contract: the handler is looked up when the ad ends,
  // not when it starts.
  ads.rewardedAdResultCallback = [&](TavrinRewardedAdResult r) { results.push_back(r); };
  Frames(s, 49);  // 0.98 s: still playing
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(ads.isShowingAd());
  // 51 frames make 1.02 s, past the one-second length with a frame to spare for rounding.
  Frames(s, 2);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], policy.rewardedResult);
  EXPECT_EQ(impressions, GetParam().impression ? 1 : 0);
  // Two more seconds show that the result is not delivered again.
  Frames(s, 100);
  EXPECT_EQ(results.size(), 1u);
}

// The flag becomes the test name's suffix, so it must stay unique and made of characters
// GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Outcomes, RewardedPolicyTest,
                         testing::Values(RewardedCase{"finished", true}, RewardedCase{"skipped", true},
                                         RewardedCase{"failed", false}),
                         [](const auto& param) { return std::string(param.param.flag); });

TEST(Ads, NotReadyPolicyShowsNothing) {
  Services s;
  AdPolicy policy;
  // One parsed value turns off both kinds of ad.
  policy.interstitialReady = policy.rewardedAvailable = *services::ParseAdReadiness("not-ready");
  s.SetPolicy(policy);
  int closed = 0;
  s.mediation().onInterstitialAdClosedEvent.Subscribe([&] { ++closed; });
  auto& ads = s.ads();
  EXPECT_FALSE(ads.isInterstitialReady());
  EXPECT_FALSE(ads.isRewardedVideoAvailable());
  // An interstitial that is not ready ends silently, without a closed event, whereas the rewarded
  // request below must still report Failed.
  ads.showInterstitial();
  std::vector<TavrinRewardedAdResult> results;
  ads.showRewardedVideo();
  ads.rewardedAdResultCallback = [&](TavrinRewardedAdResult r) { results.push_back(r); };
  Frames(s, 200);
  EXPECT_EQ(closed, 0);
  // Asking anyway is answered, not left hanging.
  EXPECT_EQ(results, std::vector<TavrinRewardedAdResult>{TavrinRewardedAdResult::Failed});
}

TEST(Ads, PolicyFlagsParse) {
  EXPECT_EQ(services::ParseAdReadiness("ready"), true);
  EXPECT_EQ(services::ParseAdReadiness("not-ready"), false);
  // Matching is case-sensitive, and an unknown word gives no value rather than a default, so a
  // caller can tell a typo from "not-ready".
  EXPECT_EQ(services::ParseAdReadiness("Ready"), std::nullopt);
  EXPECT_EQ(services::ParseRewardedResult("skipped"), TavrinRewardedAdResult::Skipped);
  EXPECT_EQ(services::ParseRewardedResult(""), std::nullopt);
}

TEST(Ads, SecondQuickRequestOnlyTheLastHandlerIsCalledOnce) {
  Services s;
  auto& ads = s.ads();
  int first = 0;
  int second = 0;
  ads.showRewardedVideo();
  ads.rewardedAdResultCallback = [&](TavrinRewardedAdResult) { ++first; };
  s.Tick(0.1f);
  // The first video is only 0.1 s in. The second request replaces its handler, and the two
  // requests together produce one result, not two.
  ads.showRewardedVideo();
  ads.rewardedAdResultCallback = [&](TavrinRewardedAdResult) { ++second; };
  Frames(s, 200);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(Ads, InterstitialClosesWithImpressionAfterItsDuration) {
  Services s;
  std::vector<std::string> order;
  std::optional<ImpressionData> seen;
  s.mediation().onImpressionSuccessEvent.Subscribe([&](const ImpressionData& d) {
    order.push_back("impression");
    seen = d;
  });
  s.mediation().onInterstitialAdClosedEvent.Subscribe([&] { order.push_back("closed"); });
  s.ads().showInterstitial();
  Frames(s, 49);
  EXPECT_TRUE(order.empty());
  // 0.02f is not exact in binary, so a plain sum of fifty can miss 1.0 by a rounding step; the ad
  // must still close on this frame.
  Frames(s, 1);  // exactly 1.0 s of 20 ms frames
  // The impression comes before the close, so game code handling the close can count on it having
  // been reported.
  EXPECT_EQ(order, (std::vector<std::string>{"impression", "closed"}));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->adUnit, "interstitial");
  EXPECT_FALSE(seen->adNetwork.empty());
  EXPECT_FALSE(seen->instanceName.empty());
  EXPECT_FALSE(seen->precision.empty());
  EXPECT_TRUE(seen->revenue.has_value());
  EXPECT_FALSE(s.ads().isShowingAd());
}

TEST(Ads, ImpressionWithoutRevenue) {
  Services s;
  AdPolicy policy;
  // Revenue is optional: without it the impression is still raised, with the field left empty.
  policy.revenue.reset();
  s.SetPolicy(policy);
  std::vector<ImpressionData> seen;
  s.mediation().onImpressionSuccessEvent.Subscribe([&](const ImpressionData& d) { seen.push_back(d); });
  s.ads().showInterstitial();
  Frames(s, 60);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].revenue.has_value());
}

TEST(Ads, InitRaisesReadyAfterHalfASecondAndUnsubscribedHandlersStayQuiet) {
  Services s;
  auto& ads = s.ads();
  int kept = 0;
  int dropped = 0;
  ads.OnTavrinAdsSdkInitializedEvent.Subscribe([&] { ++kept; });
  const auto token = ads.OnTavrinAdsSdkInitializedEvent.Subscribe([&] { ++dropped; });
  ads.init("7ac93d05e");
  // 24 frames are 0.48 s, just short of the half second; the single frame further down completes
  // it.
  Frames(s, 24);
  EXPECT_EQ(kept, 0);
  EXPECT_FALSE(ads.isInitialized());
  EXPECT_TRUE(ads.OnTavrinAdsSdkInitializedEvent.Unsubscribe(token));
  Frames(s, 1);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  EXPECT_TRUE(ads.isInitialized());
  // The token was used up by the first removal, so a second one reports false.
  EXPECT_FALSE(ads.OnTavrinAdsSdkInitializedEvent.Unsubscribe(token));
}

TEST(Ads, HandlerMayUnsubscribeAnotherDuringTheRaise) {
  services::EventList<> list;
  // Declared before the first handler because that handler captures it by reference; it gets its
  // value only once the second handler is subscribed.
  services::Subscription second;
  int calls = 0;
  list.Subscribe([&] { list.Unsubscribe(second); });
  second = list.Subscribe([&] { ++calls; });
  // Handlers run in subscription order, so the first removes the second before its turn. The raise
  // must notice this and neither call it nor trip over the changed list.
  list.Raise();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(list.size(), 1u);
}

// Keeps the close so the test plays the player.
class HeldPresenter final : public services::AdPresenter {
 public:
  // Keeps done instead of calling it, so the ad stays open until the test calls close. A later
  // Present overwrites the earlier function.
  void Present(AdKind kind, std::function<void(TavrinRewardedAdResult)> done) override {
    kinds.push_back(kind);
    close = std::move(done);
  }
  std::vector<AdKind> kinds;
  std::function<void(TavrinRewardedAdResult)> close;
};

TEST(Ads, WindowPresenterClosesOnceAndLateClosesAreDropped) {
  Services s;
  HeldPresenter presenter;
  s.SetPresenter(&presenter);
  auto& ads = s.ads();
  std::vector<TavrinRewardedAdResult> results;
  ads.showRewardedVideo();
  ads.rewardedAdResultCallback = [&](TavrinRewardedAdResult r) { results.push_back(r); };
  // Ten seconds pass without a result: with a presenter set, no timer ends the ad.
  Frames(s, 500);
  EXPECT_TRUE(results.empty());  // the player has not closed it yet
  ASSERT_EQ(presenter.kinds, std::vector<AdKind>{AdKind::Rewarded});
  // A copy, so the same close can be called twice; the first result wins and the second is
  // dropped.
  auto close = presenter.close;
  close(TavrinRewardedAdResult::Skipped);
  close(TavrinRewardedAdResult::Finished);
  EXPECT_EQ(results, std::vector<TavrinRewardedAdResult>{TavrinRewardedAdResult::Skipped});

  ads.showRewardedVideo();
  auto stale = presenter.close;
  s.Reset();
  // The handler is set again after Reset so that a stale close, if let through, would show up as a
  // second result.
  ads.rewardedAdResultCallback = [&](TavrinRewardedAdResult r) { results.push_back(r); };
  stale(TavrinRewardedAdResult::Finished);
  EXPECT_EQ(results.size(), 1u);
  EXPECT_FALSE(ads.isShowingAd());
}

TEST(Ads, CloseAfterTheServicesAreGoneIsHarmless) {
  std::function<void(TavrinRewardedAdResult)> close;
  {
    Services s;
    HeldPresenter presenter;
    s.SetPresenter(&presenter);
    s.ads().showInterstitial();
    // The copy outlives both the services and the presenter. Calling it after the block must find
    // them gone rather than reach through a dangling pointer; there is nothing to assert beyond
    // surviving the call.
    close = presenter.close;
  }
  close(TavrinRewardedAdResult::Finished);
}

}  // namespace
