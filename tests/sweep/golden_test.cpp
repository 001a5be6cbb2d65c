// The game replays exactly: for every level template, seed 1 and the autopilot give the same trace
// (events, a scene digest every second, and the summary) twice in one process and in two
// `stackmen sim` processes, and that trace is the committed one in golden/.
//
// A change of behaviour changes the golden traces on purpose: look at the first differing line the
// failure names, and when the change is meant, write them anew with
//   STACKMEN_UPDATE_GOLDEN=1 build/release/tests/test_sweep --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/src/autopilot.h"
#include "app/src/commands.h"
#include "app/src/runtime.h"
#include "app/src/trace.h"
#include "support/game_fixture.h"

namespace {

using testing_support::TempDir;

constexpr int kTemplates = 12;
constexpr double kSeconds = 120.0;  // placeholder templates never end; the rest end well before
constexpr double kStateEvery = 1.0;

std::filesystem::path GoldenFile(int level) {
  char name[32];
  std::snprintf(name, sizeof name, "level_%02d.jsonl", level);
  return std::filesystem::path(STACKMEN_TEST_DIR) / "sweep" / "golden" / name;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

uint64_t Hash(const std::vector<std::string>& lines) {
  uint64_t h = 1469598103934665603ull;
  for (const std::string& l : lines) {
    for (const char c : l) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = (h ^ '\n') * 1099511628211ull;
  }
  return h;
}

// The same run `stackmen sim --level N --seed 1 --autopilot --seconds 120 --trace-state 1` makes.
std::vector<std::string> InProcess(int level) {
  TempDir save;
  app::GameOptions options;
  options.dataDir = STACKMEN_DATA_DIR;
  options.saveDir = save.path();
  options.level = level;
  options.seed = 1;
  std::ostringstream text;
  app::Trace trace(text);
  app::GameRuntime runtime;
  runtime.AttachTrace(&trace);
  runtime.TraceStateEvery(kStateEvery);
  std::string error;
  if (!runtime.Boot(options, &error)) return {"boot failed: " + error};
  runtime.AddInputSource(std::make_shared<app::Autopilot>());
  const auto maxFrames = static_cast<uint64_t>(kSeconds * 60.0 + 0.5);
  uint64_t frames = 0;
  while (frames < maxFrames) {
    runtime.Frame(static_cast<float>(1.0 / 60.0));
    ++frames;
    if (runtime.result() != "none") break;
  }
  std::vector<std::string> lines = SplitLines(text.str());
  lines.push_back(app::RunSummary(runtime, frames));
  return lines;
}

std::vector<std::string> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return SplitLines({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

std::vector<std::string> InChildProcess(int level) {
  TempDir dir;
  const auto trace = dir.path() / "trace.jsonl";
  const auto out = dir.path() / "summary.json";
  const std::string command = std::string(STACKMEN_BINARY) + " sim --level " + std::to_string(level) +
                              " --seed 1 --autopilot --seconds 120 --trace-state 1 --data " + STACKMEN_DATA_DIR +
                              " --save-dir " + (dir.path() / "save").string() + " --trace " + trace.string() + " > " +
                              out.string();
  if (std::system(command.c_str()) != 0) return {"stackmen sim failed: " + command};
  std::vector<std::string> lines = ReadLines(trace);
  const std::vector<std::string> summary = ReadLines(out);
  lines.insert(lines.end(), summary.begin(), summary.end());
  return lines;
}

// Empty when equal; else names the first line where they part.
std::string FirstDifference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  const size_t n = std::min(want.size(), got.size());
  for (size_t i = 0; i < n; ++i) {
    if (want[i] != got[i])
      return "line " + std::to_string(i + 1) + " differs:\n  want: " + want[i] + "\n  got:  " + got[i];
  }
  if (want.size() == got.size()) return {};
  const bool shorter = got.size() < want.size();
  return "line " + std::to_string(n + 1) + (shorter ? " is missing: " + want[n] : " is extra: " + got[n]);
}

std::string HashText(const std::vector<std::string>& lines) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Hash(lines)));
  return buf;
}

class Golden : public testing::TestWithParam<int> {};

TEST_P(Golden, TraceIsTheSameInProcessAcrossProcessesAndAsCommitted) {
  const int level = GetParam();
  const std::vector<std::string> first = InProcess(level);
  ASSERT_GT(first.size(), 1u) << first.front();
  const std::filesystem::path file = GoldenFile(level);
  if (std::getenv("STACKMEN_UPDATE_GOLDEN")) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& l : first) out << l << '\n';
    ASSERT_TRUE(out.good()) << file;
  }
  const std::vector<std::string> golden = ReadLines(file);
  ASSERT_FALSE(golden.empty()) << file << " is missing; write it with STACKMEN_UPDATE_GOLDEN=1";

  const std::vector<std::string> second = InProcess(level);
  EXPECT_EQ(HashText(second), HashText(first)) << "second run in the same process: " << FirstDifference(first, second);
  for (int run = 0; run < 2; ++run) {
    const std::vector<std::string> child = InChildProcess(level);
    EXPECT_EQ(HashText(child), HashText(first))
        << "stackmen sim process " << run + 1 << ": " << FirstDifference(first, child);
  }
  EXPECT_EQ(HashText(first), HashText(golden)) << file.filename() << ": " << FirstDifference(golden, first);
}

INSTANTIATE_TEST_SUITE_P(Templates, Golden, testing::Range(1, kTemplates + 1),
                         [](const testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

}  // namespace
