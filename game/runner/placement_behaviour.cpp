/*
 * Runs one figure of the player's stack. OnTriggerEnter picks the outcome of a contact by the
 * other object's tag, and where colours matter it compares that object's colour with the one
 * RefreshColor reads from the figure's material. Deaths during the run go through RemoveSelf,
 * which marks the figure dead and takes it off the StackingManager's list; the callers see to
 * effects and destruction. In a drone area the verdict is only stored in `shouldDie`, and
 * CheckIfRightArea and CheckLevelEndStatus act on it when they are called. The SetAnimTo methods
 * switch the figure's animators between states.
 */
#include "game/runner/placement_behaviour.h"
#include "game/core/sound.h"
#include "engine/audio.h"

#include <optional>
#include <string_view>

#include "engine/animator.h"
#include "engine/facilities.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/scene_management.h"
#include "game/crowd/count_masters.h"
#include "game/levelend/drone_color_area.h"
#include "game/runner/camera_follow.h"
#include "game/runner/player_movement.h"
#include "game/runner/snake_movement.h"
#include "game/runner/stacking_manager.h"
#include "game/track/color_system.h"
#include "game/track/remind_manager.h"
#include "game/track/scene_helpers.h"
#include "game/track/stack_group.h"
#include "game/track/turrets.h"
#include "services/orvex.h"

namespace game {

using engine::GameObject;
using engine::HapticType;

namespace {
constexpr float kPunchPeak = 0.07617012f;
constexpr float kPunchTime = 0.12f;
constexpr float kFakePunchPeak = 0.08617012f;  // the riding figures pulse a little more
constexpr float kPaintGateSoundGap = 0.6f;

void Haptic(HapticType t) { engine::Haptics::Play(t); }

// The figure's animator parameters, set for every figure most frames.
using engine::AnimatorParameterId;
constexpr AnimatorParameterId kRun("Run");
constexpr AnimatorParameterId kWaitIdle("waitIdle");
constexpr AnimatorParameterId kHide("Hide");
constexpr AnimatorParameterId kGo("go");
constexpr AnimatorParameterId kDie("Die");
constexpr AnimatorParameterId kHang("Hang");
constexpr AnimatorParameterId kResetRun("resetRun");
constexpr AnimatorParameterId kFly("fly");
constexpr AnimatorParameterId kSneak("sneak");

// Colour of the shared material of the first skinned mesh in obj or its children.
std::optional<engine::Color> SkinnedColor(const GameObject& obj) {
  auto* r = obj.GetComponentInChildren<engine::SkinnedMeshRenderer>();
  auto m = r ? r->sharedMaterial() : nullptr;
  if (!m) return std::nullopt;
  return m->color();
}

// Colour of the shared material of the object's own renderer.
std::optional<engine::Color> SharedColor(const GameObject& obj) {
  auto* r = obj.GetComponent<engine::Renderer>();
  auto m = r ? r->sharedMaterial() : nullptr;
  if (!m) return std::nullopt;
  return m->color();
}

// Colour of the object's own material (the renderer's copy).
std::optional<engine::Color> OwnMaterialColor(const GameObject& obj) {
  auto* r = obj.GetComponent<engine::Renderer>();
  auto m = r ? r->material() : nullptr;
  if (!m) return std::nullopt;
  return m->color();
}

void DisableCollider(GameObject& obj) {
  if (auto* c = obj.GetComponent<engine::Collider>()) c->SetEnabled(false);
}

// Gives null for a missing manager, an index past the end or a figure that is gone, so callers
// need only one test.
GameObject* ListEntry(size_t i) {
  StackingManager* sm = StackingManager::instance.Get();
  if (!sm || i >= sm->myStackList.size()) return nullptr;
  return sm->myStackList[i].Get();
}

size_t ListSize() {
  StackingManager* sm = StackingManager::instance.Get();
  return sm ? sm->myStackList.size() : 0;
}

// Moves the second figure of the stack sideways onto the leader's line, keeping its own z.
void AlignSecondWithLeader() {
  GameObject* leader = ListEntry(0);
  GameObject* second = ListEntry(1);
  if (!leader || !second) return;
  const engine::Vec3 l = leader->transform().position();
  second->transform().SetPosition({l.x, l.y, second->transform().position().z});
}

template <class F>
void ForAllAnimators(const std::vector<engine::Animator*>& all, F&& f) {
  for (engine::Animator* a : all) f(*a);
}
}  // namespace

void PlacementBehaviour::Describe(engine::TypeBuilder<PlacementBehaviour>& t) {
  t.Field("lastAreaIsRight", &PlacementBehaviour::lastAreaIsRight);
  t.Field("myAnimator", &PlacementBehaviour::myAnimator);
  t.Field("myColor", &PlacementBehaviour::myColor);
  t.Field("once", &PlacementBehaviour::once);
  t.Field("bloodExplosion", &PlacementBehaviour::bloodExplosion);
  t.Field("shouldDie", &PlacementBehaviour::shouldDie);
  t.Field("knitMove", &PlacementBehaviour::knitMove);
  t.Field("sword", &PlacementBehaviour::sword);
  t.Field("shiled", &PlacementBehaviour::shiled);
  t.Field("isEnteredLevelEndColorArea", &PlacementBehaviour::isEnteredLevelEndColorArea);
  t.Field("myOutline", &PlacementBehaviour::myOutline);
  t.Operation("PunchScale", &PlacementBehaviour::PunchScale);
  t.Operation("DestroyStick", &PlacementBehaviour::DestroyStick);
  t.Operation("DoKnit", &PlacementBehaviour::DoKnit);
  t.Operation("SetAnimToWaitingIdle", &PlacementBehaviour::SetAnimToWaitingIdle);
  t.Operation("SetAnimToIdle", &PlacementBehaviour::SetAnimToIdle);
  t.Operation("SetAnimToDie", &PlacementBehaviour::SetAnimToDie);
  t.Operation("SetAnimResetFly", &PlacementBehaviour::SetAnimResetFly);
  t.Operation("SetAnimToFly", &PlacementBehaviour::SetAnimToFly);
  t.Operation("SetAnimToSneak", &PlacementBehaviour::SetAnimToSneak);
  t.Operation("SetAnimToResetRun", &PlacementBehaviour::SetAnimToResetRun);
  t.Operation("SetAnimToRun", &PlacementBehaviour::SetAnimToRun);
  t.Operation("SetAnimToHang", &PlacementBehaviour::SetAnimToHang);
  t.Operation("BloodSplash", &PlacementBehaviour::BloodSplash);
  t.Operation("KillMe", &PlacementBehaviour::KillMe);
  t.Operation("CheckIfRightArea", &PlacementBehaviour::CheckIfRightArea);
  t.Operation("CheckLevelEndStatus", &PlacementBehaviour::CheckLevelEndStatus);
  t.Operation("DoScaleZero", &PlacementBehaviour::DoScaleZero);
  t.Operation("TriggerTheFinish", &PlacementBehaviour::TriggerTheFinish);
}

// Before Start has filled `myAnimator`, or if that animator is gone, the object's own component is
// looked up instead.
engine::Animator* PlacementBehaviour::Own() const {
  if (engine::Animator* a = myAnimator.Get()) return a;
  return GetComponent<engine::Animator>();
}

namespace {
constexpr uint32_t kStackPairGroup = 0x5374636bu;
}  // namespace

// Each collider found on the object gets the same value, so figures that pass through here share
// one pair group.
void JoinStackPairGroup(GameObject& g) {
  for (engine::Collider* c : g.GetComponents<engine::Collider>()) c->pairGroup = kStackPairGroup;
}

void PlacementBehaviour::Start() {
  JoinStackPairGroup(gameObject());
  engine::Outline* outline = GetComponent<engine::Outline>();
  // The object's own outline comes first, then one among its children. It starts switched off; a
  // rainbow area switches it on.
  if (!outline) outline = GetComponentInChildren<engine::Outline>(true);
  myOutline = engine::Handle<engine::Outline>::From(outline);
  if (outline) outline->SetEnabled(false);

  // Join the others in step: play the state of the clip the leader is playing.
  engine::Animator* own = GetComponent<engine::Animator>();
  if (GameObject* leader = ListEntry(0); leader && own)
    if (auto* la = leader->GetComponent<engine::Animator>()) {
      const std::string clip = la->CurrentClipName(0);
      // An empty clip name means that there is nothing to match, and the figure keeps its own
      // starting state.
      if (!clip.empty()) own->Play(clip, 0);
    }

  // This is the shared material, not a copy: the tint of a paint gate is written into it and shows
  // on whatever else is drawn with it.
  if (auto* r = GetComponentInChildren<engine::SkinnedMeshRenderer>(true)) myMaterial = r->sharedMaterial();
  myAnimator = engine::Handle<engine::Animator>::From(own);
  if (StackingManager* sm = StackingManager::instance.Get()) ++sm->stackmanCount;
  lastAreaIsRight = false;
}

void PlacementBehaviour::Update() {
  // Checked each frame until play begins and then passed once, so later animation changes are not
  // overwritten with Run.
  if (once || !IsPlaying()) return;
  once = true;
  if (engine::Animator* a = Own()) a->SetBool(kRun, true);
  ForAllAnimators(AllAnimators(), [](engine::Animator& a) { a.SetBool(kRun, true); });
}

const std::vector<engine::Animator*>& PlacementBehaviour::AllAnimators() {
  // The list is owned by `animators_` and returned by reference; the callers here go through it at
  // once and do not keep it.
  return animators_.Get(gameObject(), true);
}

// Read anew before a comparison because a paint gate changes the material after Start. Without a
// material the last known `myColor` stands.
engine::Color PlacementBehaviour::RefreshColor() {
  if (myMaterial) myColor = myMaterial->color();
  return myColor;
}

bool PlacementBehaviour::RemoveSelf() {
  if (dead_) return false;
  // Marked before the list is changed, so a call that comes back here in the meantime returns
  // false, and RemoveKilled runs at most once for a figure. The object itself is not destroyed
  // here, since the callers use different delays.
  dead_ = true;
  if (StackingManager* sm = StackingManager::instance.Get()) sm->RemoveKilled(&gameObject());
  return true;
}

void PlacementBehaviour::OnTriggerEnter(engine::Collider& otherCollider) {
  // A killed figure can stay in the scene for a while, up to 4 seconds after KillMe, and must not
  // trigger anything in that time.
  if (dead_) return;
  GameObject& other = otherCollider.gameObject();
  StackingManager* sm = StackingManager::instance.Get();
  PlayerMovement* pm = PlayerMovement::instance.Get();
  // A reference into the other object. Once a branch has run, the tag is not read again, which
  // lets branches destroy that object.
  const std::string& tag = other.tag();

  if (tag == "DroneArea") {
    engine::Log("HITTED TO DRONE AREA!");
    PlaceMeToRandomPoint(other);
    // Done before RemoveFirstStack changes the list, while entries 0 and 1 are still the leader
    // and the one behind it.
    if (ListSize() >= 2) AlignSecondWithLeader();
    Haptic(HapticType::MediumImpact);
    if (sm) sm->RemoveFirstStack();
    const auto area = OwnMaterialColor(other);
    if (area && engine::ColorEquals(RefreshColor(), *area)) {
      engine::Log("yasıycak");
      shouldDie = false;
    } else {
      // Only noted here: the figure still walks to its place and lives or dies when
      // CheckIfRightArea runs. An area without a readable colour counts as wrong.
      shouldDie = true;
    }
    // The list is empty, so the last figure has gone in and the area can be processed.
    if (ListSize() == 0) {
      engine::Log("START PROCESS");
      if (sm) {
        // The touched object is a part of the area; the DroneColorArea sits on its parent. It is
        // stored before the processing starts, and stored as empty if there is none.
        engine::Transform* parent = other.transform().parent();
        DroneColorArea* drone = parent ? parent->gameObject().GetComponent<DroneColorArea>() : nullptr;
        sm->lastDroneColorArea = engine::Handle<engine::Component>::From(drone);
        StartRoutine(sm->DoProcessing());
      }
    }
  } else if (tag == "RainbowGateArea") {
    // The first figure uses the gate up; with the collider left in place, those behind it would
    // send the level event and start the merge again.
    world().Destroy(&otherCollider);
    if (Remote().arcadeIdleInterstitial)
      if (GameManager* gm = GameManager::instance.Get()) gm->ShowInterstitial();
    const int32_t level = SceneManagement::loadLastIndex();
    services::Orvex::Event("idle_level_start", level, services::Params::New().Set("level", level));
    if (sm) StartRoutine(sm->RainbowMerge());
  } else if (tag == "RainbowColorArea") {
    if (engine::Outline* o = myOutline.Get()) o->SetEnabled(true);
    // Only the renderer gets the rainbow material. `myMaterial` keeps the earlier one, so
    // RefreshColor still reports the colour from before.
    if (auto* r = GetComponentInChildren<engine::SkinnedMeshRenderer>(true); r && sm)
      if (auto mat = sm->RainbowMat.get()) r->SetSharedMaterial(mat);
  } else if (tag == "CountMastersZone") {
    // Switched off on first contact, so the rest of the chain does not enter the zone again.
    otherCollider.SetEnabled(false);
    if (auto* zone = other.GetComponentInParent<CountMastersMechanic>()) zone->EnterCountMastersZone();
  } else if (tag == "Enemy") {
    const auto enemy = SkinnedColor(other);
    if (enemy && engine::ColorEquals(RefreshColor(), *enemy)) {
      if (pm) StartRoutine(pm->BoostMe());
      if (sm) StartRoutine(sm->MakeAllStackScale());
      if (RemindManager* remind = RemindManager::instance.Get()) remind->PlusAnim();
      // The enemy still exists for the 0.2 seconds of its shrinking; without a collider it cannot
      // reward or kill the next figure meanwhile.
      otherCollider.SetEnabled(false);
      Haptic(HapticType::HeavyImpact);
      PlaySound(sounds::kGatePlus);
      // The callback holds a handle, not a reference, because something else may destroy the enemy
      // before the tween ends; Get() then gives null.
      const auto enemyHandle = engine::Handle<GameObject>::From(&other);
      engine::DoScale(other.transform(), 0.0f, 0.2f).OnComplete([enemyHandle] {
        if (GameObject* e = enemyHandle.Get()) e->world().Destroy(e);
      });
    } else {
      // The box goes first, so the dying figure makes no further contact through it.
      if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
      Haptic(HapticType::Warning);
      // The splash appears at the leader. It is looked up before RemoveSelf, because if this
      // figure is the leader, the removal changes entry 0.
      if (GameObject* leader = ListEntry(0))
        if (auto* lpb = leader->GetComponent<PlacementBehaviour>()) lpb->BloodSplash();
      RemoveSelf();
      world().Destroy(&gameObject());
      world().Destroy(&other);
    }
  } else if (tag == "ColorArea") {
    const auto area = SharedColor(other);
    KillManager* km = KillManager::instance.Get();
    // A wrong lane puts the figure on the kill list and a right one empties the whole list. A lane
    // without a readable colour does neither.
    if (area && !engine::ColorEquals(RefreshColor(), *area)) {
      if (km) km->AddToKillList(this);
      lastAreaIsRight = false;
    } else if (area && km) {
      km->ClearKillList();
    }
  } else if (tag == "obstacle") {
    BloodSplash();
    // Drops the area that an EventArea contact may have recorded.
    if (FailEventManager* fail = FailEventManager::instance.Get()) fail->currentColorArea.Reset();
    Haptic(HapticType::LightImpact);
    RemoveSelf();
    world().Destroy(&other);
    world().Destroy(&gameObject(), 0.05f);
  } else if (tag == "PaintGate") {
    // The tint takes 0.1 seconds, so a comparison made within that time sees a colour between the
    // old and the new.
    if (auto* gate = other.GetComponent<PaintGateBehaviour>()) engine::DoColor(myMaterial, gate->myColor, 0.1f);
    Haptic(HapticType::RigidImpact);
    // The whole chain passes the gate figure by figure: one sound for the pass.
    engine::SoundOptions pass;
    pass.minInterval = kPaintGateSoundGap;
    engine::Audio::Play(sounds::kPaintGate, pass);
    PunchScale();
  } else if (tag == "LevelEndColorArea") {
    if (RemindManager* remind = RemindManager::instance.Get()) remind->ShowTutorialHand();
    if (pm) pm->isLevelEnd = true;
    // A figure whose transform is already being tweened is passed over, so its walk does not
    // compete with another tween. The flag lets each figure through once.
    if (!engine::Tweens().IsTweening(transform()) && !isEnteredLevelEndColorArea) {
      isEnteredLevelEndColorArea = true;
      if (pm) pm->speed = 2.85f;
      if (SnakeMovement* snake = SnakeMovement::instance.Get()) snake->minDistance = 0.15f;
      Haptic(HapticType::SoftImpact);
      // Only the last figure of the list ends the outline and starts the progress check, as the
      // others are ahead of it.
      if (sm && !sm->myStackList.empty() && sm->myStackList.back().Get() == &gameObject()) {
        if (ColorSetManager* outline = ColorSetManager::instance.Get()) outline->DisableOutline();
        sm->DelayStartCheckingProgress();
      }
      if (sm && sm->stackmanCount > 1) AlignSecondWithLeader();
      PlaceMeToRandomPoint(other);
    }
  } else if (tag == "EventArea") {
    // The first figure records the area; with its collider off, those behind do not record it
    // again.
    otherCollider.SetEnabled(false);
    if (FailEventManager* fail = FailEventManager::instance.Get())
      fail->currentColorArea = engine::Handle<GameObject>::From(&other);
  } else if (tag == "StackGroupObstacle") {
    const auto group = SharedColor(other);
    // A matching group adds its number of figures to the stack. Otherwise this figure dies as at
    // an obstacle, except that the group itself stays in place for the next one.
    if (group && engine::ColorEquals(RefreshColor(), *group)) {
      Haptic(HapticType::HeavyImpact);
      PlaySound(sounds::kGatePlus);
      if (auto* stackGroup = other.GetComponent<ObstacleStackGroup>()) {
        const int32_t n = stackGroup->giveStackNumber;
        if (RemindManager* remind = RemindManager::instance.Get()) remind->PositiveAction(n);
        if (sm) sm->CreateStacks(n);
      }
    } else {
      BloodSplash();
      if (FailEventManager* fail = FailEventManager::instance.Get()) fail->currentColorArea.Reset();
      Haptic(HapticType::LightImpact);
      RemoveSelf();
      world().Destroy(&gameObject(), 0.05f);
    }
  }
}

void PlacementBehaviour::OnTriggerExit(engine::Collider& otherCollider) {
  GameObject& other = otherCollider.gameObject();
  // A dead figure must not take the tag back when a lane it died in switches off.
  if (dead_ || !other.CompareTag("ColorArea")) return;
  // Back to the plain stack tag now that the lane is behind it.
  gameObject().SetTag("StackMan");
  RefreshColor();
  const auto area = SharedColor(other);
  if (!area) return;
  // Leaving a right lane is remembered in `lastAreaIsRight`. Leaving a wrong one alive takes the
  // figure off the kill list that entering had put it on.
  if (engine::ColorEquals(*area, myColor)) {
    lastAreaIsRight = true;
  } else if (KillManager* km = KillManager::instance.Get()) {
    km->RemoveFromKillList(this);
  }
}

void PlacementBehaviour::PlaceMeToRandomPoint(GameObject& collidedArea) {
  // Switched off before the walk, so the figure sets off no further areas on its way.
  DisableCollider(gameObject());
  engine::Random& rng = world().random();
  const float dx = rng.Range(-0.05f, 0.05f);
  const float dz = rng.Range(-1.2f, 1.2f);
  const engine::Vec3 a = collidedArea.transform().position();
  // The figure keeps its own height and spreads mostly along the track: an area at x 2, z 10 gives
  // a place between x 1.95 and 2.05 and between z 8.8 and 11.2.
  const engine::Vec3 to{a.x + dx, transform().position().y, a.z + dz};
  engine::DoMove(transform(), to, 0.8f).SetEase(engine::Ease::Linear).OnComplete([this] { SetAnimToIdle(); });
  if (CameraFollow* cam = CameraFollow::instance.Get()) cam->StopTheCamera();
}

void PlacementBehaviour::PunchScale() {
  engine::Transform& t = transform();
  // Both tweens go to fixed scales, not to multiples of the current one, so repeated punches
  // cannot make the figure grow. Up and down together take 0.24 seconds.
  engine::DoScale(t, kPunchPeak, kPunchTime).OnComplete([&t] { engine::DoScale(t, kFigureRestScale, kPunchTime); });
  // The leader pulses alone; the riding figures of the others pulse with them.
  if (ListEntry(0) == &gameObject()) return;
  for (FakeStackmanBehaviour* fake : GetComponentsInChildren<FakeStackmanBehaviour>(true)) {
    engine::Transform& ft = fake->transform();
    engine::DoScale(ft, kFakePunchPeak, kPunchTime).OnComplete([&ft] { engine::DoScale(ft, kFigureRestScale, kPunchTime); });
  }
}

void PlacementBehaviour::DestroyStick() {
  BloodSplash();
  RemoveSelf();
  world().Destroy(&gameObject(), 0.05f);
}

void PlacementBehaviour::DoKnit() {
  // Children are taken by position, so reordering the figure's children would move the wrong
  // parts. Missing ones are skipped.
  engine::Transform* a = transform().GetChild(2);
  engine::Transform* b = transform().GetChild(3);
  // The two parts go to opposite sides and swap on each call: with `knitMove` true they go to 3.5
  // and -3.5, the next time to -3.5 and 3.5.
  const float side = knitMove ? 3.5f : -3.5f;
  knitMove = !knitMove;
  if (a) engine::DoLocalMoveX(*a, side, 0.4f);
  if (b) engine::DoLocalMoveX(*b, -side, 0.4f);
}

// Animation states: the own animator first, then every animator of the figure (own included).
void PlacementBehaviour::SetAnimToWaitingIdle() {
  static const engine::AnimatorBools kWaiting({{kWaitIdle, true}, {kRun, false}});
  if (engine::Animator* a = Own()) a->SetBools(kWaiting);
}

// Resting after the walk to an area: PlaceMeToRandomPoint calls this when its move is complete.
void PlacementBehaviour::SetAnimToIdle() {
  auto set = [](engine::Animator& a) {
    a.SetBool(kHide, true);
    a.SetBool(kRun, false);
  };
  if (engine::Animator* a = Own()) set(*a);
  ForAllAnimators(AllAnimators(), set);
}

void PlacementBehaviour::SetAnimToDie() {
  auto set = [](engine::Animator& a) {
    // The other states are cleared before Die is set, so no earlier flag competes with it.
    a.SetBool(kRun, false);
    a.SetBool(kHide, false);
    a.SetBool(kGo, false);
    a.SetBool(kDie, true);
  };
  if (engine::Animator* a = Own()) set(*a);
  ForAllAnimators(AllAnimators(), set);
}

void PlacementBehaviour::SetAnimResetFly() {
  if (engine::Animator* a = Own()) a->SetTrigger(kResetRun);
  ForAllAnimators(AllAnimators(), [](engine::Animator& a) { a.SetTrigger(kResetRun); });
}

void PlacementBehaviour::SetAnimToFly() {
  auto set = [](engine::Animator& a) {
    a.SetTrigger(kFly);
    // A trigger stays set until a transition uses it, so a pending resetRun could pull the figure
    // straight out of flying.
    a.ResetTrigger(kResetRun);
  };
  if (engine::Animator* a = Own()) set(*a);
  ForAllAnimators(AllAnimators(), set);
}

void PlacementBehaviour::SetAnimToSneak() {
  auto set = [](engine::Animator& a) {
    a.SetTrigger(kSneak);
    // Cleared for the same reason as in SetAnimToFly; SetAnimToResetRun does the reverse when
    // sneaking ends.
    a.ResetTrigger(kResetRun);
  };
  if (engine::Animator* a = Own()) set(*a);
  ForAllAnimators(AllAnimators(), set);
}

void PlacementBehaviour::SetAnimToResetRun() {
  engine::Animator* own = Own();
  if (own) {
    own->SetTrigger(kResetRun);
    own->ResetTrigger(kSneak);
  }
  ForAllAnimators(AllAnimators(), [own](engine::Animator& a) {
    // The own animator was triggered above and is left out here.
    if (&a != own) a.SetTrigger(kResetRun);
  });
}

void PlacementBehaviour::SetAnimToRun() {
  engine::Animator* own = Own();
  static const engine::AnimatorBools kRunning({{kHide, false}, {kGo, false}, {kDie, false}, {kRun, true}});
  // Only the own animator also clears waitIdle, because SetAnimToWaitingIdle sets it on that one
  // alone.
  static const engine::AnimatorBools kOwnRunning(
      {{kHide, false}, {kGo, false}, {kDie, false}, {kRun, true}, {kWaitIdle, false}});
  auto set = [](engine::Animator& a) { a.SetBools(kRunning); };
  if (own) own->SetBools(kOwnRunning);
  // The own animator already holds these values: setting them again changes nothing (this runs for
  // every figure every frame the player holds).
  ForAllAnimators(AllAnimators(), [&](engine::Animator& a) {
    if (&a != own) set(a);
  });
}

// Reaches the own animator only; the riding figures keep their state.
void PlacementBehaviour::SetAnimToHang() {
  if (engine::Animator* a = Own()) {
    a->SetBool(kHang, true);
    a->SetBool(kRun, false);
    a->SetBool(kHide, false);
  }
}

void PlacementBehaviour::BloodSplash() {
  // The sound comes first and does not depend on the effect: with no prefab set, or one that fails
  // to load, the kill is still heard.
  PlaySound(sounds::kGateMinus);
  if (bloodExplosion.empty()) return;
  GameObject* prototype = engine::Resources::Of(world()).Load(bloodExplosion.path);
  if (!prototype) return;
  const engine::Vec3 at = transform().position() + engine::Vec3(0.0f, 0.3f, 0.0f);
  GameObject* fx = world().Instantiate(*prototype, at, transform().rotation());
  if (!fx) return;
  // The particles take the figure's current colour. Without a material or a particle system the
  // effect keeps the look of its prefab.
  if (auto* ps = fx->GetComponentInChildren<engine::ParticleSystem>(true); ps && myMaterial)
    ps->startColor = myMaterial->color();
}

void PlacementBehaviour::KillMe() {
  // RemoveSelf guards only the list, so this check keeps a second call from repeating the splash,
  // the haptic pulse and the animation.
  if (dead_) return;
  BloodSplash();
  // Anything that looks for the figure by its tag now passes over the body. OnTriggerExit checks
  // `dead_` so as not to undo this.
  gameObject().SetTag("Untagged");
  Haptic(HapticType::SoftImpact);
  RemoveSelf();
  SetAnimToDie();
  // Off the list at once, but left in the scene for 4 seconds so that the death animation can be
  // seen.
  world().Destroy(&gameObject(), 4.0f);
}

// Carries out the verdict of the drone area. A figure that dies gets the animation and loses its
// tag but is not destroyed here; one that lives is added to `stackmanCount`.
void PlacementBehaviour::CheckIfRightArea() {
  RefreshColor();
  if (shouldDie) {
    if (engine::Animator* a = Own()) {
      a->SetBool(kRun, false);
      a->SetBool(kHide, false);
      a->SetBool(kDie, true);
    }
    engine::Log("die");
    BloodSplash();
    gameObject().SetTag("Untagged");
    return;
  }
  engine::Log("live");
  if (StackingManager* sm = StackingManager::instance.Get()) ++sm->stackmanCount;
}

void PlacementBehaviour::CheckLevelEndStatus() {
  if (shouldDie) {
    Haptic(HapticType::SoftImpact);
    BloodSplash();
    gameObject().SetTag("Untagged");
    SetAnimToDie();
    // The body lies for one second and then shrinks for another. The method is named by a string,
    // so a rename has to change it here and in Describe.
    Invoke("DoScaleZero", 1.0f);
    return;
  }
  // Survivors are armed; a figure without one of these objects simply goes without it.
  if (GameObject* s = sword.Get()) s->SetActive(true);
  if (GameObject* s = shiled.Get()) s->SetActive(true);
}

void PlacementBehaviour::DoScaleZero() {
  engine::DoScale(transform(), 0.0f, 1.0f);
  // Brings back the outline that the last figure switched off on entering the level-end area. The
  // shrunken object itself stays in the scene.
  if (ColorSetManager* outline = ColorSetManager::instance.Get()) outline->EnableOutline();
}

void PlacementBehaviour::TriggerTheFinish() {
  if (StackingManager* sm = StackingManager::instance.Get()) {
    // The routine is the StackingManager's, but it is started on this figure's component. Without
    // a manager nothing happens.
    StartRoutine(sm->DoLevelEndAction());
    sm->isLevelEnd = true;
  }
}

}  // namespace game
