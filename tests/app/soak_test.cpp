// A short soak of the real game under the sanitizers: several levels through their reloads, saves
// and ads, with no sanitizer report and nothing left over from one level to the next.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "support/game_fixture.h"

namespace {

using testing_support::TempDir;

using testing_support::Slurp;

TEST(Soak, LevelsInARowLeaveNothingBehindAndRaiseNoSanitizerReport) {
  TempDir dir;
  // Every level plays the same template, so every level start must find the same scene.
  const std::filesystem::path remote = dir.path() / "remote.json";
  std::ofstream(remote) << R"({"LevelOptions_V6":{"uniqueLevels":[1],"recurringLevels":[1]},"InterstitialStartLevel":2,"InterstitialFrequency":0})";
  const std::filesystem::path out = dir.path() / "out.json";
  const std::filesystem::path err = dir.path() / "err.txt";
  const std::string command = std::string(STACKMEN_BINARY) + " soak --levels 5 --level-seconds 240 --seed 7 --data " +
                              STACKMEN_DATA_DIR +
                              " --save-dir " + (dir.path() / "save").string() + " --remote " + remote.string() +
                              " > " + out.string() + " 2> " + err.string();
  const int status = std::system(command.c_str());
  const std::string errText = Slurp(err);
  const nlohmann::json s = nlohmann::json::parse(Slurp(out), nullptr, false);
  ASSERT_TRUE(s.is_object()) << Slurp(out) << errText;
  // A level that never ends is a fault of the game, not a reason to skip.
  ASSERT_FALSE(s["stuck"].get<bool>() && s["levels"] == 0) << "the first level never reached a result: " << s.dump();
  ASSERT_EQ(status, 0) << errText;
  EXPECT_EQ(errText.find("runtime error"), std::string::npos) << errText;
  EXPECT_EQ(errText.find("Sanitizer"), std::string::npos) << errText;
  EXPECT_EQ(s["levels"], 5);
  EXPECT_EQ(s["wins"].get<int>() + s["fails"].get<int>(), 5);
  EXPECT_FALSE(s["stuck"].get<bool>());
  EXPECT_EQ(s["level"].get<int>(), s["firstLevel"].get<int>() + s["wins"].get<int>()) << "a win advances the level";
  // Scene objects at a level start are exact; tweens of kept objects (counters, panels) may still
  // run from the level before, but no more at the end than after the first level.
  EXPECT_EQ(s["objects"][0], s["objects"][1]);
  EXPECT_LE(s["tweens"][1].get<int>(), s["tweens"][0].get<int>());
  // The heap carries caches filled once (the template, assets) and the services' histories, so
  // only a large growth between the first and the last level start is a leak.
  const double heapFirst = s["heapBytes"][0].get<double>();
  const double heapLast = s["heapBytes"][1].get<double>();
  EXPECT_LT(heapLast, heapFirst * 1.25 + 1.0e6) << "live heap grew from " << heapFirst << " to " << heapLast;
}

// From level 13 a crowd level ends on the multiplier bar: the soak player takes its video, or says
// no thanks when the video does not pay, and goes on either way.
TEST(Soak, CrowdLevelsFromThirteenGoOnFromTheMultiplierBar) {
  for (const char* rewarded : {"finished", "skipped"}) {
    TempDir dir;
    const std::filesystem::path remote = dir.path() / "remote.json";
    std::ofstream(remote) << R"({"LevelOptions_V6":{"uniqueLevels":[1],"recurringLevels":[3]}})";
    const std::filesystem::path out = dir.path() / "out.json";
    const std::filesystem::path trace = dir.path() / "trace.jsonl";
    const std::string command = std::string(STACKMEN_BINARY) + " soak --levels 1 --level 13 --level-seconds 120 --data " +
                                STACKMEN_DATA_DIR + " --rewarded " + rewarded + " --save-dir " +
                                (dir.path() / "save").string() + " --remote " + remote.string() + " --trace " +
                                trace.string() + " > " + out.string() + " 2> " + (dir.path() / "err.txt").string();
    const int status = std::system(command.c_str());
    const nlohmann::json s = nlohmann::json::parse(Slurp(out), nullptr, false);
    ASSERT_TRUE(s.is_object()) << rewarded << Slurp(out);
    EXPECT_EQ(status, 0) << rewarded;
    EXPECT_FALSE(s["stuck"].get<bool>()) << rewarded;
    EXPECT_EQ(s["wins"], 1) << rewarded;
    EXPECT_EQ(s["level"], 14) << rewarded;
    const std::string events = Slurp(trace);
    const bool claimed = events.find("lucky_wheel_claimed") != std::string::npos;
    EXPECT_EQ(claimed, std::string(rewarded) == "finished") << rewarded;
  }
}

}  // namespace
