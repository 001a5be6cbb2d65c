// Every level template plays from its start screen to a result: a template that never ends fails
// here, except the ones listed as still being built.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "support/level_play.h"

namespace {

class EveryTemplate : public testing::TestWithParam<int> {};

TEST_P(EveryTemplate, PlaysToAResult) {
  const int level = GetParam();
  const bool open = std::find(std::begin(testing_support::kKnownOpenTemplates),
                              std::end(testing_support::kKnownOpenTemplates), level) !=
                    std::end(testing_support::kKnownOpenTemplates);
  if (open) GTEST_SKIP() << "template " << level << " is still being built";
  for (const bool contrary : {false, true}) {
    const testing_support::LevelOutcome o = testing_support::PlayLevel(level, 1, contrary);
    EXPECT_TRUE(o.result == "won" || o.result == "failed")
        << "template " << level << (contrary ? " (contrary player)" : "") << " ended with " << o.result;
  }
}

INSTANTIATE_TEST_SUITE_P(Templates, EveryTemplate, testing::Range(1, 13),
                         [](const testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

}  // namespace
