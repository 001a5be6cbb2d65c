// One frame of the chain run (update and fixed step) with 200 figures following the leader,
// against the same world with the figures standing still. Reported per figure, with the
// following / standing ratio printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/tags.h"
#include "game/runner/camera_follow.h"
#include "game/runner/player_movement.h"
#include "game/runner/snake_movement.h"
#include "game/runner/stacking_manager.h"

#include "bench/best_time.h"

namespace {

constexpr int kFigures = 200;
constexpr float kDt = 0.02f;  // one frame, exactly one fixed step

// The real figure prefab, the managers and a camera rig; following = the run is live.
struct ChainWorld {
  explicit ChainWorld(bool following) {
    world.log().ClearSinks();
    app::RegisterAllComponents(world.registry());
    engine::Resources& res = engine::Resources::Of(world);
    res.SetRoot(STACKMEN_DATA_DIR);
    gm = world.CreateObject("GameManager")->AddComponent<game::GameManager>();
    auto* rig = world.CreateObject("CameraRig");
    rig->AddComponent<game::CameraFollow>();
    auto* player = world.CreateObject("Player");
    pm = player->AddComponent<game::PlayerMovement>();
    snake = player->AddComponent<game::SnakeMovement>();
    sm = world.CreateObject("StackManager")->AddComponent<game::StackingManager>();
    sm->stackManPrefab.path = "prefabs/StackMan";
    engine::GameObject* proto = res.Load("prefabs/StackMan");
    for (int i = 0; i < kFigures; ++i) {
      engine::GameObject* f = world.Instantiate(*proto, {0.0f, 0.0f, -0.3f * static_cast<float>(i)},
                                                engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
      sm->myStackList.push_back(engine::Handle<engine::GameObject>::From(f));
    }
    world.Frame(kDt);
    gm->isPlaying = following;
    if (!following) {
      // Standing: nothing moves the figures; the rest of the frame (physics, animators) is the same.
      pm->SetEnabled(false);
      snake->SetEnabled(false);
    }
    for (int i = 0; i < 50; ++i) world.Frame(kDt);  // let the chain stretch out
  }
  engine::World world;
  game::GameManager* gm = nullptr;
  game::PlayerMovement* pm = nullptr;
  game::SnakeMovement* snake = nullptr;
  game::StackingManager* sm = nullptr;
};

void Run(benchmark::State& state, bool following) {
  ChainWorld w(following);
  for (auto _ : state) {
    // Keep the leader on a short loop of track so the run never ends.
    if (engine::GameObject* leader = w.sm->Leader(); leader && leader->transform().position().z > 400.0f)
      leader->transform().SetPosition({0.0f, 0.0f, 0.0f});
    w.world.Frame(kDt);
  }
  state.counters["per_figure"] =
      benchmark::Counter(static_cast<double>(kFigures), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_ChainFrameFollowing(benchmark::State& state) { Run(state, true); }
void BM_ChainFrameStanding(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_ChainFrameStanding)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainFrameFollowing)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndReport(argc, argv, [](const bench::BestTimeReporter& r) {
    if (const auto t = r.Both("BM_ChainFrameFollowing", "BM_ChainFrameStanding"))
      std::printf("chain frame following / standing (%d figures) = %.2f; per figure %.3f us following, %.3f us standing\n",
                  kFigures, t->first / t->second, t->first / kFigures, t->second / kFigures);
  });
}
