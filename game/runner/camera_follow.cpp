/*
 * Eases the rig towards an offset from the object it follows. LateUpdate does this during the run,
 * and FixedUpdate takes over once EndSettings has set `endTargetBool`. LevelEndCameraAction drops
 * the target and leaves the rig to timed moves; EndRotation makes the next one, and
 * FollowEndTarget then turns the resulting position into a new offset and resumes the follow on
 * `endTarget`. FrameLevelEnd has to come before those moves if they are to frame the tower. The
 * fly mode works beside the follow by tweening `yAmount` and `zAmonut`, which are added to the
 * offset.
 */
#include "game/runner/camera_follow.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/levelend/level_end_controller.h"
#include "game/runner/stacking_manager.h"
#include "game/track/remind_manager.h"

namespace game {

using engine::Vec3;

engine::Handle<CameraFollow> CameraFollow::instance;

namespace {
// Beyond this distance from the track's middle, Update asks for the wide view.
constexpr float kEdgeX = 1.2f;
constexpr float kWideFov = 70.0f;
constexpr float kNormalFov = 60.0f;
constexpr float kMoveTime = 0.6f;
// Framing of the tower's top: looking back from beyond the runway's end at the gathering figures,
// then level with the tower, far enough that a figure jumping past stays small.
constexpr float kGatherDistance = 6.5f;
constexpr float kGatherAhead = 1.2f;  // the figures gather this far before the tower's top
constexpr float kTowerDistance = 5.0f;
constexpr float kTowerEyeY = -0.35f;

// The tween reads and writes the field through a reference, so the field must live as long as the
// tween runs. Passing a member of `owner` meets that as long as the owner lives.
void TweenFloat(engine::Component& owner, float& field, float to, float duration) {
  engine::To<float>([&field] { return field; }, [&field](float v) { field = v; }, to, duration).SetTarget(&owner);
}
}  // namespace

// The names are plain strings: renaming a member does not rename its entry, and whatever refers to
// the entry depends on the exact spelling, `zAmonut` included.
void CameraFollow::Describe(engine::TypeBuilder<CameraFollow>& t) {
  t.Field("target", &CameraFollow::target);
  t.Field("smoothSpeed", &CameraFollow::smoothSpeed);
  t.Field("offset", &CameraFollow::offset);
  t.Field("counterSprite", &CameraFollow::counterSprite);
  t.Field("endTarget", &CameraFollow::endTarget);
  t.Field("success", &CameraFollow::success);
  t.Field("endTargetBool", &CameraFollow::endTargetBool);
  t.Field("yAmount", &CameraFollow::yAmount);
  t.Field("zAmonut", &CameraFollow::zAmonut);
  t.Field("counterPos", &CameraFollow::counterPos);
  t.Field("oneTime", &CameraFollow::oneTime);
  t.Field("wind", &CameraFollow::wind);
  t.Field("tapHoldUI", &CameraFollow::tapHoldUI);
  t.Field("isFinish", &CameraFollow::isFinish);
  t.Operation("ActivateCamera", &CameraFollow::ActivateCamera);
  t.Operation("StopTheCamera", &CameraFollow::StopTheCamera);
  t.Operation("EndSettings", &CameraFollow::EndSettings);
  t.Operation("Endgame", &CameraFollow::Endgame);
  t.Operation("LevelEndCameraAction", &CameraFollow::LevelEndCameraAction);
  t.Operation("EndRotation", &CameraFollow::EndRotation);
  t.Operation("BusPose", &CameraFollow::BusPose);
  t.Operation("FlyMode", &CameraFollow::FlyMode);
  t.Operation("ExitFlyMode", &CameraFollow::ExitFlyMode);
}

void CameraFollow::Awake() { engine::RegisterInstance(instance, this); }

void CameraFollow::Start() {
  // Ease the camera in.
  smoothSpeed = 0.01f;
  // `smoothSpeed` is the share of the remaining distance covered per step, so the follow goes from
  // 1% to 12.5% of the gap within two seconds.
  TweenFloat(*this, smoothSpeed, 0.125f, 2.0f);
}

// Between LevelEndCameraAction and the end of FollowEndTarget's wait this returns null, which
// keeps Update and LateUpdate from working against the timed moves.
engine::GameObject* CameraFollow::Followed() const {
  if (!levelEnd_) return target.Get();
  return followingTower_ ? endTarget.Get() : nullptr;
}

void CameraFollow::Update() {
  engine::GameObject* t = Followed();
  if (!t || endTargetBool) return;
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  const float x = t->transform().position().x;
  const float wanted = (x < -kEdgeX || (x > kEdgeX && !isFinish)) ? kWideFov : kNormalFov;
  // The frame time serves as the blend share: at 60 frames a second a gap of 10 degrees closes by
  // about 0.17 in the first frame, and more slowly as it shrinks.
  cam->fieldOfView = engine::Lerp(cam->fieldOfView, wanted, world().time().deltaTime);
}

void CameraFollow::LateUpdate() {
  engine::GameObject* t = Followed();
  // A `smoothSpeed` of 0 freezes the counter as well as the rig, since both are moved below.
  if (!t || smoothSpeed == 0.0f || endTargetBool) return;
  Vec3 tp = t->transform().position();
  // Down the tower the dummy may pass the last block; the view stays on the block it reached.
  if (followingTower_)
    if (const LevelEndController* c = LevelEndController::instance.Get())
      if (const engine::GameObject* block = c->curLevelBlock.Get()) tp.y = std::max(tp.y, block->transform().position().y);
  // The x is the offset's alone, so the rig does not sway with the leader's sideways steps.
  // FollowEndTarget relies on this when it stores an absolute x in the offset.
  const Vec3 desired{offset.x, tp.y + offset.y + yAmount, tp.z + offset.z + zAmonut};
  transform().SetPosition(engine::Lerp(transform().position(), desired, smoothSpeed));
  // Placed without easing, so the counter stays right above the figure while the rig lags behind.
  if (engine::GameObject* counter = counterSprite.Get()) counter->transform().SetPosition({tp.x, tp.y + counterPos, tp.z});
}

// The follow after EndSettings. It uses `target` directly, follows sideways too, and puts the
// counter on the target itself. LateUpdate returns under the same flag, so the two do not both
// move the rig.
void CameraFollow::FixedUpdate() {
  if (!endTargetBool) return;
  engine::GameObject* t = target.Get();
  if (!t) return;
  const Vec3 tp = t->transform().position();
  const Vec3 desired = tp + offset + Vec3(0.0f, yAmount, zAmonut);
  transform().SetPosition(engine::Lerp(transform().position(), desired, smoothSpeed));
  if (engine::GameObject* counter = counterSprite.Get()) counter->transform().SetPosition(tp);
}

void CameraFollow::ActivateCamera() {
  if (levelEnd_) return;  // a rebuild during the tower neither speeds the follow up nor shows the counter
  smoothSpeed = 0.125f;
  if (engine::GameObject* counter = counterSprite.Get())
    engine::DoScale(counter->transform(), Vec3(0.05255835f, 0.06169375f, 0.06169375f), 0.75f);
}

void CameraFollow::StopTheCamera() {
  // PlaceMeToRandomPoint calls this for one arriving figure after another; `isFinish` limits the
  // forward nudge of 1 to the first call, or the nudges would add up.
  if (!isFinish) engine::DoMoveZ(transform(), transform().position().z + 1.0f, 0.4f);
  isFinish = true;
  if (engine::GameObject* counter = counterSprite.Get()) engine::DoScale(counter->transform(), 0.0f, 0.16f);
  SetEnabled(false);
}

void CameraFollow::EndSettings() {
  // From here on the follow belongs to FixedUpdate, and Update no longer changes the field of
  // view. The new offset puts the rig 5.07 above and 4.12 behind the target.
  endTargetBool = true;
  offset = Vec3(0.0f, 5.07f, -4.12f);
  if (engine::Camera* cam = engine::Camera::main()) engine::DoLocalRotate(cam->transform(), Vec3(27.3f, 0.0f, 0.0f), 1.0f);
  if (engine::GameObject* counter = counterSprite.Get())
    engine::DoLocalRotate(counter->transform(), Vec3(28.2f, 0.0f, 0.0f), 1.0f);
}

void CameraFollow::Endgame() {
  // `success` latches the first call, so the highscore check and the haptic pulse are not repeated
  // from here.
  if (success) return;
  engine::Log("daskalşdsasdsagksadjgk");
  success = true;
  if (LevelEndController* controller = LevelEndController::instance.Get()) controller->CheckNewHighscore();
  // While the rig follows the tower's dummy, its offset is the framing of the reached block.
  if (!followingTower_) offset.y = 1.59f;
  engine::Haptics::Play(engine::HapticType::Success);
}

void CameraFollow::LevelEndCameraAction() {
  // Clearing the target stops FixedUpdate's follow, and `levelEnd_` stops the other one through
  // Followed(). Both are done before the moves start, or the follow would pull the rig back while
  // they run.
  target.Reset();
  levelEnd_ = true;
  StartRoutine(TapHoldUIProcess());
  const engine::Quat q = transform().rotation();
  engine::DoRotate(transform(), Vec3(q.x + 40.0f, 180.0f, q.z), kMoveTime);
  const Vec3 p = transform().position();
  if (const engine::GameObject* top = towerTop_.Get()) {
    // Looking back (yaw 180) and down by the turn's pitch, the gathering lies on the view's axis.
    const float pitch = (q.x + 40.0f) * engine::kDeg2Rad;
    // Stepping back from the focus along the view keeps it centred. With a pitch of 40 degrees the
    // rig ends 6.5 * 0.643 = 4.18 above the focus and 6.5 * 0.766 = 4.98 beyond it in z, which is
    // 3.78 beyond the tower's top.
    const Vec3 focus = top->transform().position() + Vec3(0.0f, 0.0f, -kGatherAhead);
    engine::DoMove(transform(),
                   focus + Vec3(0.0f, kGatherDistance * std::sin(pitch), kGatherDistance * std::cos(pitch)),
                   kMoveTime);
  } else {
    // With no tower top known, the move is relative to where the rig stands now.
    engine::DoMove(transform(), Vec3(p.x, p.y + 0.8f, p.z + 9.0f), kMoveTime);
  }
  if (RemindManager* remind = RemindManager::instance.Get()) {
    engine::Transform& widget = remind->transform();
    // The widget turns round with the camera, which now looks back along the track. The raise and
    // the scaling build on the current values, so a second call would apply them again.
    widget.SetEulerAngles(Vec3(0.0f, 180.0f, 0.0f));
    widget.SetPosition(widget.position() + Vec3(0.0f, 0.3f, 0.0f));
    widget.SetLocalScale(widget.localScale() * 1.5f);
  }
}

// The second level-end move, from above the gathering to level with the tower. Without a tower top
// it is relative to the current position, so where it ends depends on the move before it having
// finished.
void CameraFollow::EndRotation() {
  const engine::Quat q = transform().rotation();
  engine::DoRotate(transform(), Vec3(q.x, 180.0f, q.z), kMoveTime);
  const Vec3 p = transform().position();
  if (const engine::GameObject* top = towerTop_.Get())
    engine::DoMove(transform(), top->transform().position() + Vec3(0.0f, kTowerEyeY, kTowerDistance), kMoveTime);
  else
    engine::DoMove(transform(), Vec3(p.x, p.y - 5.7f, p.z + 3.0f), kMoveTime);
}

// Only stores the handle. LevelEndCameraAction and EndRotation each read it when they start, so
// setting it later does not redirect a move already under way.
void CameraFollow::FrameLevelEnd(engine::Handle<engine::GameObject> towerTop) { towerTop_ = towerTop; }

void CameraFollow::BusPose() { engine::DoMoveZ(transform(), transform().position().z + 3.0f, 1.0f); }

void CameraFollow::FlyMode() {
  // `oneTime` means that the fly mode is on: FlyMode sets it and ExitFlyMode clears it, so a
  // repeated call of either does nothing.
  if (oneTime) return;
  if (StackingManager* sm = StackingManager::instance.Get()) sm->FlyMode();
  if (engine::ParticleSystem* w = wind.Get()) w->Play();
  const engine::Quat q = transform().rotation();
  engine::DoRotate(transform(), Vec3(14.0f, q.y, q.z), kMoveTime);
  // LateUpdate adds both amounts to the offset, so over one second the rig sinks by 1 and drops
  // back by 1.5 while it goes on following.
  TweenFloat(*this, yAmount, -1.0f, 1.0f);
  TweenFloat(*this, zAmonut, -1.5f, 1.0f);
  oneTime = true;
}

void CameraFollow::ExitFlyMode() {
  if (!oneTime) return;
  if (StackingManager* sm = StackingManager::instance.Get()) sm->ExitFlyMode();
  if (engine::ParticleSystem* w = wind.Get()) w->Stop();
  const engine::Quat q = transform().rotation();
  engine::DoRotate(transform(), Vec3(24.0f, q.y, q.z), kMoveTime);
  TweenFloat(*this, yAmount, 0.0f, 1.0f);
  TweenFloat(*this, zAmonut, 0.0f, 1.0f);
  oneTime = false;
}

engine::Routine CameraFollow::TapHoldUIProcess() {
  // A copy of the handle, so that the object hidden after the wait is the one shown before it,
  // even if `tapHoldUI` has been changed meanwhile.
  const auto ui = tapHoldUI;
  if (engine::GameObject* g = ui.Get()) g->SetActive(true);
  co_await engine::WaitSeconds(3.5f);
  if (climbWaiting_) co_return;  // still waiting for a finger: the hint stays until it comes
  if (engine::GameObject* g = ui.Get()) g->SetActive(false);
}

void CameraFollow::SetClimbWaiting(bool waiting) {
  // An unchanged value must not touch the hint: a call with false while nothing waits would
  // otherwise hide the one TapHoldUIProcess is showing for its 3.5 seconds.
  if (waiting == climbWaiting_) return;
  climbWaiting_ = waiting;
  if (engine::GameObject* g = tapHoldUI.Get()) g->SetActive(waiting);
}

engine::Routine CameraFollow::FollowEndTarget() {
  // Start this together with EndRotation: the offset below is measured from wherever the rig
  // stands when this wait is over.
  co_await engine::WaitSeconds(kMoveTime);  // the end rotation's move
  engine::GameObject* dummy = endTarget.Get();
  if (!dummy) co_return;
  // Keep the framing the end rotation gave, relative to the dummy, as the dummy climbs down.
  const Vec3 p = transform().position();
  const Vec3 d = dummy->transform().position();
  // The x stays absolute because LateUpdate does not add the followed object's x. The others are
  // differences: a rig at y 4.65 and a dummy at y 5 give -0.35, so the first follow step starts
  // from the present view without a jump.
  offset = Vec3(p.x, p.y - d.y, p.z - d.z);
  // Leftover fly amounts would be added on top of the offset just measured and shift the framing.
  yAmount = 0.0f;
  zAmonut = 0.0f;
  // LateUpdate goes on placing the counter at the followed object, so it is shrunk to nothing
  // instead of being left behind.
  if (engine::GameObject* counter = counterSprite.Get()) counter->transform().SetLocalScale(Vec3(0.0f));
  target = endTarget;
  // Set after the offset, with no wait between, so LateUpdate never follows the dummy with the old
  // framing.
  followingTower_ = true;
  smoothSpeed = 0.1f;
}

// The collider, not its game object, is handed to Destroy, so that what the camera has reached
// triggers nothing more.
void CameraFollow::OnTriggerEnter(engine::Collider& other) {
  if (other.CompareTag("obstacle") || other.CompareTag("ColorStageGate") || other.CompareTag("StackGroupObstacle") ||
      other.CompareTag("Enemy"))
    world().Destroy(&other);
}

}  // namespace game
