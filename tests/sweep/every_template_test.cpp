// Every level template plays from its start screen to a result: a template that never ends fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include <string>

#include "support/game_fixture.h"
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

namespace {

using testing_support::Slurp;

// Forty levels in a row as a player with videos plays them: none sticks, and a fight the remote
// tables make hard (level 14) is won after a few tries, once videos have raised attack and defence.
class FortyLevels : public testing::TestWithParam<int> {};

TEST_P(FortyLevels, NoneSticksAndAtLeastNineteenInTwentyAreWon) {
  testing_support::TempDir dir;
  const auto out = dir.path() / "soak.json";
  const std::string command = std::string(STACKMEN_BINARY) + " soak --levels 40 --seed " + std::to_string(GetParam()) +
                              " --data " + STACKMEN_DATA_DIR + " --save-dir " + (dir.path() / "save").string() + " > " +
                              out.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(out);
  const nlohmann::json s = nlohmann::json::parse(Slurp(out), nullptr, false);
  ASSERT_TRUE(s.is_object()) << Slurp(out);
  EXPECT_FALSE(s["stuck"].get<bool>()) << s.dump();
  EXPECT_EQ(s["levels"], 40);
  EXPECT_GE(s["wins"].get<int>() * 20, 40 * 19) << s.dump();
  EXPECT_GT(s["level"].get<int>(), 30) << "the run did not get far past the hard fight: " << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Seeds, FortyLevels, testing::Values(1, 2));

}  // namespace
