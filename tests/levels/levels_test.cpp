// The playable levels under the sanitizers: the autopilot reaches the win screen with money
// banked (or, in the city levels, paid into the city), and a contrary player can lose.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "support/level_play.h"

namespace {

using testing_support::LevelOutcome;
using testing_support::PlayLevel;

LevelOutcome Play(int level, uint64_t seed, bool contrary) { return PlayLevel(level, seed, contrary); }

// Under the sanitizers every playable level is won once; the wide table of seeds runs in the
// Release build (tests/sweep), where it costs a small fraction of this.
class LevelWin : public testing::TestWithParam<std::tuple<int, uint64_t>> {};

TEST_P(LevelWin, AutopilotWinsAndBanksMoney) {
  const auto [level, seed] = GetParam();
  const LevelOutcome o = Play(level, seed, false);
  EXPECT_EQ(o.result, "won") << "level " << level << " seed " << seed;
  if (testing_support::EndsInCity(level))
    EXPECT_GE(o.cityPaid, 15) << "level " << level << " seed " << seed;  // area one and its environment
  else
    EXPECT_GT(o.money, 0) << "level " << level << " seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelWin,
                         testing::Combine(testing::ValuesIn(testing_support::kPlayableLevels),
                                          testing::Values(uint64_t{1})),
                         [](const testing::TestParamInfo<std::tuple<int, uint64_t>>& p) {
                           return "Level" + std::to_string(std::get<0>(p.param)) + "Seed" +
                                  std::to_string(std::get<1>(p.param));
                         });

TEST(LevelLose, ContraryPlayerRunsOutOfFiguresOnLevelsOneTwoAndFive) {
  for (int level : {1, 2, 5}) {
    const LevelOutcome o = Play(level, 1, true);
    EXPECT_EQ(o.result, "failed") << "level " << level;
    EXPECT_EQ(o.money, 0) << "level " << level;
  }
}

// The minus gates of the city levels grow along the run: a player who takes them never merges.
TEST(LevelLose, ContraryPlayerNeverReachesTheCityOnLevelsSixAndTen) {
  for (int level : testing_support::kCityLevels) {
    const LevelOutcome o = Play(level, 1, true);
    EXPECT_EQ(o.result, "failed") << "level " << level;
    EXPECT_EQ(o.cityPaid, 0) << "level " << level;
  }
}

// Level 12 punishes a careless player: its obstacles and minus gates take the whole stack.
TEST(LevelLose, ContraryPlayerLosesLevelTwelve) {
  for (uint64_t seed : {uint64_t{1}, uint64_t{2}}) {
    const LevelOutcome o = Play(12, seed, true);
    EXPECT_EQ(o.result, "failed") << "seed " << seed;
    EXPECT_EQ(o.money, 0) << "seed " << seed;
  }
}

// Killing rows and minus gates (8), the wrong turret lane and a weak fight (9), the worse doors
// until a colour-area zone cannot be filled (7, 11): each takes a careless player's run.
TEST(LevelLose, ContraryPlayerLosesLevelsSevenToEleven) {
  for (int level : {7, 8, 9, 11}) {
    const LevelOutcome o = Play(level, 1, true);
    EXPECT_EQ(o.result, "failed") << "level " << level;
    EXPECT_EQ(o.money, 0) << "level " << level;
  }
}

TEST(LevelLose, ContraryPlayerTakesTheWorseDoorsUntilTheCrowdIsGoneOnLevelThree) {
  const LevelOutcome o = Play(3, 1, true);
  EXPECT_EQ(o.result, "failed");
  EXPECT_EQ(o.money, 0);
}

}  // namespace
