// The whole game against lost power and bad storage: a sim killed at random moments around level
// ends never loses money it reported as banked, a full disk or an unusable save folder is said
// once while the game goes on, and the next start reads the last good record.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process.h"
#include "support/game_fixture.h"

namespace {

using hardening::CompleteLines;
using hardening::RunProcess;
using hardening::RunOptions;
using hardening::RunResult;
using nlohmann::json;

using testing_support::TempDir;

std::vector<std::string> Sim(const std::filesystem::path& saveDir, std::vector<std::string> more) {
  std::vector<std::string> args = {STACKMEN_BINARY, "sim", "--data", STACKMEN_DATA_DIR, "--save-dir", saveDir.string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    if (nl > pos) lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

// `stackmen state` must start cleanly: exit 0, nothing on stderr, a record to read.
json State(const std::filesystem::path& saveDir) {
  const RunResult r = RunProcess({STACKMEN_BINARY, "state", "--save-dir", saveDir.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json j = json::parse(r.out, nullptr, false);
  EXPECT_TRUE(j.is_object()) << r.out;
  return j.is_object() ? j : json::object();
}

struct Banked {
  std::optional<json> lastOkRecord;  // the last record the trace reported as stored
  std::optional<int64_t> money;      // the most money reported as banked (save or Transaction)
};

Banked ReadBanked(const std::vector<std::string>& traceLines) {
  Banked b;
  for (const std::string& line : traceLines) {
    const json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;  // flushed per line: no torn lines before the last
    if (j.is_discarded()) continue;
    if (j.value("type", "") == "save" && j.value("ok", false)) {
      b.lastOkRecord = j["record"];
      b.money = j["record"].value("money", int64_t{0});
    } else if (j.value("type", "") == "analytics" && j.value("call", "") == "Transaction") {
      b.money = j.value("finalAmount", int64_t{0});
    }
  }
  return b;
}

int64_t StoredMoney(const json& state) {
  return state.contains("record") ? state["record"].value("money", int64_t{0}) : 0;
}

bool HasLine(const std::filesystem::path& trace, const char* piece) {
  for (const std::string& line : CompleteLines(trace))
    if (line.find(piece) != std::string::npos) return true;
  return false;
}

TEST(KilledGame, NeverLosesBankedMoneyAndTheNextStartLoadsCleanly) {
  TempDir save;
  const std::filesystem::path trace = save.path() / "trace.jsonl";
  const auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int rounds = 6;
  if (const char* n = std::getenv("STACKMEN_KILL_ROUNDS")) rounds = std::max(1, std::atoi(n));

  int64_t floor = 0;  // money the file must hold from now on
  int levelEnds = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Most rounds wait for the level end (the result save or the banking) and kill soon after it,
    // amid the banking and its count-up; every third kills blind, anywhere in the run.
    const bool blind = round % 3 == 2;
    const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, blind ? 4000 : 400)(rng));
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> levelEnd;
    RunOptions o;
    o.timeoutSeconds = 240.0;
    o.killWhen = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (blind) return now - start > delay;
      if (!levelEnd && (HasLine(trace, "\"type\":\"save\"") || HasLine(trace, "\"text\":\"finish\""))) levelEnd = now;
      return levelEnd && now - *levelEnd > delay;
    };
    const RunResult r = RunProcess(Sim(save.path(), {"--autopilot", "--until", "time", "--seconds", "90", "--seed",
                                              std::to_string(round + 1), "--trace", trace.string()}),
                            o);
    const std::vector<std::string> lines = CompleteLines(trace);
    const Banked banked = ReadBanked(lines);
    if (banked.money) ++levelEnds;
    const json state = State(save.path());
    const int64_t stored = StoredMoney(state);
    if (banked.money) floor = std::max(floor, *banked.money);
    EXPECT_GE(stored, floor) << "money reported as banked was lost; " << lines.size() << " trace lines";
    floor = std::max(floor, stored);
  }
  // The test means nothing if no kill came after a banking, and a game that never banks is a fault.
  EXPECT_GT(levelEnds, 0) << "no run reached a level end, so nothing was banked";
}

// What the record holds as paid into each of the city's areas.
std::map<std::string, int64_t> CityTotals(const json& record) {
  std::map<std::string, int64_t> out;
  for (const auto& [key, value] : record.items())
    if (key.find("SpendArea") != std::string::npos && value.is_number_integer()) out[key] = value.get<int64_t>();
  return out;
}

// The city saves when an area is finished and when Done is pressed: a kill anywhere in it never
// takes back what such a save reported, and the next start reads the store cleanly.
TEST(KilledGame, InTheCityNeverLosesAFinishedAreaAndTheStoreStaysReadable) {
  TempDir save;
  const std::filesystem::path trace = save.path() / "trace.jsonl";
  const auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int rounds = 5;
  if (const char* n = std::getenv("STACKMEN_KILL_ROUNDS")) rounds = std::max(1, std::atoi(n));
  std::map<std::string, int64_t> floor;  // per area, what the file must hold from now on
  int citySaves = 0;
  int areaSaves = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Kill soon after the first area is finished (amid the next payments), or blind in the city.
    const bool afterSave = round % 2 == 0;
    const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, afterSave ? 300 : 3000)(rng));
    std::optional<std::chrono::steady_clock::time_point> mark;
    std::filesystem::remove(trace);  // so the marks come from this run's trace
    RunOptions o;
    o.timeoutSeconds = 240.0;
    o.killWhen = [&] {
      const auto now = std::chrono::steady_clock::now();
      // The pet gift saves first; the mark is the save of the finished area.
      if (!mark && HasLine(trace, afterSave ? "\"MS_SpendAreaOne\":10" : "idle_level_start")) mark = now;
      return mark && now - *mark > delay;
    };
    const RunResult r = RunProcess(Sim(save.path(), {"--level", "6", "--autopilot", "--until", "result", "--seed",
                                                     std::to_string(round + 1), "--trace", trace.string()}),
                                   o);
    const std::vector<std::string> lines = CompleteLines(trace);
    const Banked banked = ReadBanked(lines);
    for (const std::string& line : lines) {
      if (line.find("idle_level_end") != std::string::npos) break;
      if (line.find("\"type\":\"save\"") != std::string::npos) {
        ++areaSaves;  // saved in the city before Done
        break;
      }
    }
    if (banked.lastOkRecord) {
      ++citySaves;
      for (const auto& [key, value] : CityTotals(*banked.lastOkRecord)) floor[key] = std::max(floor[key], value);
    }
    const json state = State(save.path());
    const auto stored = CityTotals(state.contains("record") ? state["record"] : json::object());
    for (const auto& [key, least] : floor) {
      const auto it = stored.find(key);
      EXPECT_GE(it == stored.end() ? 0 : it->second, least) << key << " lost what a save reported";
    }
    for (const auto& [key, value] : stored) floor[key] = std::max(floor[key], value);
  }
  EXPECT_GT(citySaves, 0) << "no run reached a save in the city";
  EXPECT_GT(areaSaves, 0) << "nothing was saved in the city before Done";
  EXPECT_GE(floor["MS_SpendAreaOne"], 10);
}

// Saves of the key "S" and level advances of the key "N", one every half second.
std::filesystem::path SaveScript(const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / "saves.jsonl";
  std::ofstream out(file);
  for (int i = 1; i <= 24; ++i) out << "{\"t\":" << i * 0.5 << ",\"key\":\"" << (i % 3 == 0 ? "N" : "S") << "\"}\n";
  return file;
}

TEST(FullDisk, SavesFailWithOneLineTheGameGoesOnAndTheLastGoodRecordStays) {
  TempDir save;
  TempDir scratch;
  const std::filesystem::path script = SaveScript(scratch.path());
  // A first run leaves a save file of normal size.
  RunResult first = RunProcess(Sim(save.path(), {"--seconds", "1", "--until", "time", "--input", script.string()}));
  ASSERT_EQ(first.exitCode, 0) << first.err;

  // Then every file may only grow to 32 KiB: the write-ahead log fills after a few saves. The
  // game gets the signal a shell's limit sends, as a player's would.
  RunOptions o;
  o.fileSizeLimit = 32 * 1024;
  o.ignoreFileSizeSignal = false;
  const RunResult full = RunProcess(Sim(save.path(), {"--seconds", "14", "--until", "time", "--input", script.string(),
                                               "--trace", "/dev/stdout"}),
                             o);
  ASSERT_EQ(full.signal, 0) << "killed by the file-size limit";
  ASSERT_EQ(full.exitCode, 0) << full.err;
  std::optional<json> lastOk;
  int okSaves = 0;
  int failedSaves = 0;
  bool summary = false;
  for (const std::string& line : NonEmptyLines(full.out)) {
    const json j = json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    if (j.contains("result")) summary = true;  // the sim's last line: it played to the end
    if (j.value("type", "") != "save") continue;
    if (j["ok"].get<bool>()) {
      EXPECT_EQ(failedSaves, 0) << "a save after the disk filled up";
      ++okSaves;
      lastOk = j["record"];
    } else {
      ++failedSaves;
    }
  }
  EXPECT_TRUE(summary);
  EXPECT_GT(failedSaves, 0) << "the limit never bit";
  // Said once when it starts failing, and what is lost is said once at the end.
  const std::vector<std::string> faults = NonEmptyLines(full.err);
  ASSERT_EQ(faults.size(), 2u) << full.err;
  EXPECT_NE(faults[0].find("save failed"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("progress of this run was not saved"), std::string::npos) << faults[1];

  const json state = State(save.path());
  if (lastOk) {
    EXPECT_EQ(state["record"], *lastOk);
  }
  EXPECT_FALSE(state["record"].empty()) << "the record of the first run is gone";
}

TEST(UnusableSaveFolder, TheGameSaysSoOnceAndPlaysOnFromMemory) {
  TempDir scratch;
  const std::filesystem::path notAFolder = scratch.path() / "save";
  std::ofstream(notAFolder) << "not a folder";
  const std::filesystem::path script = SaveScript(scratch.path());
  const RunResult r = RunProcess(Sim(notAFolder, {"--seconds", "6", "--until", "time", "--input", script.string()}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> faults = NonEmptyLines(r.err);
  ASSERT_EQ(faults.size(), 2u) << r.err;
  EXPECT_NE(faults[0].find("cannot create directory"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("progress of this run was not saved (SceneSaved"), std::string::npos) << faults[1];
  const json summary = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(summary.is_object()) << r.out;
  EXPECT_GT(summary.value("level", 0), 1) << "the level advances in memory";
}

TEST(SharedSaveFolder, ASecondGameIsRefusedAndTheFirstKeepsAllItsProgress) {
  TempDir save;
  TempDir scratch;
  const std::filesystem::path trace = scratch.path() / "first.jsonl";
  const std::filesystem::path script = SaveScript(scratch.path());
  std::optional<RunResult> second;
  std::optional<RunResult> reader;
  RunOptions o;
  o.killWhen = [&] {
    // Once the first game is up (its trace has begun), a second one tries the same folder.
    if (!second && !CompleteLines(trace).empty()) {
      second = RunProcess(Sim(save.path(), {"--autopilot", "--seconds", "30"}));
      reader = RunProcess({STACKMEN_BINARY, "state", "--save-dir", save.path().string()});
    }
    return false;
  };
  const RunResult first = RunProcess(Sim(save.path(), {"--seconds", "12", "--until", "time", "--input",
                                                       script.string(), "--trace", trace.string()}),
                                     o);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_TRUE(second.has_value()) << "the first game ended before its trace began";
  EXPECT_EQ(second->exitCode, 2);
  const std::vector<std::string> refusal = NonEmptyLines(second->err);
  ASSERT_EQ(refusal.size(), 1u) << second->err;
  EXPECT_NE(refusal[0].find(save.path().string()), std::string::npos) << refusal[0];
  EXPECT_NE(refusal[0].find("in use"), std::string::npos) << refusal[0];
  EXPECT_EQ(second->out, "");
  // Looking is allowed while the game runs.
  EXPECT_EQ(reader->exitCode, 0) << reader->err;

  // Everything the first game stored is there: its level advances and its last record.
  const Banked banked = ReadBanked(CompleteLines(trace));
  const json state = State(save.path());
  const json summary = json::parse(first.out, nullptr, false);
  ASSERT_TRUE(summary.is_object()) << first.out;
  EXPECT_EQ(state["prefs"].value("SceneSaved", 1), summary.value("level", 0));
  ASSERT_TRUE(banked.lastOkRecord.has_value());
  EXPECT_EQ(state["record"], *banked.lastOkRecord);

  // The lock goes with the process: the folder is free again.
  const RunResult after = RunProcess(Sim(save.path(), {"--seconds", "1"}));
  EXPECT_EQ(after.exitCode, 0) << after.err;
}

}  // namespace
