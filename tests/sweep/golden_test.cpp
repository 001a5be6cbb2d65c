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
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/autopilot.h"
#include "runtime/commands.h"
#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "game/core/game_manager.h"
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

// Child runs under allocator settings that move the heap and fill fresh and freed memory, so
// nothing may depend on addresses or on memory the game never set.
const char* const kAllocatorSettings[] = {"MALLOC_PERTURB_=165", "MALLOC_TOP_PAD_=1 MALLOC_PERTURB_=90",
                                          "MALLOC_TOP_PAD_=67108864"};

std::vector<std::string> InChildProcess(int level, const std::string& env = {}) {
  TempDir dir;
  const auto trace = dir.path() / "trace.jsonl";
  const auto out = dir.path() / "summary.json";
  const std::string command = (env.empty() ? "" : "env " + env + " ") + std::string(STACKMEN_BINARY) +
                              " sim --level " + std::to_string(level) +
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
  for (const char* env : kAllocatorSettings) {
    const std::vector<std::string> child = InChildProcess(level, env);
    EXPECT_EQ(HashText(child), HashText(first)) << "stackmen sim under " << env << ": " << FirstDifference(first, child);
  }
  EXPECT_EQ(HashText(first), HashText(golden)) << file.filename() << ": " << FirstDifference(golden, first);
}

INSTANTIATE_TEST_SUITE_P(Templates, Golden, testing::Range(1, kTemplates + 1),
                         [](const testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param); });

// ---- Through reloads: several levels in one game, played by the autopilot pressing the result buttons ----

// Four templates in a cycle: every kind of level end, and many reloads.
constexpr const char* kCycle = R"({"LevelOptions_V6":{"uniqueLevels":[1,2,4,12],"recurringLevels":[1,2,4,12]}})";

std::filesystem::path WriteCycle(const TempDir& dir) {
  const std::filesystem::path remote = dir.path() / "remote.json";
  std::ofstream(remote) << kCycle;
  return remote;
}

struct Played {
  std::vector<std::string> trace;
  int wins = 0;
  int level = 0;
  int money = 0;
};

// What `stackmen soak --seed 5` does, in this process: play `results` levels, then wait for the next
// level to be up.
Played PlayInProcess(const std::filesystem::path& saveDir, const std::filesystem::path& remote, int results) {
  app::GameOptions options;
  options.dataDir = STACKMEN_DATA_DIR;
  options.saveDir = saveDir;
  options.remoteFile = remote.string();
  options.seed = 5;
  std::ostringstream text;
  app::Trace trace(text);
  app::GameRuntime runtime;
  runtime.AttachTrace(&trace);
  runtime.TraceStateEvery(kStateEvery);
  std::string error;
  if (!runtime.Boot(options, &error)) return {{"boot failed: " + error}};
  app::Autopilot::Options pilot;
  pilot.pressResultButtons = true;
  runtime.AddInputSource(std::make_shared<app::Autopilot>(pilot));
  Played p;
  int counted = 0;
  engine::Handle<game::GameManager> last;
  for (uint64_t frame = 0; frame < static_cast<uint64_t>(results) * 600 * 60; ++frame) {
    const engine::Handle<game::GameManager> h = game::GameManager::instance;
    const game::GameManager* gm = h.Get();
    if (gm != nullptr && h != last && counted == results) break;  // the next level is up
    if (gm != nullptr && h != last && gm->result != game::GameManager::Result::None) {
      last = h;
      ++counted;
      if (gm->result == game::GameManager::Result::Won) ++p.wins;
    }
    runtime.Frame(static_cast<float>(1.0 / 60.0));
  }
  p.trace = SplitLines(text.str());
  p.level = runtime.level();
  p.money = runtime.money();
  return p;
}

// Fields of a soak summary that must not change from run to run (memory figures may).
nlohmann::json Stable(nlohmann::json summary) {
  if (!summary.is_object()) return summary;
  summary.erase("peakRssKb");
  summary.erase("heapBytes");
  return summary;
}

struct SoakRun {
  std::string env;                 // allocator settings
  std::filesystem::path saveDir;
  std::filesystem::path trace;     // empty: none
  int levels = 0;
  int status = -1;
  nlohmann::json summary;
};

SoakRun Soak(std::string env, std::filesystem::path saveDir, std::filesystem::path trace, int levels) {
  SoakRun r;
  r.env = std::move(env);
  r.saveDir = std::move(saveDir);
  r.trace = std::move(trace);
  r.levels = levels;
  return r;
}

void RunSoakChild(SoakRun& run, const std::filesystem::path& remote) {
  const std::filesystem::path out = run.saveDir.string() + ".out";
  std::string command = (run.env.empty() ? "" : "env " + run.env + " ") + std::string(STACKMEN_BINARY) +
                        " soak --levels " + std::to_string(run.levels) + " --seed 5 --data " + STACKMEN_DATA_DIR +
                        " --remote " + remote.string() + " --save-dir " + run.saveDir.string();
  if (!run.trace.empty()) command += " --trace " + run.trace.string();
  command += " > " + out.string();
  run.status = std::system(command.c_str());
  std::ifstream in(out);
  run.summary = Stable(nlohmann::json::parse(in, nullptr, false));
}

// Runs them four at a time; each is a process of its own.
void RunSoakChildren(std::vector<SoakRun>& runs, const std::filesystem::path& remote) {
  for (size_t i = 0; i < runs.size(); i += 4) {
    std::vector<std::thread> batch;
    for (size_t j = i; j < std::min(runs.size(), i + 4); ++j)
      batch.emplace_back([&runs, j, &remote] { RunSoakChild(runs[j], remote); });
    for (std::thread& t : batch) t.join();
  }
}

TEST(GoldenReloads, SeveralLevelsInOneProcessReplayExactlyAndAdvanceOncePerWin) {
  TempDir dir;
  const std::filesystem::path remote = WriteCycle(dir);
  constexpr int kResults = 8;
  // The second game in this process finds a heap shaped by the first one.
  const Played first = PlayInProcess(dir.path() / "a", remote, kResults);
  ASSERT_GT(first.trace.size(), 1u) << first.trace.front();
  const Played second = PlayInProcess(dir.path() / "second-save-folder", remote, kResults);
  EXPECT_EQ(HashText(second.trace), HashText(first.trace)) << FirstDifference(first.trace, second.trace);
  EXPECT_EQ(second.money, first.money);
  EXPECT_EQ(first.level, 1 + first.wins);
  EXPECT_EQ(second.level, 1 + second.wins);

  // The same folders again: the games go on from the stored level and money, alike.
  const Played goOn = PlayInProcess(dir.path() / "a", remote, 4);
  const Played goOnToo = PlayInProcess(dir.path() / "second-save-folder", remote, 4);
  EXPECT_EQ(HashText(goOnToo.trace), HashText(goOn.trace)) << FirstDifference(goOn.trace, goOnToo.trace);
  EXPECT_EQ(goOn.level, first.level + goOn.wins);
  EXPECT_GE(goOn.money, first.money);
}

TEST(GoldenReloads, SixtyLevelSoakIsTheSameForEverySaveFolderTraceAndAllocator) {
  TempDir dir;
  const std::filesystem::path remote = WriteCycle(dir);
  std::vector<SoakRun> runs;
  // Folder names of many lengths shift every later allocation: a level's manager built where the
  // last one was must not be taken for the last one (here, in some of these, it is).
  for (int length = 40; length < 64; ++length)
    runs.push_back(Soak("", dir.path() / std::string(static_cast<size_t>(length), 's'), {}, 60));
  runs.push_back(Soak("", dir.path() / "traced", dir.path() / "traced.jsonl", 60));
  for (const char* env : kAllocatorSettings) runs.push_back(Soak(env, dir.path() / ("env" + std::to_string(runs.size())), {}, 60));
  RunSoakChildren(runs, remote);
  for (const SoakRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.saveDir << " " << run.env << ": " << run.summary.dump();
    EXPECT_EQ(run.summary.value("wins", 0), 60) << run.summary.dump();
    EXPECT_EQ(run.summary.value("level", 0), 61) << run.saveDir << " " << run.env << ": " << run.summary.dump();
    EXPECT_EQ(run.summary, runs.front().summary) << run.saveDir << " " << run.env;
  }

  // Existing save folders: twelve more levels from where each run stopped, with and without a trace.
  std::vector<SoakRun> again = {Soak("", runs[0].saveDir, {}, 12),
                                Soak("", runs[7].saveDir, dir.path() / "again.jsonl", 12),
                                Soak(kAllocatorSettings[0], runs[20].saveDir, {}, 12)};
  RunSoakChildren(again, remote);
  for (const SoakRun& run : again) {
    ASSERT_EQ(run.status, 0) << run.saveDir << ": " << run.summary.dump();
    EXPECT_EQ(run.summary.value("firstLevel", 0), 61);
    EXPECT_EQ(run.summary.value("level", 0), 61 + run.summary.value("wins", 0));
    EXPECT_EQ(run.summary, again.front().summary) << run.saveDir << " " << run.env;
  }
}

}  // namespace
