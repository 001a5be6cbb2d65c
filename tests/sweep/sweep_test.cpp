// The wide table, run from the Release build: every playable level at seeds 1 to 20 reaches the
// win screen with money banked (or, in the city levels, paid into the city).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/level_play.h"

namespace {

class LevelSweep : public testing::TestWithParam<int> {};

TEST_P(LevelSweep, AutopilotWinsAtEverySeed) {
  const int level = GetParam();
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const testing_support::LevelOutcome o = testing_support::PlayLevel(level, seed, false);
    EXPECT_EQ(o.result, "won") << "level " << level << " seed " << seed;
    if (testing_support::EndsInCity(level))
      EXPECT_GE(o.cityPaid, 15) << "level " << level << " seed " << seed;  // area one and its environment
    else
      EXPECT_GT(o.money, 0) << "level " << level << " seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelSweep, testing::ValuesIn(testing_support::kPlayableLevels),
                         [](const testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

}  // namespace
