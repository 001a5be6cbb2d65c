/*
 * Each frame Update picks one input mode: level end first, then the remote oribelInput flag
 * decides between constant running and hold-to-run. Only the leader is moved here; SnakeMovement
 * places the other figures behind it, and Update steers that component through isSnakeMovement and
 * its enabled state. The speed field is shared: the presets, BoostMe and the SpeedChanger volumes
 * write it, Update reads it, and the last write wins. Animator states reach the figures through
 * ForEachFigure, which walks the list held by StackingManager.
 */
#include "game/runner/player_movement.h"

#include "engine/animator.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/remote_manager.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/snake_movement.h"
#include "game/runner/stacking_manager.h"

namespace game {

engine::Handle<PlayerMovement> PlayerMovement::instance;

namespace {
// Sideways limits for the leader's x, on both sides of zero: the wider one for constant running,
// the narrower one for hold-to-run and level end.
constexpr float kRunBound = 1.369f;
constexpr float kHoldBound = 1.179f;
constexpr float kLevelEndFactor = 0.25f;
constexpr float kLevelEndSpeedFactor = 1.4f;

// Calls f on the PlacementBehaviour of every live figure in the stack list.
template <class F>
void ForEachFigure(F&& f) {
  StackingManager* sm = StackingManager::instance.Get();
  if (!sm) return;
  // Copy: a state change must not invalidate the walk if the list changes underneath.
  const auto list = sm->myStackList;
  for (const auto& h : list)
    if (engine::GameObject* g = h.Get())
      if (auto* pb = g->GetComponent<PlacementBehaviour>()) f(*pb);
}

// Makes a track volume work once: the first figure to enter uses it up for the rest of the stack.
void DisableOwnCollider(engine::Component& c) {
  if (auto* col = c.GetComponent<engine::Collider>()) col->SetEnabled(false);
}
}  // namespace

void PlayerMovement::Describe(engine::TypeBuilder<PlayerMovement>& t) {
  t.Field("speed", &PlayerMovement::speed);
  t.Field("mainCharacter", &PlayerMovement::mainCharacter);
  t.Field("inputActivator", &PlayerMovement::inputActivator);
  t.Field("snakeMovement", &PlayerMovement::snakeMovement);
  t.Field("isLevelEnd", &PlayerMovement::isLevelEnd);
  t.Operation("StandartSpeed", &PlayerMovement::StandartSpeed);
  t.Operation("ColorAreaSpeed", &PlayerMovement::ColorAreaSpeed);
  t.Operation("FlySpeed", &PlayerMovement::FlySpeed);
  t.Operation("SetLevelEndSpeedDependsOnCount", &PlayerMovement::SetLevelEndSpeedDependsOnCount);
}

void PlayerMovement::Awake() { engine::RegisterInstance(instance, this); }

void PlayerMovement::Start() {
  speed = Remote().moveSpeed;
  inputActivator = 1.0f;
}

void PlayerMovement::StandartSpeed() { speed = Remote().moveSpeed; }
void PlayerMovement::ColorAreaSpeed() { speed = 2.45f; }
void PlayerMovement::FlySpeed() { speed = 5.8f; }
void PlayerMovement::SetLevelEndSpeedDependsOnCount() { speed = 2.85f; }

// Eases speed from its present value to 1.24 times the remote move speed within 0.1 s, then sets
// the plain move speed 0.3 s after the start. With a move speed of 4.2 the peak is 5.208. The end
// value is not the speed found at the start, so a preset such as FlySpeed applied before or during
// the boost is replaced.
engine::Routine PlayerMovement::BoostMe() {
  // The routine may belong to a figure, so it checks that this component still exists.
  const auto self = engine::Handle<PlayerMovement>::From(this);
  const float moveSpeed = Remote().moveSpeed;
  engine::To<float>([this] { return speed; }, [this](float v) { speed = v; }, moveSpeed * 1.24f, 0.1f).SetTarget(this);
  co_await engine::WaitSeconds(0.3f);
  if (PlayerMovement* pm = self.Get()) pm->speed = moveSpeed;
}

// Blocks sideways drags only: inputActivator is a factor in Swerve, while the forward step in
// Update does not use it.
engine::Routine PlayerMovement::DisableEnableInputForASecond() {
  const auto self = engine::Handle<PlayerMovement>::From(this);
  inputActivator = 0.0f;
  co_await engine::WaitSeconds(1.0f);
  if (PlayerMovement* pm = self.Get()) pm->inputActivator = 1.0f;
}

// Callers check that a touch exists before calling. The drag is scaled by frame time, factor and
// inputActivator, then x is clamped: at level end a 20 unit drag with dt 0.02 adds 20 * 0.02 *
// 0.25 = 0.1, so x = 1.15 would become 1.25 and is held at 1.179.
void PlayerMovement::Swerve(engine::GameObject& leader, float factor, float bound) {
  const engine::Touch touch = engine::Input::GetTouch(0);
  if (touch.phase != engine::TouchPhase::Moved) return;
  engine::Transform& t = leader.transform();
  const float dt = world().time().deltaTime;
  engine::Vec3 p = t.position() + engine::kRight * (touch.deltaPosition.x * dt * factor * inputActivator);
  p.x = engine::Clamp(p.x, -bound, bound);
  t.SetPosition(p);
  engine::Log("moved");
}

void PlayerMovement::Update() {
  engine::GameObject* leader = mainCharacter.Get();
  if (!leader || !IsPlaying()) return;
  const float dt = world().time().deltaTime;
  const bool touching = engine::Input::touchCount() >= 1;
  SnakeMovement* snake = snakeMovement.Get();
  // The field may be unset or its target gone; the registered instance then stands in, and it too
  // may be null.
  if (!snake) snake = SnakeMovement::instance.Get();
  engine::Transform& t = leader->transform();

  if (isLevelEnd) {
    if (!touching) {
      ForEachFigure([](PlacementBehaviour& pb) { pb.SetAnimToWaitingIdle(); });
      return;
    }
    // Switches the followers from the chain to the straight column; nothing in this class turns
    // the chain back on.
    if (snake) snake->isSnakeMovement = false;
    ForEachFigure([](PlacementBehaviour& pb) { pb.SetAnimToRun(); });
    // With the level-end preset of 2.85 the leader advances 2.85 * 1.4 = 3.99 units per second.
    t.SetPosition(t.position() + engine::kForward * (speed * kLevelEndSpeedFactor * dt));
    Swerve(*leader, kLevelEndFactor, kHoldBound);
    return;
  }

  if (!Remote().oribelInput) {
    t.SetPosition(t.position() + engine::kForward * (speed * dt));
    if (touching) Swerve(*leader, Remote().swerveSpeed, kRunBound);
    return;
  }

  if (touching) {
    if (snake) snake->SetEnabled(true);
    ForEachFigure([](PlacementBehaviour& pb) {
      pb.SetAnimToRun();
      // Undoes the zero animator speed set on release, without which a figure paused in Sneak
      // would stay frozen.
      if (auto* a = pb.myAnimator.Get()) a->speed = 1.0f;
    });
    t.SetPosition(t.position() + engine::kForward * (speed * dt));
    Swerve(*leader, Remote().swerveSpeed, kHoldBound);
    return;
  }
  if (snake) snake->SetEnabled(false);
  ForEachFigure([](PlacementBehaviour& pb) {
    pb.SetAnimToWaitingIdle();
    engine::Animator* a = pb.myAnimator.Get();
    // A sneaking figure is paused in its current pose until the next touch.
    if (a && a->IsInState("Sneak", 0)) {
      engine::Log("HIDINGGGGGGGGGGGG");
      a->speed = 0.0f;
    }
  });
}

void SpeedChanger::Describe(engine::TypeBuilder<SpeedChanger>& t) { t.Field("slowMode", &SpeedChanger::slowMode); }

void SpeedChanger::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("StackMan")) return;
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) {
    if (slowMode) pm->ColorAreaSpeed();
    else pm->StandartSpeed();
  }
  DisableOwnCollider(*this);
}

void SlowDownBehaviour::Describe(engine::TypeBuilder<SlowDownBehaviour>&) {}

void SlowDownBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("StackMan")) return;
  // minDistance is the divisor in the chain's pull, so a smaller value makes followers close up
  // faster.
  if (SnakeMovement* snake = SnakeMovement::instance.Get()) snake->minDistance = 0.055f;
  DisableOwnCollider(*this);
}

}  // namespace game
