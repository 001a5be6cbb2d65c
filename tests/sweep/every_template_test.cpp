// Every level template plays from its start screen to a result: a template that never ends fails.
#include <gtest/gtest.h>

#include <string>

#include "support/level_play.h"

namespace {

class EveryTemplate : public testing::TestWithParam<int> {};

TEST_P(EveryTemplate, PlaysToAResult) {
  const int level = GetParam();
  for (const bool contrary : {false, true}) {
    const testing_support::LevelOutcome o = testing_support::PlayLevel(level, 1, contrary);
    EXPECT_TRUE(o.result == "won" || o.result == "failed")
        << "template " << level << (contrary ? " (contrary player)" : "") << " ended with " << o.result;
  }
}

INSTANTIATE_TEST_SUITE_P(Templates, EveryTemplate, testing::Range(1, 13),
                         [](const testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

}  // namespace
