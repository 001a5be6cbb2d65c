#pragma once
// A small world for the level-end pieces: the real data root and figure prefab, the game's
// managers, the stack, a camera rig, scripted touches, a services recorder, and the log lines and
// haptics produced.
#include <memory>
#include <string>
#include <vector>

#include "app/src/runtime.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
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
#include "services/recorder.h"
#include "services/services.h"

namespace levelend_test {

class LevelEndWorld {
 public:
  // `figures` figures stand in the level before start, 1 apart along -z; none spawn on start.
  explicit LevelEndWorld(int figures = 1) {
    engine::PlayerPrefs::Bind(nullptr);
    engine::PlayerPrefs::DeleteAll();
    svc.SetRecorder(&recorder);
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
    hapticObserver =
        world.system<engine::HapticsSystem>().AddObserver([this](engine::HapticType t) { haptics.push_back(t); });

    engine::CreationBatch batch(world);
    remote = world.CreateObject("RemoteManager")->AddComponent<game::RemoteManager>();
    save = world.CreateObject("SaveManager")->AddComponent<game::SaveManager>();
    save->StackLevel = 0;
    gm = world.CreateObject("GameManager")->AddComponent<game::GameManager>();
    rig = world.CreateObject("CameraRig");
    cam = rig->AddComponent<game::CameraFollow>();
    world.CreateObject("Main Camera", rig)->AddComponent<engine::Camera>()->gameObject().SetTag("MainCamera");
    auto* player = world.CreateObject("Player");
    pm = player->AddComponent<game::PlayerMovement>();
    snake = player->AddComponent<game::SnakeMovement>();
    sm = world.CreateObject("StackManager")->AddComponent<game::StackingManager>();
    sm->stackManPrefab.path = "prefabs/StackMan";
    for (int i = 0; i < figures; ++i)
      sm->myStackList.push_back(engine::Handle<engine::GameObject>::From(Figure({0.0f, 0.0f, -static_cast<float>(i)})));
  }
  ~LevelEndWorld() {
    if (auto* h = world.findSystem<engine::HapticsSystem>()) h->RemoveObserver(hapticObserver);
    engine::PlayerPrefs::DeleteAll();
  }

  engine::GameObject* Figure(engine::Vec3 at) {
    engine::GameObject* proto = engine::Resources::Of(world).Load("prefabs/StackMan");
    return world.Instantiate(*proto, at, engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  engine::GameObject* Prefab(const std::string& path, engine::Vec3 at = engine::Vec3(0.0f)) {
    engine::GameObject* proto = engine::Resources::Of(world).Load(path);
    return world.Instantiate(*proto, at, engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
  }

  // The first frame (Awake and Start), then the run is live.
  void Begin() {
    world.Frame(kDt);
    gm->isPlaying = true;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kDt);
  }
  void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }

  engine::GameObject* At(size_t i) const { return i < sm->myStackList.size() ? sm->myStackList[i].Get() : nullptr; }
  size_t Live() const {
    size_t n = 0;
    for (const auto& h : sm->myStackList) n += h.Get() != nullptr;
    return n;
  }
  size_t HapticCount(engine::HapticType t) const {
    size_t n = 0;
    for (auto h : haptics) n += h == t;
    return n;
  }

  static constexpr float kDt = 1.0f / 60.0f;
  services::Services svc;
  services::MemoryRecorder recorder;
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
  game::PlayerMovement* pm = nullptr;
  game::SnakeMovement* snake = nullptr;
  game::StackingManager* sm = nullptr;
};

}  // namespace levelend_test
