// The progress bar of the run, with the game's own scene and level 1 played by the autopilot: empty
// at the start, filling as the leader runs, full at the finish line.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/autopilot.h"
#include "engine/ui.h"
#include "game/core/level_progress.h"
#include "game/runner/stacking_manager.h"
#include "support/game_fixture.h"

namespace {

TEST(LevelProgressBar, FillsFromTheStartToTheFinishLine) {
  app::GameOptions options;
  options.level = 1;
  testing_support::GameFixture g(options);
  g.Boot();
  g.runtime().AddInputSource(std::make_shared<app::Autopilot>());
  g.Frames(5);
  engine::GameObject* bar = g.runtime().world().Find("Menu/MenuCanvas/ProgressBar");
  ASSERT_NE(bar, nullptr);
  engine::Image* fill = bar->GetComponent<game::LevelProgressBar>()->fill.Get();
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->fillAmount, 0.0f);
  float last = 0.0f;
  bool rose = false;
  for (int i = 0; i < 60 * 30 && !(game::StackingManager::instance && game::StackingManager::instance->isEnded); ++i) {
    g.Frames(1);
    EXPECT_GE(fill->fillAmount, last);
    rose = rose || fill->fillAmount > last;
    last = fill->fillAmount;
  }
  ASSERT_TRUE(game::StackingManager::instance->isEnded) << "the run reached the tower";
  EXPECT_TRUE(rose);
  EXPECT_GT(fill->fillAmount, 0.97f);
}

}  // namespace
