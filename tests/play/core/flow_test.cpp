/*
 * Checks the flow around a level: which template a level number plays, how a level starts and
 * ends, when ads, review requests and milestone events go out, and what survives a scene restart.
 * The GameFlow tests boot a whole game through GameFixture, run frames, act through the managers
 * or touch input, and then read the recorded trace. Frames have to run between an action and its
 * check wherever the game reacts later, as with scene loads, destroyed objects and ad callbacks.
 */
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <fstream>

#include "engine/haptics.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/game_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "services/ads.h"
#include "services/services.h"
#include "support/game_fixture.h"

using testing_support::GameFixture;

namespace {

// Parses the built-in JSON instead of restating it, so the tests below follow the order the game
// ships with; a parse error is reported here.
game::LevelOptions DefaultOrder() {
  game::LevelOptions o;
  EXPECT_TRUE(engine::ReadJsonInto(std::string_view(game::kDefaultLevelOptions), o));
  return o;
}

// U is the number of levels in the first list and R the length of the part that repeats after it.
// Level 13 opens the repeating part with template 4, level 21 closes it with 12, and 22 and 30 do
// the same one round later. The cases sit on both sides of each seam, where an index off by one
// would show.
TEST(TemplateSelection, DefaultOrderAroundTheListEnds) {
  const game::LevelOptions order = DefaultOrder();
  const int U = 12;
  const int R = 9;
  struct Case {
    int level;
    int templ;
  } cases[] = {{1, 1}, {2, 2}, {U, 12}, {U + 1, 4}, {U + R, 12}, {U + R + 1, 4}, {21, 12}, {22, 4}, {30, 12}, {31, 4}};
  for (const Case& c : cases) {
    auto t = game::TemplateForLevel(c.level, order);
    ASSERT_TRUE(t.has_value()) << c.level;
    EXPECT_EQ(*t, c.templ) << "level " << c.level;
  }
}

// Levels count from 1, so 3 is the last entry of this list. Level 4 lies past it with no repeating
// list set, and level 0 lies before it; both must give an empty result rather than an index
// outside the list.
TEST(TemplateSelection, NoEntryForTheLevel) {
  game::LevelOptions onlyUnique;
  onlyUnique.uniqueLevels = {1, 2, 3};
  EXPECT_EQ(game::TemplateForLevel(3, onlyUnique), 3);
  EXPECT_FALSE(game::TemplateForLevel(4, onlyUnique).has_value());
  EXPECT_FALSE(game::TemplateForLevel(0, onlyUnique).has_value());
}

TEST(GameFlow, FirstStartPlaysTheFirstTemplateWithoutReviewOrMilestone) {
  GameFixture g;
  g.Boot();
  g.Frames(5);
  EXPECT_EQ(g.runtime().templateNumber(), 1);
  EXPECT_EQ(g.runtime().level(), 1);
  EXPECT_TRUE(g.TraceLines("service", "RequestReviewFlow").empty());
  EXPECT_TRUE(g.TraceLines("service", "TrackEvent").empty());
  // The caption is found by its path in the scene, so renaming or moving one of these objects
  // breaks the test at the null check.
  auto* caption = engine::World::Current().Find("Menu/MenuCanvas/LevelText");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetComponent<engine::Text>()->text, "Level 1");
}

TEST(GameFlow, LevelThirteenPlaysTemplateFourAndSaysSoInTheTrace) {
  app::GameOptions o;
  o.level = 13;
  GameFixture g(o);
  g.Boot();
  g.Frames(2);
  EXPECT_EQ(g.runtime().templateNumber(), 4);
  auto scenes = g.TraceLines("scene");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.back().value("name", ""), "Game");
  EXPECT_EQ(scenes.back().value("template", 0), 4);
}

// The value of the remote key is itself JSON text, cut off in the middle of an array: the outer
// file parses and the inner text does not. Level 13 then has to play template 4, as in the default
// order, and the log may name the key only once.
TEST(GameFlow, MalformedRemoteLevelOrderFallsBackWithOneLine) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "remote.json";
  {
    // The inner block closes the stream, so the text is on disk before the game boots and reads
    // it.
    std::ofstream out(file);
    out << R"({"LevelOptions_V6": "{\"uniqueLevels\": [1, 2,"})";
  }
  app::GameOptions o;
  o.remoteFile = file.string();
  o.level = 13;
  GameFixture g(o);
  g.Boot();
  g.Frames(2);
  EXPECT_EQ(g.runtime().templateNumber(), 4);
  size_t lines = 0;
  for (const auto& l : g.TraceLines("log"))
    if (l.value("text", "").find("LevelOptions_V6") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1u);
}

// The first call decides the outcome and a later one changes nothing, whichever kind it is. Each
// case boots its own game, so no outcome carries over to the next.
TEST(GameFlow, CompleteAndFailOnlyOnceInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<char> calls;
    const char* result;
    size_t completed, failed;
  } cases[] = {
      {"complete then fail", {'C', 'F'}, "won", 1, 0},
      {"fail then complete", {'F', 'C'}, "failed", 0, 1},
      {"complete twice", {'C', 'C'}, "won", 1, 0},
      {"fail twice", {'F', 'F'}, "failed", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture g;
    g.Boot();
    g.Frames(2);
    auto* gm = game::GameManager::instance.Get();
    ASSERT_NE(gm, nullptr);
    // No touch has started the level here, so the playing state is set by hand before the calls.
    gm->isPlaying = true;
    for (char call : c.calls) {
      if (call == 'C') gm->CompleteLevel();
      else gm->FailLevel();
    }
    g.Frames(1);
    EXPECT_EQ(g.runtime().result(), c.result);
    EXPECT_EQ(g.TraceLines("analytics", "LevelCompleted").size(), c.completed);
    EXPECT_EQ(g.TraceLines("analytics", "LevelFailed").size(), c.failed);
    EXPECT_EQ(g.TraceLines("save").size(), c.completed);  // a failed level saves nothing
    // The completed count serves for the event, the save and the "finish" log line alike, so a
    // second CompleteLevel that repeated just one of them would fail.
    EXPECT_EQ(g.CountLog("finish"), c.completed);
    EXPECT_EQ(gm->winPanel->activeSelf(), c.completed == 1);
    EXPECT_EQ(gm->losePanel->activeSelf(), c.failed == 1);
  }
}

// Each refused case breaks one condition and keeps the others met, so a failure points at that
// condition. The timer must be strictly past its limit: 30 against 30 shows nothing, 31 does.
TEST(GameFlow, InterstitialGate) {
  struct Case {
    const char* name;
    int level;
    float timerOverLimit;  // timer - limit
    bool ready;
    bool shown;
  } cases[] = {
      {"timer equal to the limit", 3, 0.0f, true, false},
      {"timer past the limit", 3, 1.0f, true, true},
      {"level 1 under start level 2", 1, 1.0f, true, false},
      {"not ready", 3, 1.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::GameOptions o;
    o.level = c.level;
    o.ads = c.ready ? "ready" : "not-ready";
    GameFixture g(o);
    g.Boot();
    g.Frames(2);
    auto* ads = game::AdsManager::instance.Get();
    ASSERT_NE(ads, nullptr);
    EXPECT_FLOAT_EQ(ads->interstitialTimeLimit, 30.0f);
    // Set after the frames have run and right before the call, so that no frame time is added and
    // the case of equality stays exact.
    ads->interstitialTimer = ads->interstitialTimeLimit + c.timerOverLimit;
    game::GameManager::instance->ShowInterstitial();
    EXPECT_EQ(g.TraceLines("analytics", "Event").size(), c.shown ? 1u : 0u);
    EXPECT_EQ(g.TraceLines("service", "showInterstitial").size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(ads->interstitialTimer, 0.0f);
    }
  }
}

// One shown ad has to produce both events, with the same set of parameter names. Level 3 and a
// timer of 31 get past the gate, and the two seconds let the ad run through its callbacks.
TEST(GameFlow, InterstitialImpressionGivesTwoAnalyticsEventsWithSevenParameters) {
  app::GameOptions o;
  o.level = 3;
  GameFixture g(o);
  g.Boot();
  g.Frames(2);
  game::AdsManager::instance->interstitialTimer = 31.0f;
  game::GameManager::instance->ShowInterstitial();
  g.Seconds(2.0f);
  auto events = g.TraceLines("service", "LogEvent");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["name"], "ad_impression");
  EXPECT_EQ(events[1]["name"], "custom_ad_impression");
  const std::vector<std::string> names{"ad_platform", "ad_source", "ad_unit_name", "ad_format", "value", "currency", "precision"};
  for (const auto& e : events) {
    std::vector<std::string> got;
    for (auto it = e["params"].begin(); it != e["params"].end(); ++it) got.push_back(it.key());
    // nlohmann::json sorts keys; order is checked on the raw recorder in the services tests.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
    EXPECT_TRUE(e["params"]["value"].is_number_float());
    EXPECT_EQ(e["params"]["ad_platform"], "ironSource");
    EXPECT_EQ(e["params"]["currency"], "USD");
  }
  // The close resets the pacing timer.
  EXPECT_LT(game::AdsManager::instance->interstitialTimer, 2.0f);
}

// A second controller that stayed alive would report the impression as well, giving four events
// instead of two. The object must be gone after one frame, and the ad then shows that the first
// controller still works.
TEST(GameFlow, SecondAnalyticsControllerIsDestroyed) {
  GameFixture g;
  g.Boot();
  g.Frames(2);
  engine::World& w = engine::World::Current();
  auto* extra = w.CreateObject("ExtraFirebase");
  extra->AddComponent<game::ControllerFirebase>();
  g.Frames(1);
  EXPECT_EQ(w.Find("ExtraFirebase"), nullptr);
  game::AdsManager::instance->interstitialTimer = 31.0f;
  // The fixture boots at level 1, where the gate refuses interstitials, so the stored level is
  // raised first.
  engine::PlayerPrefs::SetInt("SceneSaved", 3);
  game::GameManager::instance->ShowInterstitial();
  g.Seconds(2.0f);
  EXPECT_EQ(g.TraceLines("service", "LogEvent").size(), 2u);
}

// Two events are expected because the boot sends one and the restart sends the other. Level 11 has
// no token and must send none either time.
TEST(GameFlow, MilestonesAreSentAgainOnRestart) {
  struct Case {
    int level;
    const char* token;
  } cases[] = {{10, "k7tq2m"}, {20, "p3vz9a"}, {50, "b9fc3l"}, {11, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    app::GameOptions o;
    o.level = c.level;
    GameFixture g(o);
    g.Boot();
    g.Frames(2);
    game::SceneManagement* sm = engine::World::Current().FindObjectOfType<game::SceneManagement>();
    ASSERT_NE(sm, nullptr);
    sm->RestartScene();
    g.Frames(2);
    auto tracked = g.TraceLines("service", "TrackEvent");
    if (!c.token) {
      EXPECT_TRUE(tracked.empty());
      continue;
    }
    ASSERT_EQ(tracked.size(), 2u);
    for (const auto& t : tracked) EXPECT_EQ(t["token"], c.token);
    EXPECT_EQ(g.runtime().level(), c.level);
  }
}

// The levels on either side of 2 are there to catch a condition such as "2 or later"; both the
// request and the launch must appear exactly once at level 2.
TEST(GameFlow, ReviewIsAskedOnlyAtLevelTwo) {
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    app::GameOptions o;
    o.level = level;
    GameFixture g(o);
    g.Boot();
    g.Frames(3);
    EXPECT_EQ(g.TraceLines("service", "RequestReviewFlow").size(), level == 2 ? 1u : 0u);
    EXPECT_EQ(g.TraceLines("service", "LaunchReviewFlow").size(), level == 2 ? 1u : 0u);
  }
}

// Both calls come before any frame runs, so the second must build on the level stored by the
// first: 1 becomes 2, then 3. If the level were advanced only when the scene loads, one step could
// be lost.
TEST(GameFlow, TwoLoadNextSceneCallsInOneFrameAddTwo) {
  GameFixture g;
  g.Boot();
  g.Frames(2);
  auto* sm = engine::World::Current().FindObjectOfType<game::SceneManagement>();
  sm->LoadNextScene();
  sm->LoadNextScene();
  g.Frames(2);
  EXPECT_EQ(g.runtime().level(), 3);
  EXPECT_EQ(g.runtime().templateNumber(), 3);
}

TEST(GameFlow, TheLargestStoredLevelStaysTheLargestOnNextScene) {
  GameFixture g;
  g.Boot();
  g.Frames(2);
  // One below the largest 32-bit value: the first call reaches 2147483647, and the second must
  // stay there, since one more would overflow.
  engine::PlayerPrefs::SetInt("SceneSaved", std::numeric_limits<int32_t>::max() - 1);
  auto* sm = engine::World::Current().FindObjectOfType<game::SceneManagement>();
  sm->LoadNextScene();
  sm->LoadNextScene();
  g.Frames(2);
  EXPECT_EQ(g.runtime().level(), std::numeric_limits<int32_t>::max());
  EXPECT_GT(g.runtime().templateNumber(), 0) << "the largest level still plays a template";
}

// Vibration is on after the boot. Turning it off must leave the haptic trace empty, and turning it
// on adds one Success. The last switch off is followed by a restart, and finding vibration on
// again shows that the choice was not kept.
TEST(GameFlow, HapticsToggleIsNotSavedAndOnlyTurningOnPlaysSuccess) {
  GameFixture g;
  g.Boot();
  g.Frames(2);
  auto* vib = game::VibrationSettings::instance.Get();
  ASSERT_NE(vib, nullptr);
  vib->ChangeSettings();  // off
  EXPECT_FALSE(game::SaveManager::instance->isVibration);
  EXPECT_FALSE(engine::Haptics::HapticsActive());
  EXPECT_TRUE(g.TraceLines("haptic").empty());
  vib->ChangeSettings();  // on
  auto played = g.TraceLines("haptic");
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0]["kind"], "Success");
  vib->ChangeSettings();  // off again, never saved
  engine::World::Current().FindObjectOfType<game::SceneManagement>()->RestartScene();
  g.Frames(2);
  EXPECT_TRUE(game::SaveManager::instance->isVibration);
  EXPECT_TRUE(engine::Haptics::HapticsActive());
}

// Both requests are made before a frame runs, so the second replaces the first handler while the
// ad is still pending. The timer starts at 12 and would pass 14 in two seconds; a value below 2
// means it was reset on the way.
TEST(GameFlow, RewardedTwoQuickRequestsOnlyTheLastHandlerRuns) {
  GameFixture g;
  g.Boot();
  g.Frames(2);
  engine::World& w = engine::World::Current();
  // The components only serve as the owners that RequestRewarded takes; separate objects make the
  // two requests come from different places.
  auto* a = w.CreateObject("A")->AddComponent<game::FB_Initialize>();
  auto* b = w.CreateObject("B")->AddComponent<game::FB_Initialize>();
  int first = 0;
  int second = 0;
  game::AdsManager::instance->interstitialTimer = 12.0f;
  game::RequestRewarded(*a, [&] { ++first; });
  game::RequestRewarded(*b, [&] { ++second; });
  g.Seconds(2.0f);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_LT(game::AdsManager::instance->interstitialTimer, 2.0f);
}

// The timer keeps counting through all the frames, which brings it past 2; a reset when the ad
// closes would leave it lower.
TEST(GameFlow, RewardedSkippedGrantsNothingAndKeepsTheTimer) {
  app::GameOptions o;
  o.rewarded = "skipped";
  GameFixture g(o);
  g.Boot();
  g.Frames(2);
  auto* owner = engine::World::Current().CreateObject("A")->AddComponent<game::FB_Initialize>();
  int granted = 0;
  game::RequestRewarded(*owner, [&] { ++granted; });
  g.Seconds(2.0f);
  EXPECT_EQ(granted, 0);
  EXPECT_GT(game::AdsManager::instance->interstitialTimer, 2.0f);
}

TEST(GameFlow, LevelStartOnlyFromABeganTouchLowDownAndNotOverAControl) {
  GameFixture g;
  g.Boot();
  g.Frames(2);
  engine::World& w = engine::World::Current();
  // A control in the lower part of the screen, like an upgrade button.
  auto* canvas = w.Find("Menu/MenuCanvas");
  ASSERT_NE(canvas, nullptr);
  auto* button = w.CreateObject("TestButton", canvas);
  auto* rect = button->AddComponent<engine::RectTransform>();
  // Anchored to the middle of the bottom edge and raised by 300, which puts it under the tap at
  // (540, 300) and clear of the one at y 900.
  rect->anchorMin = rect->anchorMax = {0.5f, 0.0f};
  rect->anchoredPosition = {0.0f, 300.0f};
  rect->sizeDelta = {400.0f, 200.0f};
  button->AddComponent<engine::Image>();
  button->AddComponent<engine::Button>();
  g.Frames(1);
  // Press and release each get a frame of their own, so the game sees the touch begin and end
  // instead of both at once.
  auto tap = [&](float x, float y) {
    g.input().Down({x, y});
    g.Frames(1);
    g.input().Up({x, y});
    g.Frames(1);
  };
  tap(540.0f, 1700.0f);  // top fifth
  EXPECT_FALSE(game::IsPlaying());
  tap(540.0f, 300.0f);  // on the control
  EXPECT_FALSE(game::IsPlaying());
  tap(540.0f, 900.0f);
  EXPECT_TRUE(game::IsPlaying());
  // The level already runs, so this tap must not start it again; the single LevelStarted line
  // below proves it.
  tap(540.0f, 900.0f);
  auto started = g.TraceLines("analytics", "LevelStarted");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["level"], 1);
}

// The whole trace is compared as text, so a wall-clock time or an unseeded random value in any
// line would break it. Both runs share one process, which also catches state left over from the
// first game.
TEST(GameFlow, SameSeedAndInputGiveTheSameTrace) {
  auto run = [] {
    app::GameOptions o;
    o.seed = 7;
    GameFixture g(o);
    g.Boot();
    g.Frames(30);
    g.input().Down({540.0f, 600.0f});
    g.Frames(30);
    std::string all;
    for (const auto& l : g.TraceLines()) all += l.dump() + "\n";
    return all;
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
