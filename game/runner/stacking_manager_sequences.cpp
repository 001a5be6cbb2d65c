// The stack's timed sequences: drone sorting, fly mode, the enemy pulse, the level-end colour
// check, the hanging tower and the rainbow merge into the idle city.
#include <algorithm>
#include <vector>

#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/sound.h"
#include "game/idle/idle_movement.h"
#include "game/levelend/drone_color_area.h"
#include "game/levelend/level_end_ai.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/snake_movement.h"
#include "game/runner/stacking_manager.h"
#include "game/track/collider_manager.h"
#include "game/track/color_system.h"
#include "game/track/scene_helpers.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

namespace {
constexpr float kHangGap = 0.644f;          // vertical distance between two hanging figures
constexpr float kTowerJumpStep = 3.75f;     // each later figure jumps this much higher
// The pulse goes up to this scale and back to the rest scale below, about 15 percent larger at its
// peak.
constexpr float kPulseScale = 0.076f;
constexpr float kPulseRestScale = 0.066f;
constexpr size_t kPulsedFigures = 15;
constexpr size_t kPulseLongStack = 12;      // above this the new figure comes first
constexpr size_t kMergedFigures = 16;

// Turns raw pointers into handles, so a routine can keep the set across its waits and find an
// empty handle where a figure was destroyed meanwhile.
std::vector<Handle<GameObject>> Handles(const std::vector<GameObject*>& objects) {
  std::vector<Handle<GameObject>> out;
  out.reserve(objects.size());
  for (GameObject* g : objects) out.push_back(Handle<GameObject>::From(g));
  return out;
}

void SetCollidersEnabled(GameObject& g, bool on) {
  for (engine::Collider* c : g.GetComponentsInChildren<engine::Collider>(true)) c->SetEnabled(on);
}
}  // namespace

// Sorts the stack after a drone area on a fixed timetable: area colliders off at 1.5 seconds,
// wrong areas closed at 1.8, figures checked at 3.3, survivors running again at 4.3. This
// component may be gone after any wait, so self is tested before members are used again.
engine::Routine StackingManager::DoProcessing() {
  const auto self = Handle<StackingManager>::From(this);
  // The figures are collected by tag at the start rather than read from myStackList, because the
  // area takes them out of that list while they are being sorted.
  const std::vector<Handle<GameObject>> figures = Handles(world().FindGameObjectsWithTag("StackMan"));
  co_await engine::WaitSeconds(0.2f);
  if (!self) co_return;
  if (ColorSetManager* cs = ColorSetManager::instance.Get()) cs->DisableOutline();
  co_await engine::WaitSeconds(1.3f);
  if (!self) co_return;
  if (auto* area = dynamic_cast<DroneColorArea*>(lastDroneColorArea.Get())) area->DisableAreaColliders();
  co_await engine::WaitSeconds(0.3f);
  if (!self) co_return;
  if (auto* area = dynamic_cast<DroneColorArea*>(lastDroneColorArea.Get())) area->CloseFalseAreas();
  co_await engine::WaitSeconds(1.5f);
  if (!self) co_return;
  for (const auto& h : figures)
    if (GameObject* g = h.Get())
      if (auto* pb = g->GetComponent<PlacementBehaviour>()) pb->CheckIfRightArea();
  co_await engine::WaitSeconds(1.0f);
  if (!self) co_return;
  for (const auto& h : figures) {
    GameObject* g = h.Get();
    // A figure that lost its tag during the check no longer belongs to the stack, so it is not set
    // running and its collider is left alone.
    if (!g || !g->CompareTag("StackMan")) continue;
    if (auto* pb = g->GetComponent<PlacementBehaviour>()) pb->SetAnimToRun();
    if (auto* c = g->GetComponent<engine::Collider>()) c->SetEnabled(true);
  }
  // The area took every figure out of the count; each survivor counted itself back, so this doubles them.
  if (stackmanCount > 0) CreateStackmansZeroPoint(stackmanCount);
  // Needed when nobody survived as well: the spawn above is then skipped, and this call fails the
  // level if no tagged figure is left. After a spawn it finds the list already complete.
  CreateListAgain();
  if (ColorSetManager* cs = ColorSetManager::instance.Get()) cs->EnableOutline();
  co_await engine::WaitSeconds(1.0f);
}

void StackingManager::FlyMode() {
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->FlySpeed();
}

void StackingManager::ExitFlyMode() {
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->StandartSpeed();
}

// Sends a pulse down the stack, one figure every 0.03 seconds, and adds one figure. A stack of 12
// pulses first and then grows to 13; a stack of 13 grows to 14 first, so the newcomer pulses too.
engine::Routine StackingManager::MakeAllStackScale() {
  const auto self = Handle<StackingManager>::From(this);
  if (myStackList.size() > kPulseLongStack) CreateStacks(1);
  const size_t n = std::min(myStackList.size(), kPulsedFigures);
  // The size is read again on each pass because figures can be lost during the waits. Testing self
  // first matters, as the list belongs to a component that may be gone.
  for (size_t i = 0; self && i < myStackList.size(); ++i) {
    // Figures past the fifteenth get neither a pulse nor a wait, so a stack of 40 takes no longer
    // than one of 15, about 0.45 seconds.
    if (i >= n) continue;
    if (GameObject* g = myStackList[i].Get()) {
      // The figure can be destroyed before the upward half is done, so the callback keeps a handle
      // and not the pointer.
      const auto h = Handle<GameObject>::From(g);
      engine::DoScale(g->transform(), kPulseScale, 0.12f).OnComplete([h] {
        if (GameObject* f = h.Get()) engine::DoScale(f->transform(), kPulseRestScale, 0.12f);
      });
    }
    co_await engine::WaitSeconds(0.03f);
  }
  if (self && myStackList.size() <= kPulseLongStack) CreateStacks(1);
}

void StackingManager::DelayStartCheckingProgress() {
  StartRoutine(CheckAndKillAllStackmansIfTrueArea());
  if (LevelEndAISystem* ai = LevelEndAISystem::instance.Get()) StartRoutine(ai->CheckAndKillProcess());
}

// Four seconds in, every tagged figure checks its own status. The remaining 2.8 seconds leave time
// for the losers to go before the tagged figures are looked up again; the level fails only if none
// is left.
engine::Routine StackingManager::CheckAndKillAllStackmansIfTrueArea() {
  co_await engine::WaitSeconds(2.0f);
  co_await engine::WaitSeconds(1.0f);
  co_await engine::WaitSeconds(1.0f);
  for (GameObject* g : world().FindGameObjectsWithTag("StackMan"))
    if (auto* pb = g->GetComponent<PlacementBehaviour>()) pb->CheckLevelEndStatus();
  co_await engine::WaitSeconds(0.8f);
  co_await engine::WaitSeconds(2.0f);
  if (world().FindGameObjectsWithTag("StackMan").empty())
    if (GameManager* gm = GameManager::instance.Get()) gm->FailLevel();
}

engine::Routine StackingManager::DoLevelEndAction() {
  // Both this sequence and RainbowMerge set isEnded, so a second call, or a call after the merge,
  // does nothing.
  if (isEnded) co_return;
  const auto self = Handle<StackingManager>::From(this);
  // From here on Update leaves the list and addedStack alone, so the counter keeps the last number
  // of the run while the figures climb.
  isEnded = true;
  towering_ = true;
  // The mover lets go of the leader, so that only the tweens below place it.
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->mainCharacter.Reset();
  // The chain pull would drag every hanging figure back onto the one above it.
  if (SnakeMovement* snake = SnakeMovement::instance.Get()) snake->SetEnabled(false);
  if (CameraFollow* cam = CameraFollow::instance.Get()) {
    cam->FrameLevelEnd(firstStackPos);
    cam->LevelEndCameraAction();
  }
  if (DirectionalLightManager* light = DirectionalLightManager::instance.Get()) light->RotateLight();
  GetARandomPosition();
  // The moves onto the grid take one second, so they are finished before the first jump starts on
  // the same figures.
  co_await engine::WaitSeconds(2.0f);
  if (!self) co_return;
  if (CameraFollow* cam = CameraFollow::instance.Get()) {
    cam->EndRotation();
    cam->endTarget = levelEndCamTarget;
    cam->StartRoutine(cam->FollowEndTarget());
  }
  const Vec3 f = firstStackPos ? firstStackPos->transform().position() : Vec3(0.0f);
  for (size_t i = 0; self && i < myStackList.size(); ++i) {
    // The figures climb only while a finger stays on the screen.
    if (engine::Input::touchCount() == 0)
      if (CameraFollow* cam = CameraFollow::instance.Get()) cam->SetClimbWaiting(true);
    co_await engine::WaitUntil([] { return engine::Input::touchCount() > 0; });
    if (!self) co_return;
    if (CameraFollow* cam = CameraFollow::instance.Get()) cam->SetClimbWaiting(false);
    const float k = static_cast<float>(i);
    // The tower hangs downwards from the first stack position. Figure 3 ends 1.932 below it and
    // jumps with a height of 11.25, while figure 0 takes the top place with no arc.
    const Vec3 p{f.x, f.y - kHangGap * k, f.z};
    // The camera target glides to the same place in 0.8 seconds, ahead of the figure's 1.2 second
    // jump.
    if (GameObject* dummy = levelEndCamTarget.Get()) engine::DoMove(dummy->transform(), p, 0.8f);
    // The list may have shrunk while the routine waited for a touch, so the index is tested again.
    if (i < myStackList.size())
      if (GameObject* fig = myStackList[i].Get()) {
        engine::DoJump(fig->transform(), p, kTowerJumpStep * k, 1, 1.2f).OnComplete([] {
          engine::Haptics::Play(engine::HapticType::SoftImpact);
          PlaySound(sounds::kTowerStep);
        });
        engine::DoRotate(fig->transform(), Vec3(0.0f, 180.0f, 0.0f), 0.5f);
        if (auto* pb = fig->GetComponent<PlacementBehaviour>()) pb->SetAnimToHang();
      }
    if (i + 1 == myStackList.size()) {
      co_await engine::WaitSeconds(1.0f);
      if (!self) co_return;
      if (CameraFollow* cam = CameraFollow::instance.Get()) cam->Endgame();
    }
    // Much shorter than a jump, so with a finger held down several figures are in the air at once.
    co_await engine::WaitSeconds(0.05f);
  }
}

// Turns the stack into one big figure for the city: the figures become its children, jump into it
// and shrink away, and their number becomes the balance to spend.
engine::Routine StackingManager::RainbowMerge() {
  const auto self = Handle<StackingManager>::From(this);
  if (ColliderManager* colliders = ColliderManager::instance.Get())
    if (GameObject* g = colliders->Colliders.Get()) g->SetActive(true);
  const RemoteManager* remote = RemoteManager::instance.Get();
  Invoke("OpenDoneButton", remote ? remote->NextLevelButtonDelay : 5.0f);
  co_await engine::WaitSeconds(0.2f);
  if (!self) co_return;

  if (SnakeMovement* snake = SnakeMovement::instance.Get()) snake->SetEnabled(false);
  // With their own colliders off, the figures cannot bump into the city colliders switched on
  // above while they fly together.
  for (const auto& h : myStackList)
    if (GameObject* g = h.Get()) SetCollidersEnabled(*g, false);
  // The balance has to be taken before the surplus figures are destroyed below: a stack of 40 adds
  // 40, although only 16 figures take part in the merge.
  colorMoney += static_cast<float>(addedStack);
  isEnded = true;
  if (GameObject* joystick = Joystick.Get()) joystick->SetActive(true);

  GameObject* leader = Leader();
  GameObject* big = nullptr;
  if (!LevelEndStackManPref.empty())
    if (GameObject* prototype = engine::Resources::Of(world()).Load(LevelEndStackManPref.path))
      big = world().Instantiate(*prototype, leader ? leader->transform().position() : Vec3(0.0f),
                                prototype->transform().rotation());
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->gameObject().SetActive(false);
  // Parenting makes the local zero of each figure the origin of the big one, which is where the
  // jumps below aim.
  if (big)
    for (const auto& h : myStackList)
      if (GameObject* g = h.Get()) g->transform().SetParent(&big->transform(), true);
  for (size_t i = kMergedFigures; i < myStackList.size(); ++i)
    if (GameObject* g = myStackList[i].Get()) world().Destroy(g);
  // The big figure stands where the leader stood, so the leader is only hidden; its entry stays in
  // the list.
  if (leader)
    for (auto* r : leader->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true)) r->SetEnabled(false);

  const auto bigHandle = Handle<GameObject>::From(big);
  const size_t merged = std::min(myStackList.size(), kMergedFigures);
  for (size_t i = 0; self && i < merged; ++i) {
    GameObject* g = myStackList[i].Get();
    // A handle can still lead to an object already marked for destruction, so that is tested
    // besides the null case.
    if (!g || g->isDestroying()) continue;
    const auto h = Handle<GameObject>::From(g);
    // Jumps start 0.05 seconds apart and last 0.5, so they overlap. On landing the figure shrinks
    // to nothing and the big one grows a little; either may be gone by then, hence the two
    // handles.
    engine::DoLocalJump(g->transform(), Vec3(0.0f), 15.0f, 1, 0.5f)
        .SetEase(engine::Ease::Linear)
        .OnComplete([h, bigHandle] {
          if (GameObject* f = h.Get()) engine::DoScale(f->transform(), 0.0f, 0.4f);
          if (GameObject* b = bigHandle.Get())
            engine::DoScale(b->transform(), b->transform().localScale() + Vec3(0.01f), 0.2f);
        });
    co_await engine::WaitSeconds(0.05f);
    if (!self) co_return;
    // Amount times balance always makes 0.4: a balance of 20 gives 0.02, one of 40 gives 0.01. A
    // larger stack therefore gets a smaller step per unit.
    if (IdleMovement* figure = IdleMovement::instance.Get()) figure->scaleAmount = 0.16f / colorMoney * 2.5f;
  }
}

// Called by the delayed Invoke in RainbowMerge, after 5 seconds unless the remote settings give
// another delay.
void StackingManager::OpenDoneButton() {
  if (GameObject* b = doneButton.Get()) b->SetActive(true);
}

// Ends once at least one finger is on the screen. It uses no member, so it needs no check that the
// component still exists.
engine::Routine StackingManager::WaitForTouch() {
  co_await engine::WaitUntil([] { return engine::Input::touchCount() > 0; });
}

}  // namespace game
