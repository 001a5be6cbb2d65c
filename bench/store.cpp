// Cost of saving the progress record next to the floor set by one durable SQLite commit.
// Compare BM_StoreSaveRecord with BM_RawOneRowCommit/2 (same WAL + synchronous FULL settings);
// BM_RawOneRowCommit/1 (synchronous NORMAL) shows what the full sync itself costs.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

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

void BM_RawOneRowCommit(benchmark::State& state) {
  BenchDir dir;
  sqlite3* db = nullptr;
  sqlite3_open((dir.path() / "raw.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  const std::string sync = "PRAGMA synchronous=" + std::to_string(state.range(0));
  sqlite3_exec(db, sync.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t(id, v) VALUES(1, ?1)", -1, &put, nullptr);
  int64_t n = 0;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(put, 1, ++n);
    if (sqlite3_step(put) != SQLITE_DONE) state.SkipWithError("insert failed");
    sqlite3_reset(put);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("commit failed");
  }
  sqlite3_finalize(put);
  sqlite3_close(db);
}
BENCHMARK(BM_RawOneRowCommit)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
