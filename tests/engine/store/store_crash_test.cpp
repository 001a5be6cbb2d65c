// A writer killed at random moments must leave either its previous or its next record, never a mix.
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "engine/store.h"
#include "store_test_util.h"

namespace {

using engine::Record;
using store_test::Lines;
using store_test::Options;
using store_test::TempDir;

// About the size of the game's progress record; every field encodes the same counter.
Record RecordFor(int32_t counter) {
  Record r;
  for (int i = 0; i < 20; ++i) r["int" + std::to_string(i)] = counter;
  for (int i = 0; i < 8; ++i) r["bool" + std::to_string(i)] = counter % 2 == 1;
  for (int i = 0; i < 4; ++i) r["float" + std::to_string(i)] = static_cast<float>(counter);
  for (int i = 0; i < 3; ++i) r["text" + std::to_string(i)] = std::to_string(counter);
  return r;
}

// The counter the record encodes, or nothing when its fields disagree.
std::optional<int32_t> CounterOf(const Record& r) {
  const auto it = r.find("int0");
  if (it == r.end() || !std::holds_alternative<int32_t>(it->second)) return std::nullopt;
  const int32_t counter = std::get<int32_t>(it->second);
  if (r != RecordFor(counter)) return std::nullopt;
  return counter;
}

[[noreturn]] void RunWriter(const TempDir& dir, int32_t first, int reportFd) {
  engine::StoreOptions o;
  o.directory = dir.path();
  o.reporter = [](std::string_view) {};  // the parent judges the file, not the child's lines
  engine::Store store(o);
  for (int32_t counter = first; counter < first + 1000000; ++counter) {
    if (store.SaveRecord(RecordFor(counter))) {
      if (write(reportFd, &counter, sizeof counter) != sizeof counter) break;
    }
  }
  _exit(0);
}

TEST(StoreCrash, KilledWriterLeavesAWholeRecordNeverOlderThanItsLastCommit) {
  TempDir dir;
  const auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 8000);

  int32_t lastSeen = 0;
  constexpr int kKills = 120;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunWriter(dir, lastSeen + 1, fds[1]);
    }
    close(fds[1]);

    int32_t committed = lastSeen;
    int32_t value = 0;
    // Most rounds wait for the writer's first commit so the kill lands among saves; every fourth
    // kills blind, which also hits the open, the check and the recovery of the previous kill.
    if (round % 4 != 0) {
      pollfd p{fds[0], POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 10000), 1) << "the writer never committed";
      ASSERT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
      committed = value;
    }
    usleep(static_cast<useconds_t>(delayUs(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(fds[0], &value, sizeof value) == sizeof value) committed = value;
    close(fds[0]);

    Lines lines;
    engine::Store store(Options(dir, lines));
    ASSERT_TRUE(lines.lines.empty()) << lines.lines.front();
    ASSERT_EQ(store.mode(), engine::Store::Mode::kReadWrite);
    const Record r = store.LoadRecord();
    int32_t found = 0;
    if (!r.empty()) {
      const std::optional<int32_t> counter = CounterOf(r);
      ASSERT_TRUE(counter.has_value()) << "mixed record";
      found = *counter;
    }
    ASSERT_GE(found, committed);
    ASSERT_GE(found, lastSeen);
    ASSERT_LE(found, committed + 1);  // at most the one commit the child had no time to report
    lastSeen = found;
  }
}

// A save file of the older layout (one row a field) holding RecordFor(counter) and one pref.
void WriteRowsLayout(const TempDir& dir, int32_t counter) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.db().c_str(), &db), SQLITE_OK);
  std::string sql =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
      "INSERT INTO meta VALUES('schema_version', 1);"
      "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
      "INSERT INTO prefs VALUES('SceneSaved', 7);"
      "CREATE TABLE record(name TEXT PRIMARY KEY, kind INTEGER NOT NULL, value);";
  for (const auto& [name, value] : RecordFor(counter)) {
    const std::string v = std::holds_alternative<std::string>(value) ? "'" + std::get<std::string>(value) + "'"
                          : std::holds_alternative<bool>(value)      ? std::to_string(int{std::get<bool>(value)})
                          : std::holds_alternative<float>(value)     ? std::to_string(std::get<float>(value))
                                                                     : std::to_string(std::get<int32_t>(value));
    sql += "INSERT INTO record VALUES('" + name + "', " + std::to_string(value.index()) + ", " + v + ");";
  }
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// The upgrade of an older file is one transaction: a kill at any moment of the first open leaves the
// old file or the upgraded one, each with every value.
TEST(StoreCrash, KilledUpgradeLeavesTheOldFileOrTheUpgradedOne) {
  const auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 6000);
  constexpr int kKills = 40;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    WriteRowsLayout(dir, round + 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::StoreOptions o;
      o.directory = dir.path();
      o.reporter = [](std::string_view) {};
      { engine::Store store(o); }
      _exit(0);
    }
    usleep(static_cast<useconds_t>(delayUs(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    // First only looking (the file as the kill left it), then opened as the game does.
    for (const bool look : {true, false}) {
      Lines lines;
      engine::StoreOptions o = Options(dir, lines);
      o.readOnly = look;
      engine::Store store(o);
      ASSERT_TRUE(lines.lines.empty()) << lines.lines.front();
      EXPECT_EQ(store.LoadRecord(), RecordFor(round + 1)) << (look ? "looking" : "opened");
      EXPECT_EQ(store.GetInt("SceneSaved", 1), 7);
      if (!look) {
        ASSERT_EQ(store.mode(), engine::Store::Mode::kReadWrite);
      }
    }
  }
}

}  // namespace
