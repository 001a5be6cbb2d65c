// One frame of a running crowd (the real crowd figure, the crowd manager and its pull) against
// the same crowd whose figures each carry a solid capsule, so Bullet steps one dynamic body per
// figure. Both at 200 and 2,000 figures; the ratio is printed after the run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/runtime.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/crowd/crowd_colors.h"
#include "game/runner/camera_follow.h"
#include "game/runner/player_movement.h"
#include "game/runner/stacking_manager.h"

#include "bench/best_time.h"

namespace {

constexpr float kDt = 0.02f;  // one frame, exactly one fixed step

struct CrowdWorld {
  CrowdWorld(int figures, bool solid, int warmUp) {
    world.log().ClearSinks();
    app::RegisterAllComponents(world.registry());
    engine::Resources& res = engine::Resources::Of(world);
    res.SetRoot(STACKMEN_DATA_DIR);
    gm = world.CreateObject("GameManager")->AddComponent<game::GameManager>();
    world.CreateObject("CameraRig")->AddComponent<game::CameraFollow>();
    world.CreateObject("Player")->AddComponent<game::PlayerMovement>();
    centre = world.CreateObject("CrowdCentre");
    centre->AddComponent<game::CrowdManager>();
    centre->AddComponent<game::CrowdMovementManager>();
    auto* trigger = centre->AddComponent<engine::BoxCollider>();
    trigger->isTrigger = true;
    trigger->size = {0.1f, 1.0f, 0.3f};  // as in the levels: thin, so it takes one door of a pair
    centre->AddComponent<engine::Rigidbody>()->isKinematic = true;
    auto* sm = world.CreateObject("StackManager")->AddComponent<game::StackingManager>();
    sm->stackManPrefab.path = "prefabs/CrowdStackMan";
    engine::GameObject* proto = res.Load("prefabs/CrowdStackMan");
    for (int i = 0; i < figures; ++i) {
      // A loose disc behind the centre that the pull packs during the warm-up.
      const float a = static_cast<float>(i) * 2.39996f;
      const float r = 0.1f * std::sqrt(static_cast<float>(i));
      engine::GameObject* f = world.Instantiate(*proto, {r * std::cos(a), 0.0f, r * std::sin(a) - 1.0f},
                                                engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
      if (solid) {
        auto* body = f->AddComponent<engine::CapsuleCollider>();
        body->center = {0.0f, 2.65f, 0.0f};
        body->radius = 2.0f;
        body->height = 5.3f;
      }
      sm->myStackList.push_back(engine::Handle<engine::GameObject>::From(f));
    }
    world.Frame(kDt);
    gm->isPlaying = true;
    for (int i = 0; i < warmUp; ++i) Frame();
  }
  void Frame() {
    // A short loop of track so the run never ends; the crowd follows the centre back.
    if (centre->transform().position().z > 300.0f) centre->transform().SetPosition({0.0f, 0.0f, 0.0f});
    world.Frame(kDt);
  }
  engine::World world;
  game::GameManager* gm = nullptr;
  engine::GameObject* centre = nullptr;
};

// The pull packs a large crowd over its first few hundred frames, and a packed frame costs more: the
// crowd is timed once it has settled (the solid bodies, far slower, settle sooner and are timed earlier).
void Run(benchmark::State& state, bool solid) {
  CrowdWorld w(static_cast<int>(state.range(0)), solid, solid ? 50 : 400);
  for (auto _ : state) w.Frame();
}

void BM_CrowdFrameOurs(benchmark::State& state) { Run(state, false); }
void BM_CrowdFrameSolidBodies(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_CrowdFrameSolidBodies)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdFrameOurs)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndReport(argc, argv, [](const bench::BestTimeReporter& r) {
    for (const char* n : {"200", "2000"})
      if (const auto t = r.Both(std::string("BM_CrowdFrameOurs/") + n, std::string("BM_CrowdFrameSolidBodies/") + n))
        std::printf("crowd frame, %s figures: ours / one solid body each = %.3f (%.3f ms vs %.3f ms)\n", n,
                    t->first / t->second, t->first, t->second);
  });
}
