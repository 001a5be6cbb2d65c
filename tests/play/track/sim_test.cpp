#include <gtest/gtest.h>

#include <filesystem>

#include "game/core/game_manager.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/physics.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/color_blind.h"
#include "game/track/remind_manager.h"
#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;

// The game's data with level 1 replaced by a short test track: a plus gate, then a minus gate.
TEST(TrackSim, PlusThenMinusGateLeaveTheStackTheirAmountsSay) {
  testing_support::TempDir data;
  fs::copy(STACKMEN_DATA_DIR, data.path(), fs::copy_options::recursive);
  fs::copy_file(fs::path(STACKMEN_TEST_DIR) / "game/track/fixtures/GateLevel.json", data.path() / "LevelData/Level1.json",
                fs::copy_options::overwrite_existing);
  app::GameOptions options;
  options.dataDir = data.path();
  options.level = 1;
  testing_support::GameFixture g(options);
  g.Boot();
  g.Frames(10);
  auto* sm = game::StackingManager::instance.Get();
  ASSERT_NE(sm, nullptr);
  const int start = static_cast<int>(sm->myStackList.size());
  EXPECT_EQ(sm->stackmanCount, start);

  g.input().Down({540.0f, 600.0f});
  g.Frames(1);
  g.input().Up({540.0f, 600.0f});
  g.Seconds(7.0f);
  ASSERT_TRUE(game::IsPlaying());
  // MyNumber 4 adds four figures, MyNumber 3 takes three; the labels said +12 and -9.
  EXPECT_EQ(g.runtime().stackSize(), start + 4 - 3);
  EXPECT_EQ(g.runtime().stackmanCount(), start + 4 - 3);
  // The scene's widget told the last change.
  auto* remind = game::RemindManager::instance.Get();
  ASSERT_NE(remind, nullptr);
  EXPECT_EQ(remind->addedAmountText->text, "-3");
}

// The start screen's switch stores the colour help as its own preference and says so on its label.
TEST(TrackSim, StartScreenSwitchStoresTheColourHelp) {
  testing_support::GameFixture g;
  g.Boot();
  g.Frames(5);
  engine::GameObject* button = engine::World::Current().Find("Menu/MenuCanvas/StartScreen/Settings/ColorBlindButton");
  ASSERT_NE(button, nullptr);
  auto* label = button->transform().Find("Label")->gameObject().GetComponent<engine::Text>();
  EXPECT_EQ(label->text, "Colour help: off");
  EXPECT_FALSE(game::ColorBlindHelpOn());
  const engine::Vec2 at = button->GetComponent<engine::RectTransform>()->screenRect().center();
  g.input().Down(at);
  g.Frames(1);
  g.input().Up(at);
  g.Frames(2);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(game::kColorBlindHelpKey, 0), 1);
  EXPECT_EQ(label->text, "Colour help: on");
  // A tap on the switch is not the tap that starts the run.
  EXPECT_FALSE(game::IsPlaying());
}

}  // namespace

namespace {

// A run lost after a colour group's event area names that area in analytics when the player
// retries from the lose screen.
TEST(TrackSim, ALostRunReportsTheColourGroupItLastEntered) {
  app::GameOptions options;
  options.level = 4;
  testing_support::GameFixture g(options);
  g.Boot();
  g.Frames(10);
  engine::World& world = engine::World::Current();
  std::vector<engine::GameObject*> areas = world.FindGameObjectsWithTag("EventArea");
  ASSERT_FALSE(areas.empty());
  auto* leader = game::StackingManager::instance->Leader()->GetComponent<game::PlacementBehaviour>();
  leader->OnTriggerEnter(*areas.front()->GetComponent<engine::Collider>());
  game::GameManager::instance->isPlaying = true;
  game::GameManager::instance->FailLevel();
  g.Frames(2);
  engine::GameObject* retry = world.Find("Menu/MenuCanvas/LoseUI/RetryButton");
  ASSERT_NE(retry, nullptr);
  retry->GetComponent<engine::Button>()->Click();
  g.Frames(2);
  const auto events = g.TraceLines("analytics", "Event");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["name"], "ColorGroup2_fail");
  EXPECT_EQ(events.back()["level"], 4);
}

}  // namespace
