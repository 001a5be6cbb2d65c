// A game played in the real window (under Xvfb) and recorded with `play --record` plays again in
// `stackmen sim --input` with the same seed to the very same end: result, level, money, figures
// and frame count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/game_fixture.h"

namespace {

using testing_support::TempDir;

using testing_support::Slurp;

// The last line of a program's output that is a JSON object: the summary.
nlohmann::json Summary(const std::string& out) {
  std::istringstream in(out);
  std::string line;
  nlohmann::json last;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("result")) last = j;
  }
  return last;
}

TEST(WindowReplay, ARecordedWindowGameReplaysInTheSimulatorToTheSameEnd) {
  ASSERT_EQ(std::system("command -v xvfb-run >/dev/null 2>&1"), 0)
      << "xvfb-run is missing: scripts/install-deps.sh installs it (package xvfb)";
  TempDir dir;
  const auto script = dir.path() / "game.jsonl";
  const auto playOut = dir.path() / "play.txt";
  const std::string common = std::string(" --level 1 --seed 3 --data ") + STACKMEN_DATA_DIR;
  const std::string play = "SDL_AUDIODRIVER=dummy xvfb-run -a -s '-screen 0 600x1000x24' " + std::string(STACKMEN_BINARY) +
                           " play --autopilot --quit-after 26" + common + " --save-dir " +
                           (dir.path() / "window").string() + " --record " + script.string() + " > " +
                           playOut.string() + " 2>&1";
  ASSERT_EQ(std::system(play.c_str()), 0) << Slurp(playOut);
  const nlohmann::json window = Summary(Slurp(playOut));
  ASSERT_TRUE(window.is_object()) << Slurp(playOut);
  ASSERT_EQ(window["result"], "won") << window.dump();

  const auto simOut = dir.path() / "sim.txt";
  const double seconds = window["frames"].get<double>() / 60.0;
  const std::string sim = std::string(STACKMEN_BINARY) + " sim --until time --seconds " + std::to_string(seconds) +
                          common + " --save-dir " + (dir.path() / "replay").string() + " --input " + script.string() +
                          " > " + simOut.string() + " 2>&1";
  ASSERT_EQ(std::system(sim.c_str()), 0) << Slurp(simOut);
  const nlohmann::json replay = Summary(Slurp(simOut));
  EXPECT_EQ(replay, window) << "window: " << window.dump() << "\nreplay: " << replay.dump();
}

}  // namespace
