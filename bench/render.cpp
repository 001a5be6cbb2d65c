// Frame render time at 540x960 on whatever GL the machine offers (llvmpipe here): a chain of 200 running
// figures against the same frame with only the track, side by side. Compare the two, not absolute numbers.

#include "render/context.h"
#include "render/renderer.h"
#include "tests/render/fixtures/runner_scene.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kW = 540, kH = 960;

struct Gl {
  std::unique_ptr<render::HeadlessContext> ctx;
  std::unique_ptr<render::Renderer> renderer;
};

Gl* Shared() {
  static Gl* gl = [] {
    auto* g = new Gl();
    std::string error;
    g->ctx = render::HeadlessContext::Create(kW, kH, &error);
    if (!g->ctx) {
      std::fprintf(stderr, "bench_render: %s\n", error.c_str());
      return g;
    }
    g->renderer = std::make_unique<render::Renderer>();
    if (!g->renderer->Init(&error)) {
      std::fprintf(stderr, "bench_render: %s\n", error.c_str());
      g->renderer.reset();
    }
    return g;
  }();
  return gl;
}

void DrawFrames(benchmark::State& state, const render::FrameDesc& frame) {
  Gl* gl = Shared();
  if (!gl->renderer) {
    state.SkipWithError("no GL context");
    return;
  }
  gl->ctx->Bind();
  gl->renderer->Draw(frame, kW, kH);  // warm-up: shader compilation and glyph baking
  glFinish();
  for (auto _ : state) {
    gl->renderer->Draw(frame, kW, kH);
    glFinish();  // count the rendering, not just the queuing
  }
  state.counters["instances"] = gl->renderer->lastStats().instances;
  state.counters["draws"] = gl->renderer->lastStats().drawCalls;
}

void BM_TrackOnly(benchmark::State& state) { DrawFrames(state, render_fixture::MakeRunnerScene(0, true).frame); }
void BM_TwoHundredFigures(benchmark::State& state) { DrawFrames(state, render_fixture::MakeRunnerScene(200).frame); }

BENCHMARK(BM_TrackOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoHundredFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
