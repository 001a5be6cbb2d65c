// Cost of saving the progress record next to the floor set by one durable SQLite commit.
// Compare BM_StoreSaveRecord with BM_RawOneRowCommit/2 (same WAL + synchronous FULL settings);
// BM_RawOneRowCommit/1 (synchronous NORMAL) shows what the full sync itself costs.
// On a shared machine the disk's sync time drifts between the two runs: BM_StoreSavePaired does both
// in the same loop, alternating, and its `ratio` counter is the median ratio of neighbouring pairs.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/store.h"

namespace {

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stackmen-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The shape of the game's progress record: 20 integers and 19 flags.
engine::Record ProgressRecord(int32_t n) {
  engine::Record r;
  for (int i = 0; i < 20; ++i) r["int" + std::to_string(i)] = n + i;
  for (int i = 0; i < 19; ++i) r["bool" + std::to_string(i)] = (n + i) % 2 == 0;
  return r;
}

void BM_StoreSaveRecord(benchmark::State& state) {
  BenchDir dir;
  engine::StoreOptions o;
  o.directory = dir.path();
  engine::Store store(o);
  int32_t n = 0;
  for (auto _ : state) {
    if (!store.SaveRecord(ProgressRecord(++n))) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_StoreSaveRecord)->Unit(benchmark::kMicrosecond);

// One row committed durably per Commit, with the store's settings.
class RawCommitter {
 public:
  RawCommitter(const std::filesystem::path& file, int64_t synchronous) {
    sqlite3_open(file.c_str(), &db_);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    const std::string sync = "PRAGMA synchronous=" + std::to_string(synchronous);
    sqlite3_exec(db_, sync.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO t(id, v) VALUES(1, ?1)", -1, &put_, nullptr);
  }
  ~RawCommitter() {
    sqlite3_finalize(put_);
    sqlite3_close(db_);
  }
  RawCommitter(const RawCommitter&) = delete;
  RawCommitter& operator=(const RawCommitter&) = delete;

  bool Commit(int64_t v) {
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(put_, 1, v);
    const bool inserted = sqlite3_step(put_) == SQLITE_DONE;
    sqlite3_reset(put_);
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && inserted;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
};

void BM_RawOneRowCommit(benchmark::State& state) {
  BenchDir dir;
  RawCommitter raw(dir.path() / "raw.db", state.range(0));
  int64_t n = 0;
  for (auto _ : state) {
    if (!raw.Commit(++n)) state.SkipWithError("commit failed");
  }
}
BENCHMARK(BM_RawOneRowCommit)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The same save and raw commit as above, interleaved (the order flipping each iteration) on one
// disk, so both see the same load. Counters: the median save and commit times and the median ratio.
void BM_StoreSavePaired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchDir dir;
  engine::StoreOptions o;
  o.directory = dir.path();
  engine::Store store(o);
  RawCommitter raw(dir.path() / "raw.db", 2);
  std::vector<double> saves;
  std::vector<double> commits;
  std::vector<double> ratios;
  int32_t n = 0;
  auto timeSave = [&] {
    const auto t = Clock::now();
    if (!store.SaveRecord(ProgressRecord(++n))) state.SkipWithError("save failed");
    saves.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  };
  auto timeCommit = [&] {
    const auto t = Clock::now();
    if (!raw.Commit(n)) state.SkipWithError("commit failed");
    commits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  };
  for (auto _ : state) {
    if (n % 2 == 0) {
      timeSave();
      timeCommit();
    } else {
      timeCommit();
      timeSave();
    }
    ratios.push_back(saves.back() / commits.back());
  }
  state.counters["save_us"] = Median(saves);
  state.counters["raw_us"] = Median(commits);
  state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_StoreSavePaired)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
