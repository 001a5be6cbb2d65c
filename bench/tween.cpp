// One frame of 32,000 running float tweens against a plain loop that lerps the same 32,000 floats with
// the same curve: generic tweens (getter and setter) and direct ones (a float field through a pointer,
// the kind the engine's helpers make). Prints the tween / plain ratios after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tween.h"

#include "bench/best_time.h"

namespace {

constexpr int kCount = 32000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kDuration = 2.0f;

void BM_TweenFrame(benchmark::State& state) {
  engine::TweenSystem tweens;
  std::vector<float> values(kCount, 0.0f);
  for (int i = 0; i < kCount; ++i) {
    float* v = &values[static_cast<size_t>(i)];
    // Forever back and forth, so every iteration updates all of them.
    tweens.To<float>([v] { return *v; }, [v](float x) { *v = x; }, static_cast<float>(i % 100), kDuration)
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  for (auto _ : state) {
    tweens.Advance(kFrame, kFrame);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// What the engine's helpers create: tweens that write their float straight into its place.
void BM_TweenFrameDirect(benchmark::State& state) {
  engine::TweenSystem tweens;
  std::vector<float> values(kCount, 0.0f);
  for (int i = 0; i < kCount; ++i) {
    tweens.ToField(&values[static_cast<size_t>(i)], static_cast<float>(i % 100), kDuration)
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  for (auto _ : state) {
    tweens.Advance(kFrame, kFrame);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// As game code makes them: the fields belong to a component, which guards every tween (checked each
// frame, so a destroyed holder is never written).
class FieldHolder : public engine::Component {
 public:
  ENGINE_COMPONENT(FieldHolder)
  std::vector<float> values = std::vector<float>(kCount, 0.0f);
};

void BM_TweenFrameDirectOwned(benchmark::State& state) {
  engine::World world;
  FieldHolder* holder = world.CreateObject("holder")->AddComponent<FieldHolder>();
  engine::TweenSystem& tweens = world.system<engine::TweenSystem>();
  for (int i = 0; i < kCount; ++i) {
    tweens.ToField(&holder->values[static_cast<size_t>(i)], static_cast<float>(i % 100), kDuration, holder)
        .SetLoops(-1, engine::LoopType::Yoyo);
  }
  for (auto _ : state) {
    tweens.Advance(kFrame, kFrame);
    benchmark::DoNotOptimize(holder->values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_PlainLerpFrame(benchmark::State& state) {
  std::vector<float> values(kCount, 0.0f);
  std::vector<float> from(kCount, 0.0f);
  std::vector<float> to(kCount);
  for (int i = 0; i < kCount; ++i) to[static_cast<size_t>(i)] = static_cast<float>(i % 100);
  float elapsed = 0.0f;
  for (auto _ : state) {
    elapsed += kFrame;
    if (elapsed >= kDuration) elapsed -= kDuration;
    const float e = engine::EaseValue(engine::kDefaultEase, elapsed / kDuration);
    for (size_t i = 0; i < values.size(); ++i) values[i] = from[i] + (to[i] - from[i]) * e;
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_TweenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrameDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrameDirectOwned)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLerpFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndReport(argc, argv, [](const bench::BestTimeReporter& r) {
    if (const auto t = r.Both("BM_TweenFrame", "BM_PlainLerpFrame"))
      std::printf("tween frame / plain lerp frame (%d floats) = %.2f\n", kCount, t->first / t->second);
    if (const auto t = r.Both("BM_TweenFrameDirect", "BM_PlainLerpFrame"))
      std::printf("direct tween frame / plain lerp frame (%d floats) = %.2f\n", kCount, t->first / t->second);
    if (const auto t = r.Both("BM_TweenFrameDirectOwned", "BM_PlainLerpFrame"))
      std::printf("owned direct tween frame / plain lerp frame (%d floats) = %.2f\n", kCount, t->first / t->second);
  });
}
