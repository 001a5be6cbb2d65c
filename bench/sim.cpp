// The simulator's real-time factor: game seconds of level 1 played by the autopilot per second of
// wall time (the "rtf" counter), next to the same game idling on its start screen (no run, no
// figures moving). Read the rtf counters and the ratio of the two, not the absolute times.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "runtime/autopilot.h"
#include "runtime/runtime.h"
#include "engine/log.h"
#include "game/core/game_manager.h"

namespace {

constexpr int kFps = 60;

std::filesystem::path FreshSaveDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "stackmen-bench-sim-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void RunSecond(app::GameRuntime& runtime) {
  for (int i = 0; i < kFps; ++i) runtime.Frame(1.0f / kFps);
}

void Simulate(benchmark::State& state, bool play) {
  const std::filesystem::path save = FreshSaveDir();
  app::GameOptions options;
  options.dataDir = STACKMEN_DATA_DIR;
  options.saveDir = save;
  options.level = 1;
  auto runtime = std::make_unique<app::GameRuntime>();
  std::string error;
  if (!runtime->Boot(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  runtime->world().log().ClearSinks();
  if (play) runtime->AddInputSource(std::make_shared<app::Autopilot>());
  RunSecond(*runtime);  // start-up settles outside the timing
  int seconds = 0;
  for (auto _ : state) {
    RunSecond(*runtime);
    ++seconds;
    // A level result ends the run: start the level again outside the timing, so every measured
    // second is a second of play.
    if (play && runtime->result() != "none") {
      state.PauseTiming();
      runtime = std::make_unique<app::GameRuntime>();
      runtime->Boot(options, &error);
      runtime->world().log().ClearSinks();
      runtime->AddInputSource(std::make_shared<app::Autopilot>());
      RunSecond(*runtime);
      state.ResumeTiming();
    }
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
  runtime.reset();
  std::error_code ec;
  std::filesystem::remove_all(save, ec);
}

void BM_SimPlaySecond(benchmark::State& state) { Simulate(state, true); }
void BM_SimIdleSecond(benchmark::State& state) { Simulate(state, false); }
BENCHMARK(BM_SimIdleSecond)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimPlaySecond)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
