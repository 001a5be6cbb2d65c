// Cost of one world frame with 10,000 updating components, next to a plain loop of the same
// number of virtual calls. Read the ratio of the two, not the absolute times.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/world.h"

namespace {

constexpr int kCount = 10000;

class Ticker : public engine::Component {
 public:
  void Update() override { ++ticks; }
  long ticks = 0;
};

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
};
struct PlainTicker final : PlainBase {
  void Update() override { ++ticks; }
  long ticks = 0;
};
// A second class the loop could meet: with one implementation only, the compiler proves every
// call lands in PlainTicker and inlines it, and the baseline would make no virtual call at all.
struct PlainOther final : PlainBase {
  void Update() override { --ticks; }
  long ticks = 0;
};

void BM_PlainVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainBase>> items;
  for (int i = 0; i < kCount; ++i) items.push_back(std::make_unique<PlainTicker>());
  std::unique_ptr<PlainBase> other = std::make_unique<PlainOther>();
  benchmark::DoNotOptimize(other.get());
  for (auto _ : state) {
    for (auto& p : items) p->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainVirtualLoop);

// One object per component, as figures in a level are; a few share a parent.
void BM_SceneUpdate(benchmark::State& state) {
  engine::World world;
  world.log().ClearSinks();
  engine::GameObject* group = nullptr;
  for (int i = 0; i < kCount; ++i) {
    if (i % 100 == 0) group = world.CreateObject("group");
    world.CreateObject("ticker", group)->AddComponent<Ticker>();
  }
  world.time().fixedDeltaTime = 1e6f;  // Update only: no fixed steps in the measured frames
  world.Frame(0.0f);                   // Start
  for (auto _ : state) {
    world.Frame(1.0f / 300.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SceneUpdate);

}  // namespace

BENCHMARK_MAIN();
