// One frame of the idle city (update and fixed step): the city figure, the fourteen spend areas,
// the buildings and the camera's transparency ray, with the figure walking a loop under the
// joystick or standing in an area and throwing. The baseline is the same world without the city
// (the figure walking on open ground), so the ratio is what the city adds; the city frame is also
// printed as a share of the 3.3 ms frame budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "runtime/runtime.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/save_manager.h"
#include "game/core/tags.h"
#include "game/idle/idle_movement.h"
#include "game/idle/spend_areas.h"
#include "game/runner/camera_follow.h"
#include "game/runner/stacking_manager.h"

#include "bench/best_time.h"

namespace {

constexpr float kDt = 0.02f;  // one frame, exactly one fixed step
constexpr double kBudgetUs = 3300.0;

enum class Mode { Walking, Paying, NoCity };

struct CityBenchWorld {
  explicit CityBenchWorld(Mode mode) : mode_(mode) {
    world.log().ClearSinks();
    app::RegisterAllComponents(world.registry());
    engine::Resources& res = engine::Resources::Of(world);
    res.SetRoot(STACKMEN_DATA_DIR);
    input = std::make_shared<engine::ManualInputSource>();
    world.system<engine::InputSystem>().AddSource(input);
    {
      engine::CreationBatch batch(world);
      world.CreateObject("SaveManager")->AddComponent<game::SaveManager>();
      gm = world.CreateObject("GameManager")->AddComponent<game::GameManager>();
      engine::GameObject* rig = world.CreateObject("CameraRig");
      rig->AddComponent<game::CameraFollow>();
      engine::GameObject* cam = world.CreateObject("Main Camera", rig);
      cam->SetTag("MainCamera");
      cam->AddComponent<engine::Camera>();
      sm = world.CreateObject("StackManager")->AddComponent<game::StackingManager>();
      const engine::Quat none(1.0f, 0.0f, 0.0f, 0.0f);
      if (mode != Mode::NoCity) world.Instantiate(*res.Load("prefabs/City"), engine::Vec3(0.0f), none);
      engine::GameObject* canvas = world.Instantiate(*res.Load("prefabs/CityCanvas"), engine::Vec3(0.0f), none);
      canvas->transform().Find("FloatingJoystick")->gameObject().SetActive(true);
      // Standing in area seven: the dearest, so paying goes on for the whole measurement.
      const engine::Vec3 at = mode == Mode::Paying ? engine::Vec3(-2.5f, 0.0f, 46.0f) : engine::Vec3(0.0f, 0.0f, 18.0f);
      figure = world.Instantiate(*res.Load("prefabs/LevelEndStackMan"), at, none);
    }
    world.Frame(kDt);
    gm->isPlaying = true;
    sm->isEnded = true;
    if (mode != Mode::Paying) {
      input->Down(Centre());
      world.Frame(kDt);  // the joystick takes the finger where it went down
    }
    for (int i = 0; i < 100; ++i) Frame();  // the camera settles, the hidden areas go
  }

  static engine::Vec2 Centre() { return {540.0f, 600.0f}; }

  void Frame() {
    if (mode_ == Mode::Paying) {
      sm->colorMoney = 1e6f;
    } else {
      // The finger circles, so the figure walks a loop through the rows (and into what stands there).
      angle_ += 0.02f;
      input->Move(Centre() + 110.0f * engine::Vec2(std::cos(angle_), std::sin(angle_)));
    }
    world.Frame(kDt);
    if (mode_ == Mode::Paying)
      for (game::SpendAreaBehaviour* a : world.FindObjectsOfType<game::SpendAreaBehaviour>())
        if (a->spendObjects == game::SpendAreaBehaviour::SpendAreas::spendAreaSeven && a->TotalSpent > 500.0f)
          a->counter = a->TotalSpent = 0.0f;
  }

  engine::World world;
  std::shared_ptr<engine::ManualInputSource> input;
  game::GameManager* gm = nullptr;
  game::StackingManager* sm = nullptr;
  engine::GameObject* figure = nullptr;

 private:
  Mode mode_;
  float angle_ = 0.0f;
};

void Run(benchmark::State& state, Mode mode) {
  CityBenchWorld w(mode);
  const engine::Vec3 start = w.figure->transform().position();
  double walked = 0.0;
  const float money = w.sm->colorMoney;
  for (auto _ : state) {
    const engine::Vec3 before = w.figure->transform().position();
    w.Frame();
    walked += static_cast<double>(glm::length(w.figure->transform().position() - before));
  }
  // So a reading can be told from a figure that stood still or paid nothing.
  state.counters["walked_per_frame"] = benchmark::Counter(walked, benchmark::Counter::kAvgIterations);
  state.counters["ends_away"] = static_cast<double>(glm::length(w.figure->transform().position() - start));
  if (mode == Mode::Paying) state.counters["money_left"] = static_cast<double>(w.sm->colorMoney < money ? w.sm->colorMoney : money);
}

void BM_CityFrameNoCity(benchmark::State& state) { Run(state, Mode::NoCity); }
void BM_CityFrameWalking(benchmark::State& state) { Run(state, Mode::Walking); }
void BM_CityFramePaying(benchmark::State& state) { Run(state, Mode::Paying); }

BENCHMARK(BM_CityFrameNoCity)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CityFrameWalking)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CityFramePaying)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndReport(argc, argv, [](const bench::BestTimeReporter& r) {
    for (const char* name : {"BM_CityFrameWalking", "BM_CityFramePaying"})
      if (const auto t = r.Both(name, "BM_CityFrameNoCity"))
        std::printf("%s / no city = %.2f; %.1f us, %.3f of the %.1f ms frame budget\n", name, t->first / t->second,
                    t->first, t->first / kBudgetUs, kBudgetUs / 1000.0);
  });
}
