#pragma once
// A small world for the runner's components: the real figure prefab and data root, a game manager,
// the stack manager, the player and chain movement, a camera rig, scripted touches, and the log
// lines and haptics it produced.
#include <memory>
#include <string>
#include <vector>

#include "app/src/runtime.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/prefs.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/save_manager.h"
#include "game/core/tags.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/snake_movement.h"
#include "game/runner/stacking_manager.h"

namespace runner_test {

struct WorldOptions {
  int stackLevel = 0;      // figures spawned on start = 5 × this
  int placedFigures = 1;   // figures in the level before start, 1 apart along -z from the origin
  bool playing = true;     // GameManager.isPlaying after the first frame
  bool oribelInput = false;
  float swerveSpeed = 0.25f;
};

class RunnerWorld {
 public:
  explicit RunnerWorld(WorldOptions o = {}) : options(o) {
    world.log().ClearSinks();
    log = std::make_shared<engine::MemorySink>();
    world.log().AddSink(log);
    app::RegisterAllComponents(world.registry());
    engine::Resources& res = engine::Resources::Of(world);
    res.SetRoot(STACKMEN_DATA_DIR);
    std::vector<std::string> tags = engine::EngineTags();
    for (const std::string& t : game::GameTags()) tags.push_back(t);
    res.SetOptions(engine::CheckOptions{tags, true});
    input = std::make_shared<engine::ManualInputSource>();
    world.system<engine::InputSystem>().AddSource(input);
    hapticObserver = world.system<engine::HapticsSystem>().AddObserver([this](engine::HapticType t) { haptics.push_back(t); });

    engine::CreationBatch batch(world);
    auto* remoteObj = world.CreateObject("RemoteManager");
    remote = remoteObj->AddComponent<game::RemoteManager>();
    auto* saveObj = world.CreateObject("SaveManager");
    save = saveObj->AddComponent<game::SaveManager>();
    gm = world.CreateObject("GameManager")->AddComponent<game::GameManager>();

    rig = world.CreateObject("CameraRig");
    rig->transform().SetPosition({0.0f, 4.2f, -6.2f});
    cam = rig->AddComponent<game::CameraFollow>();
    cam->offset = {0.0f, 4.2f, -6.2f};
    auto* camObj = world.CreateObject("Main Camera", rig);
    camObj->SetTag("MainCamera");
    camera = camObj->AddComponent<engine::Camera>();
    counter = world.CreateObject("Counter");
    counter->AddComponent<engine::TextMesh>();
    cam->counterSprite = engine::Handle<engine::GameObject>::From(counter);

    auto* player = world.CreateObject("Player");
    pm = player->AddComponent<game::PlayerMovement>();
    snake = player->AddComponent<game::SnakeMovement>();
    pm->snakeMovement = engine::Handle<game::SnakeMovement>::From(snake);

    sm = world.CreateObject("StackManager")->AddComponent<game::StackingManager>();
    sm->stackManPrefab.path = "prefabs/StackMan";
    sm->RainbowMat = engine::Resources::Of(world).Get<engine::Material>("materials/Rainbow");
    for (int i = 0; i < o.placedFigures; ++i) {
      engine::GameObject* f = Figure({0.0f, 0.0f, -static_cast<float>(i)});
      sm->myStackList.push_back(engine::Handle<engine::GameObject>::From(f));
    }
  }
  ~RunnerWorld() {
    if (auto* h = world.findSystem<engine::HapticsSystem>()) h->RemoveObserver(hapticObserver);
  }

  // A figure from the real prefab (not in the stack list).
  engine::GameObject* Figure(engine::Vec3 at) {
    engine::GameObject* proto = engine::Resources::Of(world).Load("prefabs/StackMan");
    return world.Instantiate(*proto, at, engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  }

  // The first frame: values set after Awake, then Start runs.
  void Begin(float dt = 1.0f / 60.0f) {
    remote->oribelInput = options.oribelInput;
    remote->swerveSpeed = options.swerveSpeed;
    save->StackLevel = options.stackLevel;
    world.Frame(dt);
    gm->isPlaying = options.playing;
  }
  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) world.Frame(dt);
  }
  void Seconds(float s, float dt = 1.0f / 60.0f) { Frames(static_cast<int>(s / dt + 0.5f), dt); }

  engine::GameObject* At(size_t i) const { return i < sm->myStackList.size() ? sm->myStackList[i].Get() : nullptr; }
  game::PlacementBehaviour* Pb(size_t i) const {
    engine::GameObject* g = At(i);
    return g ? g->GetComponent<game::PlacementBehaviour>() : nullptr;
  }
  size_t HapticCount(engine::HapticType t) const {
    size_t n = 0;
    for (auto h : haptics) n += h == t;
    return n;
  }

  // A static trigger volume with a tag and, optionally, a coloured material.
  engine::Collider* Volume(const std::string& tag, engine::Vec3 at, const engine::Color* color = nullptr,
                           bool skinned = false) {
    engine::GameObject* g = world.CreateObject(tag);
    g->SetTag(tag);
    g->transform().SetPosition(at);
    auto* box = g->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    if (color) {
      if (skinned) {
        engine::GameObject* body = world.CreateObject("Body", g);
        body->AddComponent<engine::SkinnedMeshRenderer>()->SetSharedMaterial(engine::Material::Create("toony", *color));
      } else {
        g->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(engine::Material::Create("toony", *color));
      }
    }
    return box;
  }

  WorldOptions options;
  engine::World world;
  std::shared_ptr<engine::MemorySink> log;
  std::shared_ptr<engine::ManualInputSource> input;
  std::vector<engine::HapticType> haptics;
  int hapticObserver = -1;
  game::RemoteManager* remote = nullptr;
  game::SaveManager* save = nullptr;
  game::GameManager* gm = nullptr;
  engine::GameObject* rig = nullptr;
  game::CameraFollow* cam = nullptr;
  engine::Camera* camera = nullptr;
  engine::GameObject* counter = nullptr;
  game::PlayerMovement* pm = nullptr;
  game::SnakeMovement* snake = nullptr;
  game::StackingManager* sm = nullptr;
};

// The figures' shared material colour.
inline engine::Color FigureColor(RunnerWorld& w) {
  return engine::Resources::Of(w.world).Get<engine::Material>("materials/StickMan")->color();
}

}  // namespace runner_test
