// Levels 1 to 5 and 12 played in-process by the autopilot: every seed must reach the win screen
// with money banked, and a contrary player must be able to lose.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "app/src/autopilot.h"
#include "app/src/runtime.h"

namespace {

struct Outcome {
  std::string result;
  int money = 0;
};

// 30 frames a game second keeps a full run cheap under the sanitizers.
Outcome Play(int level, uint64_t seed, bool contrary) {
  const std::filesystem::path save =
      std::filesystem::temp_directory_path() /
      ("stackmen_levels_" + std::to_string(level) + "_" + std::to_string(seed) + (contrary ? "_c" : ""));
  std::filesystem::remove_all(save);
  app::GameOptions options;
  options.dataDir = STACKMEN_DATA_DIR;
  options.saveDir = save;
  options.level = level;
  options.seed = seed;
  app::GameRuntime runtime;
  std::string error;
  if (!runtime.Boot(options, &error)) return {"boot failed: " + error, 0};
  app::Autopilot::Options pilot;
  pilot.contrary = contrary;
  runtime.AddInputSource(std::make_shared<app::Autopilot>(pilot));
  constexpr float kFrame = 1.0f / 30.0f;
  for (int frame = 0; frame < 30 * 90 && runtime.result() == "none"; ++frame) runtime.Frame(kFrame);
  Outcome out{runtime.result(), runtime.money()};
  std::filesystem::remove_all(save);
  return out;
}

// A level and the first of five seeds: four tests a level cover seeds 1..20 and ctest -j spreads them.
class LevelWin : public testing::TestWithParam<std::tuple<int, uint64_t>> {};

TEST_P(LevelWin, AutopilotWinsAndBanksMoneyAtEverySeed) {
  const auto [level, first] = GetParam();
  for (uint64_t seed = first; seed < first + 5; ++seed) {
    const Outcome o = Play(level, seed, false);
    EXPECT_EQ(o.result, "won") << "level " << level << " seed " << seed;
    EXPECT_GT(o.money, 0) << "level " << level << " seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Chain, LevelWin,
                         testing::Combine(testing::Values(1, 2, 4), testing::Values(uint64_t{1}, 6, 11, 16)));
// The later levels run seeds 1..10 here, to keep the sanitizer run short; 1..20 pass as well.
INSTANTIATE_TEST_SUITE_P(Later, LevelWin, testing::Combine(testing::Values(3, 5, 12), testing::Values(uint64_t{1}, 6)));

TEST(LevelLose, ContraryPlayerRunsOutOfFiguresOnLevelsOneTwoAndFive) {
  for (int level : {1, 2, 5}) {
    const Outcome o = Play(level, 1, true);
    EXPECT_EQ(o.result, "failed") << "level " << level;
    EXPECT_EQ(o.money, 0) << "level " << level;
  }
}

// Level 12 punishes a careless player: its obstacles and minus gates take the whole stack.
TEST(LevelLose, ContraryPlayerLosesLevelTwelve) {
  for (uint64_t seed : {uint64_t{1}, uint64_t{2}}) {
    const Outcome o = Play(12, seed, true);
    EXPECT_EQ(o.result, "failed") << "seed " << seed;
    EXPECT_EQ(o.money, 0) << "seed " << seed;
  }
}

TEST(LevelLose, ContraryPlayerTakesTheWorseDoorsUntilTheCrowdIsGoneOnLevelThree) {
  const Outcome o = Play(3, 1, true);
  EXPECT_EQ(o.result, "failed");
  EXPECT_EQ(o.money, 0);
}

}  // namespace
