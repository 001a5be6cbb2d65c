#pragma once
// A player of our own: it reads the scene the way a person reads the screen (what lies ahead of
// the leader: obstacles, gates and their numbers, colours) and answers with finger events through
// the same input path as a real touch. It drives demos, `--autopilot` runs and soaks.
#include <optional>
#include <vector>

#include "engine/input.h"
#include "engine/math.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace app {

class Autopilot final : public engine::InputSource {
 public:
  struct Options {
    // Also taps the win screen's or the lose screen's button (soak runs go from level to level).
    bool pressResultButtons = false;
    float lookAhead = 9.0f;  // how far down the track it reads, in units
    // A deliberately bad player: it heads for what a good one avoids (tests that levels can be lost).
    bool contrary = false;
  };
  Autopilot() = default;
  explicit Autopilot(Options options) : options_(options) {}

  void Poll(double now, std::vector<engine::InputEvent>& out) override;

  // The lane it wants the leader in, for tests and debugging; nullopt when there is no leader.
  std::optional<float> lastTargetX() const { return lastTarget_; }

  // The x the leader should run at, given what lies ahead (exposed for tests).
  static float ChooseLane(engine::World& world, engine::Vec3 leader, float lookAhead, float currentTarget,
                          bool contrary = false);

 private:
  void Tap(engine::Vec2 at, std::vector<engine::InputEvent>& out);
  void Steer(double dt, std::vector<engine::InputEvent>& out);
  void Release(std::vector<engine::InputEvent>& out);
  bool TapLevelEndClaim(double now, std::vector<engine::InputEvent>& out);
  bool TapFightButton(double now, std::vector<engine::InputEvent>& out);

  Options options_;
  bool fingerDown_ = false;
  engine::Vec2 finger_{0.0f};
  double lastPoll_ = -1.0;
  double waitUntil_ = 0.0;
  bool pendingUp_ = false;
  std::optional<float> lastTarget_;
  const void* sceneKey_ = nullptr;  // the scene the taps belong to (a reload starts over)
};

}  // namespace app
