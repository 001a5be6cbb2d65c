// The wide table, run from the Release build: every playable level at seeds 1 to 20 reaches the
// win screen with money banked.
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
    EXPECT_GT(o.money, 0) << "level " << level << " seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelSweep, testing::ValuesIn(testing_support::kPlayableLevels),
                         [](const testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

}  // namespace
