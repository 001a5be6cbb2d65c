// The multiplier bar of the crowd levels from level 13 on, in the real level data: the sweep, the
// offer that follows the zone under the pointer, the video that banks it and the no-thanks path.
#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/save_manager.h"
#include "game/economy/incremental.h"
#include "game/economy/lucky_wheel.h"
#include "game/levelend/level_end_blocks.h"
#include "support/game_fixture.h"

using engine::GameObject;
using game::LuckyWheelManager;
using testing_support::GameFixture;

namespace {

constexpr int32_t kPaid = 20;

// Level 13 playing the crowd template, its bar opened as the end of the fall opens it.
struct BarGame {
  testing_support::TempDir dir;
  std::unique_ptr<GameFixture> g;

  explicit BarGame(const char* rewarded = "finished") {
    const auto file = dir.path() / "remote.json";
    std::ofstream(file) << R"({"LevelOptions_V6": "{\"uniqueLevels\":[1,2,3,4,5,6,7,8,9,10,11,12],\"recurringLevels\":[3]}"})";
    app::GameOptions o;
    o.remoteFile = file.string();
    o.level = 13;
    o.rewarded = rewarded;
    g = std::make_unique<GameFixture>(o);
    g->Boot();
    g->Seconds(0.5f);
    game::LevelEndBlockManager::instance->paidMoney = kPaid;
    game::LevelEndIncrementalButtonManager::instance->ShowLuckyWheel();
    g->Frames(1);
  }
  LuckyWheelManager& bar() { return *LuckyWheelManager::instance.Get(); }
  std::string Shown() { return bar().MoneyText->text; }
  float PointerX() { return bar().GetComponent<engine::RectTransform>()->anchoredPosition.x; }
  // The My_X of the zone whose drawn rectangle holds the pointer's centre, 0 between zones.
  int32_t ZoneUnderPointer() {
    const engine::Vec2 p = bar().GetComponent<engine::RectTransform>()->screenRect().center();
    for (game::LwMultiplier* z : engine::World::Current().FindObjectsOfType<game::LwMultiplier>())
      if (z->GetComponent<engine::RectTransform>()->screenRect().Contains(p)) return z->My_X;
    return 0;
  }
  void Press(const char* operation) {
    for (engine::Button* b : engine::World::Current().FindObjectsOfType<engine::Button>())
      for (const std::string& entry : b->onClick)
        if (entry.ends_with(operation)) return b->Click();
    FAIL() << "no button for " << operation;
  }
  int Money() { return game::SaveManager::instance->money; }
};

TEST(MultiplierBar, PointerSweepsToThreeSixtyThenBetweenThePlusAndMinusEnds) {
  BarGame b;
  ASSERT_NE(LuckyWheelManager::instance.Get(), nullptr);
  b.g->Seconds(1.0f);
  EXPECT_NEAR(b.PointerX(), 360.0f, 15.0f);
  b.g->Seconds(1.0f);
  EXPECT_NEAR(b.PointerX(), -360.0f, 15.0f);
  b.g->Seconds(0.5f);
  EXPECT_NEAR(b.PointerX(), 0.0f, 15.0f);
  b.g->Seconds(0.5f);
  EXPECT_NEAR(b.PointerX(), 360.0f, 15.0f);
}

TEST(MultiplierBar, OfferIsTheLevelsMoneyTimesTheZoneUnderThePointer) {
  BarGame b;
  int checked = 0;
  for (int i = 0; i < 150; ++i) {
    b.g->Frames(1);
    const int32_t x = b.ZoneUnderPointer();
    // The triggers see the pointer where the last physics step saw it, a frame or two behind the
    // sweep (12 units a frame): near a border between zones the offer is still the last zone's.
    const float px = std::abs(b.PointerX());
    const bool nearBorder = std::abs(px - 80.0f) < 30.0f || std::abs(px - 240.0f) < 30.0f || px > 340.0f;
    if (x == 0 || nearBorder) continue;
    EXPECT_EQ(b.bar().currentX, x) << "frame " << i;
    EXPECT_EQ(b.Shown(), std::to_string(kPaid * x) + "$") << "frame " << i;
    ++checked;
  }
  EXPECT_GT(checked, 60);
}

TEST(MultiplierBar, FinishedVideoBanksExactlyWhatWasShownAndGoesOn) {
  BarGame b;
  b.g->Seconds(0.7f);
  const std::string shown = b.Shown();
  const int offer = b.bar().multipliedMoney;
  const int before = b.Money();
  b.Press("LuckyWheelRequestRewarded");
  b.g->Seconds(0.5f);
  EXPECT_EQ(b.Shown(), shown) << "the pointer holds still while the video plays";
  b.g->Seconds(1.0f);
  EXPECT_EQ(b.g->runtime().level(), 14);
  EXPECT_EQ(b.Money(), before + offer);
  EXPECT_EQ(shown, std::to_string(offer) + "$");
  const auto events = b.g->TraceLines("analytics", "Event");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["name"], "lucky_wheel_claimed");
  EXPECT_EQ(events.back()["params"]["rw_earned_money"], offer);
}

TEST(MultiplierBar, SkippedOrFailedVideoPaysNothingAndTheBarSweepsOn) {
  for (const char* rewarded : {"skipped", "failed"}) {
    BarGame b(rewarded);
    const int before = b.Money();
    b.Press("LuckyWheelRequestRewarded");
    b.g->Seconds(1.5f);
    const float x = b.PointerX();
    b.g->Seconds(0.3f);
    EXPECT_NE(b.PointerX(), x) << rewarded;
    EXPECT_EQ(b.Money(), before) << rewarded;
    EXPECT_EQ(b.g->runtime().level(), 13) << rewarded;
    EXPECT_TRUE(b.g->TraceLines("analytics", "Event").empty()) << rewarded;
  }
}

TEST(MultiplierBar, NoThanksRunsTheInterstitialGateThenGoesOnLaterWithNothingAdded) {
  BarGame b;
  game::AdsManager::instance->interstitialTimer = 100.0f;  // the pacing allows one
  const int before = b.Money();
  b.Press("NoThanksPressed");
  b.Press("NoThanksPressed");  // a second press does not skip a level
  EXPECT_EQ(b.g->TraceLines("analytics", "Event").back()["name"], "interstitial_showed");
  b.g->Seconds(0.25f);
  EXPECT_EQ(b.g->runtime().level(), 13);
  b.g->Seconds(0.2f);
  EXPECT_EQ(b.g->runtime().level(), 14);
  b.g->Seconds(1.0f);
  EXPECT_EQ(b.g->runtime().level(), 14);
  EXPECT_EQ(b.Money(), before);
}

}  // namespace
