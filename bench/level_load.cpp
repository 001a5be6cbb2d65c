// Loading a level template (objects, fields and references from its read and expanded files) against
// only parsing its JSON text, the first load of a root (every file read), and instantiating the loaded
// template into the scene as a level start does.
// Read the ratios to BM_ParseLevelJson, not the absolute times.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/runtime.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/tags.h"

namespace {

const char* const kLevel = "LevelData/Level1";

std::string LevelText() {
  std::ifstream in(std::filesystem::path(STACKMEN_DATA_DIR) / (std::string(kLevel) + ".json"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<engine::World> MakeWorld() {
  auto world = std::make_unique<engine::World>();
  world->log().ClearSinks();
  app::RegisterAllComponents(world->registry());
  engine::Resources& resources = engine::Resources::Of(*world);
  resources.SetRoot(STACKMEN_DATA_DIR);
  std::vector<std::string> tags = engine::EngineTags();
  for (const std::string& t : game::GameTags()) tags.push_back(t);
  resources.SetOptions(engine::CheckOptions{tags, true});
  return world;
}

void BM_ParseLevelJson(benchmark::State& state) {
  const std::string text = LevelText();
  for (auto _ : state) {
    auto j = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseLevelJson)->Unit(benchmark::kMicrosecond);

// Loads the level template again and again; a cold load forgets every file read in between, a warm
// one only the prototype (the files read stay while unchanged).
void LoadLevelTemplate(benchmark::State& state, bool cold) {
  auto world = MakeWorld();
  engine::Resources& resources = engine::Resources::Of(*world);
  for (auto _ : state) {
    engine::GameObject* prototype = resources.Load(kLevel);
    benchmark::DoNotOptimize(prototype);
    state.PauseTiming();
    if (prototype == nullptr) {
      state.SkipWithError("the level template does not load");
      break;
    }
    world->DestroyImmediate(prototype);
    if (cold) resources.SetRoot({});
    resources.SetRoot(STACKMEN_DATA_DIR);
    state.ResumeTiming();
  }
}

void BM_LoadLevelTemplate(benchmark::State& state) { LoadLevelTemplate(state, false); }
BENCHMARK(BM_LoadLevelTemplate)->Unit(benchmark::kMicrosecond);

// The first load of a root: every path resolved and every file read and expanded.
void BM_LoadLevelTemplateCold(benchmark::State& state) { LoadLevelTemplate(state, true); }
BENCHMARK(BM_LoadLevelTemplateCold)->Unit(benchmark::kMicrosecond);

void BM_InstantiateLevel(benchmark::State& state) {
  auto world = MakeWorld();
  engine::GameObject* prototype = engine::Resources::Of(*world).Load(kLevel);
  if (prototype == nullptr) {
    state.SkipWithError("the level template does not load");
    return;
  }
  for (auto _ : state) {
    engine::GameObject* level = world->Instantiate(*prototype);
    benchmark::DoNotOptimize(level);
    state.PauseTiming();
    world->DestroyImmediate(level);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InstantiateLevel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
