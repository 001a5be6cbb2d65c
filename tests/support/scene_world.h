#pragma once
// A bare engine world for the runner scene's components, without the app around it: the game's
// components and tags, the real data root and figure prefab, the managers, the camera rig, the
// player, the stack, scripted touches, and the log lines and haptics produced.
#include <memory>
#include <string>
#include <vector>

#include "game/register.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "services/recorder.h"
#include "services/services.h"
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

namespace testing_support {

// A base of its own for test worlds, so the services are the current ones before the world exists
// and outlive it; every service call is recorded. Prefs start empty with each world.
struct RecordedServices {
  RecordedServices() { svc.SetRecorder(&recorder); }
  services::Services svc;
  services::MemoryRecorder recorder;
};

class SceneWorld {
 public:
  static constexpr float kDt = 1.0f / 60.0f;

  SceneWorld();
  ~SceneWorld();
  // The haptics observer holds this object's address.
  SceneWorld(const SceneWorld&) = delete;
  SceneWorld& operator=(const SceneWorld&) = delete;

  // An instance of a prefab of the data root (a figure is not put in the stack list).
  engine::GameObject* Prefab(const std::string& path, engine::Vec3 at = engine::Vec3(0.0f));
  engine::GameObject* Figure(engine::Vec3 at) { return Prefab("prefabs/StackMan", at); }

  void Frames(int n, float dt = kDt);
  void Seconds(float s, float dt = kDt) { Frames(static_cast<int>(s / dt + 0.5f), dt); }

  engine::GameObject* At(size_t i) const;
  size_t HapticCount(engine::HapticType t) const;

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
  game::PlayerMovement* pm = nullptr;
  game::SnakeMovement* snake = nullptr;
  game::StackingManager* sm = nullptr;

 protected:
  // The scene, a step at a time, so that a world can set its own values between the steps; the
  // owner runs them inside one creation batch, so Awake sees those values.
  void AddManagers();
  // The rig and its "Main Camera" child.
  void AddCameraRig();
  void AddPlayer();
  // The stack manager, with `placedFigures` figures 1 apart along -z from the origin.
  void AddStack(int placedFigures);
};

}  // namespace testing_support
