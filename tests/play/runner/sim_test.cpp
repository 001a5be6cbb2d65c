// A whole game in-process on a small test level: scripted drags steer the chain into a column of
// posts; the trace shows every removal and a single level failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "engine/input.h"
#include "support/game_fixture.h"

namespace fs = std::filesystem;

namespace {

// The game's data with the fixture's level on top.
void MakeDataRoot(const fs::path& root, const fs::path& fixture) {
  for (const char* dir : {"scenes", "prefabs", "animators", "materials", "sprites"})
    fs::copy(fs::path(STACKMEN_DATA_DIR) / dir, root / dir, fs::copy_options::recursive);
  fs::copy(fixture / "LevelData", root / "LevelData", fs::copy_options::recursive);
}

std::vector<nlohmann::json> Lines(const std::string& trace, const std::string& type) {
  std::vector<nlohmann::json> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    nlohmann::json j = nlohmann::json::parse(line);
    if (j.value("type", "") == type) out.push_back(std::move(j));
  }
  return out;
}

TEST(ChainSim, SteeredIntoPostsLosesEveryFigureAndFailsOnce) {
  const fs::path fixture = fs::path(STACKMEN_TEST_DIR) / "game/runner/fixtures/obstacle_run";
  testing_support::TempDir data;
  testing_support::TempDir save;
  MakeDataRoot(data.path(), fixture);

  std::ostringstream traceText;
  app::Trace trace(traceText);
  app::GameRuntime runtime;
  runtime.AttachTrace(&trace);
  app::GameOptions options;
  options.dataDir = data.path();
  options.saveDir = save.path();
  std::string error;
  ASSERT_TRUE(runtime.Boot(options, &error)) << error;
  auto script = engine::ScriptedInputSource::FromFile((fixture / "input.jsonl").string(), &error);
  ASSERT_TRUE(script) << error;
  runtime.AddInputSource(std::move(script));

  int frames = 0;
  for (; frames < 10; ++frames) runtime.Frame(1.0f / 60.0f);
  EXPECT_EQ(runtime.stackSize(), 6);  // the placed figure and 5 × StackLevel
  while (runtime.result() == "none" && frames < 60 * 20) {
    runtime.Frame(1.0f / 60.0f);
    ++frames;
  }
  for (int i = 0; i < 30; ++i) runtime.Frame(1.0f / 60.0f);  // nothing more after the failure

  const std::string text = traceText.str();
  EXPECT_EQ(runtime.result(), "failed");
  EXPECT_EQ(runtime.stackmanCount(), 0);
  EXPECT_EQ(runtime.stackSize(), 0);

  size_t moved = 0;
  for (const auto& l : Lines(text, "log")) moved += l.value("text", "") == "moved";
  EXPECT_GE(moved, 4u);
  size_t light = 0;
  for (const auto& h : Lines(text, "haptic")) light += h.value("kind", "") == "LightImpact";
  EXPECT_EQ(light, 6u);  // one per figure that ran into a post
  size_t failed = 0;
  for (const auto& a : Lines(text, "analytics")) failed += a.value("call", "") == "LevelFailed";
  EXPECT_EQ(failed, 1u);
}

}  // namespace
