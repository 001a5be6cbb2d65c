#pragma once
// A bare world with the real data root, a running level and a stack of figures made from the
// real figure prefab, for the track element tests.
#include <memory>
#include <string>

#include "engine/log.h"
#include "engine/world.h"
#include "services/services.h"

namespace engine {
class Collider;
class GameObject;
}  // namespace engine

namespace game {
class PlacementBehaviour;
class StackingManager;
class GameManager;
}  // namespace game

namespace track_test {

class TrackWorld {
 public:
  // figures: the stack size to start with (at least 1).
  explicit TrackWorld(int figures);
  ~TrackWorld();

  engine::World& world() { return world_; }
  game::StackingManager& stack();
  game::GameManager& game();
  services::MemoryRecorder& calls() { return recorder_; }
  engine::MemorySink& log() { return *log_; }

  // Instantiates a prefab from data/prefabs at a position (it wakes at once).
  engine::GameObject* Spawn(const std::string& prefab, engine::Vec3 at = engine::Vec3(0.0f));
  // Figure k of the stack list (0 = leader).
  game::PlacementBehaviour* Figure(size_t k);
  int StackSize();
  void Frames(int n) { world_.RunFrames(n, 1.0f / 60.0f); }
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

 private:
  services::Services services_;
  services::MemoryRecorder recorder_;
  engine::World world_;
  std::shared_ptr<engine::MemorySink> log_;
};

}  // namespace track_test
