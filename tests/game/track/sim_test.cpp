#include <gtest/gtest.h>

#include <filesystem>

#include "game/core/game_manager.h"
#include "game/runner/stacking_manager.h"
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
}

}  // namespace
