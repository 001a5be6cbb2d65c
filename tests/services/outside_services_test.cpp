#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "services/services.h"
#include "support/temp_dir.h"

namespace {

using services::DependencyStatus;
using services::ReviewErrorCode;
using services::ReviewInfo;
using services::Services;

TEST(Analytics, DependencyHandlerRunsAtTheNextTickWithTheStatus) {
  for (DependencyStatus status : {DependencyStatus::Available, DependencyStatus::UnavailableMissing}) {
    Services s;
    s.analytics().SetDependencyStatus(status);
    std::vector<DependencyStatus> seen;
    auto task = services::AnalyticsService::Instance().CheckAndFixDependenciesAsync();
    task.ContinueWithOnMainThread([&](DependencyStatus got) { seen.push_back(got); });
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(task.IsCompleted());
    // A tick of zero length is enough, so delivery depends on the tick and not on time passing.
    s.Tick(0.0f);
    EXPECT_EQ(seen, std::vector<DependencyStatus>{status});
    EXPECT_TRUE(task.IsCompleted());
    s.Tick(1.0f);
    EXPECT_EQ(seen.size(), 1u);
  }
  EXPECT_EQ(services::DependencyStatusName(DependencyStatus::UnavailableMissing), "UnavailableMissing");
}

TEST(Social, InitCompletesAtTheNextTickAsConfigured) {
  for (bool succeeds : {true, false}) {
    Services s;
    s.social().SetInitSucceeds(succeeds);
    auto& sdk = services::SocialSdk::Instance();
    int calls = 0;
    // The handler runs whether or not the start succeeds, so callers must ask IsInitialized()
    // inside it.
    sdk.Init([&] { ++calls; });
    EXPECT_FALSE(sdk.IsInitialized());
    s.Tick(0.02f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sdk.IsInitialized(), succeeds);
  }
}

TEST(Review, RequestThenLaunch) {
  for (ReviewErrorCode error : {ReviewErrorCode::NoError, ReviewErrorCode::PlayStoreNotFound}) {
    Services s;
    s.review().SetRequestError(error);
    // Optional, so a handler that was not called differs from one that received NoError.
    std::optional<ReviewErrorCode> got;
    std::optional<ReviewInfo> info;
    services::ReviewManager::Instance().RequestReviewFlow([&](ReviewErrorCode e, std::optional<ReviewInfo> i) {
      got = e;
      info = i;
    });
    s.Tick(0.02f);
    ASSERT_EQ(got, error);
    // The info comes only with NoError, and it is the ticket that LaunchReviewFlow accepts.
    EXPECT_EQ(info.has_value(), error == ReviewErrorCode::NoError);
    if (info) {
      EXPECT_TRUE(s.review().LaunchReviewFlow(*info));
    }
  }
  Services s;
  EXPECT_FALSE(s.review().LaunchReviewFlow(ReviewInfo{42}));  // never handed out
}

TEST(Attribution, DefaultMilestoneTable) {
  const services::AttributionSettings settings;
  const std::vector<std::pair<int, std::optional<std::string>>> cases = {
      {10, "k7tq2m"}, {20, "p3vz9a"}, {30, "u8hd4r"}, {40, "w2ny6e"}, {50, "b9fc3l"},
      {1, std::nullopt}, {11, std::nullopt}, {60, std::nullopt}};
  // The level must match exactly: 11 does not fall back to 10, and 60 lies past the last entry.
  for (const auto& [level, token] : cases) EXPECT_EQ(settings.TokenForLevel(level), token) << level;
}

TEST(Attribution, SettingsFileReplacesTheTableOrLeavesItOnAFault) {
  Services s;
  std::vector<std::string> lines;
  s.SetLog([&](std::string_view line) { lines.emplace_back(line); });
  const testing_support::TempDir temp;  // its own folder: another tree may run this test at once
  const std::filesystem::path& dir = temp.path();
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // loaded.
  std::ofstream(dir / "attribution_good.json") << R"({"milestoneTokens":{"5":"aaaaaa","10":"bbbbbb"}})";
  std::ofstream(dir / "attribution_bad.json") << R"({"milestoneTokens":{"ten":"cccccc"}})";

  ASSERT_TRUE(s.attribution().LoadSettingsFile(dir / "attribution_good.json"));
  EXPECT_EQ(s.attribution().settings().TokenForLevel(5), "aaaaaa");
  // The file replaces the whole table rather than merging into it, so the default entry for 20 is
  // gone.
  EXPECT_EQ(s.attribution().settings().TokenForLevel(20), std::nullopt);

  EXPECT_FALSE(s.attribution().LoadSettingsFile(dir / "attribution_bad.json"));
  EXPECT_FALSE(s.attribution().LoadSettingsFile(dir / "attribution_missing.json"));
  // One line for each of the two failed loads and none for the good one.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("attribution_bad.json"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"ten\""), std::string::npos) << lines[0];
  // Both failures leave the last good table in force, not the defaults.
  EXPECT_EQ(s.attribution().settings().TokenForLevel(10), "bbbbbb");
}

TEST(ServicesReset, DropsPendingWorkAndSubscriptions) {
  Services s;
  int ready = 0;
  int impressions = 0;
  s.ads().OnTavrinAdsSdkInitializedEvent.Subscribe([&] { ++ready; });
  s.mediation().onImpressionSuccessEvent.Subscribe([&](const services::ImpressionData&) { ++impressions; });
  s.ads().init("7ac93d05e");
  // Requested while the default policy still says ready, so an ad is really pending when the reset
  // comes.
  s.ads().showInterstitial();
  services::AdPolicy policy;
  policy.interstitialReady = false;
  s.SetPolicy(policy);
  s.Reset();
  // Reset also restores the default policy, undoing the change made just above.
  EXPECT_TRUE(s.policy().interstitialReady);
  // Two seconds, well past the half second for start-up and the one second for an ad, so surviving
  // work would have fired.
  for (int i = 0; i < 100; ++i) s.Tick(0.02f);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(impressions, 0);
  EXPECT_EQ(s.mediation().onImpressionSuccessEvent.size(), 0u);
}

}  // namespace
