/*
 * Runs a column of enemies into coloured areas and then kills those in the wrong ones.
 * LevelEndAISystem sorts its areas, spawns the column and holds it until LevelEndAIStarter clears
 * stopForwarding. Update then steers the head and drags the rest behind it. Each enemy entering an
 * area notes whether it must die, takes the front off enemyList and settles there, so the list
 * shrinks until its last member stops the run. CheckAndKillProcess, once started, closes the areas
 * and has the marked enemies die.
 */
#include "game/levelend/level_end_ai.h"

#include <algorithm>

#include "engine/animator.h"
#include "engine/log.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/remote_manager.h"
#include "game/core/scene_management.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

namespace {
constexpr float kColumnSpeed = 3.0f;      // the head's run along -z
constexpr float kSteerSpeed = 5.0f;       // the head's slide into its lane
constexpr float kFollowFactor = 10.0f;    // a follower's pull toward its predecessor's lane, per second
constexpr float kColumnGap = 0.25f;
constexpr float kTurnFactor = 0.1f;
constexpr float kOutlineWidth = 12.0f;

void SetBools(engine::Animator* a, std::initializer_list<std::pair<const char*, bool>> values) {
  if (!a) return;
  for (const auto& [name, v] : values) a->SetBool(name, v);
}

// Shrinks an area away along the track, then across it.
void ShrinkArea(engine::Transform& area) {
  const auto h = Handle<GameObject>::From(&area.gameObject());
  engine::DoScaleZ(area, 0.0f, 1.0f).SetEase(engine::Ease::Linear).OnComplete([h] {
    if (GameObject* g = h.Get()) engine::DoScaleX(g->transform(), 0.0f, 0.4f);
  });
}
}  // namespace

void LevelEndAIColorArea::Describe(engine::TypeBuilder<LevelEndAIColorArea>& t) {
  t.Field("isTrueArea", &LevelEndAIColorArea::isTrueArea);
}

Handle<LevelEndAISystem> LevelEndAISystem::instance;

void LevelEndAISystem::Describe(engine::TypeBuilder<LevelEndAISystem>& t) {
  t.Field("stopForwarding", &LevelEndAISystem::stopForwarding);
  t.Field("levelEndEnemy", &LevelEndAISystem::levelEndEnemy);
  t.Field("levelEndEnemyCount", &LevelEndAISystem::levelEndEnemyCount);
  t.Field("howManyAtTrueArea", &LevelEndAISystem::howManyAtTrueArea);
  t.Field("enemyList", &LevelEndAISystem::enemyList);
  t.Field("DroneObject", &LevelEndAISystem::DroneObject);
  t.Field("trueGateTransform", &LevelEndAISystem::trueGateTransform);
  t.Field("falseGateTransforms", &LevelEndAISystem::falseGateTransforms);
  t.Field("ChangeToFalseGates", &LevelEndAISystem::ChangeToFalseGates);
  t.Field("randX", &LevelEndAISystem::randX);
  t.Field("falseAreas", &LevelEndAISystem::falseAreas);
  t.Operation("RemoveFirstStack", &LevelEndAISystem::RemoveFirstStack);
  t.Operation("CloseFalseAreas", &LevelEndAISystem::CloseFalseAreas);
  t.Operation("FindTrueArea", &LevelEndAISystem::FindTrueArea);
  t.Operation("SpawnAIEnemiesCreateTheList", &LevelEndAISystem::SpawnAIEnemiesCreateTheList);
}

void LevelEndAISystem::Awake() { engine::RegisterInstance(instance, this); }

// The areas must be sorted first, because spawning takes the enemies' material from
// trueGateTransform. The column is then held until a starter clears the flag.
void LevelEndAISystem::Start() {
  FindTrueArea();
  SpawnAIEnemiesCreateTheList();
  stopForwarding = true;
}

void LevelEndAISystem::FindTrueArea() {
  for (LevelEndAIColorArea* area : GetComponentsInChildren<LevelEndAIColorArea>()) {
    const auto h = Handle<GameObject>::From(&area->gameObject());
    if (area->isTrueArea) trueGateTransform = h;
    else falseGateTransforms.push_back(h);
  }
}

// The enemies are created on one spot; MoveColumn spaces them out in its next pass, which it does
// even while the column is held.
void LevelEndAISystem::SpawnAIEnemiesCreateTheList() {
  if (levelEndEnemyCount <= 0) return;
  if (levelEndEnemy.empty()) return;
  GameObject* prototype = engine::Resources::Of(world()).Load(levelEndEnemy.path);
  if (!prototype) return;
  engine::MaterialPtr trueMaterial;
  if (GameObject* area = trueGateTransform.Get())
    if (auto* r = area->GetComponent<engine::MeshRenderer>()) trueMaterial = r->sharedMaterial();
  const Vec3 at = transform().position();
  const engine::Quat rot = transform().rotation();
  for (int32_t i = 0; i < levelEndEnemyCount; ++i) {
    GameObject* enemy = world().Instantiate(*prototype, at, rot);
    if (!enemy) continue;
    if (trueMaterial)
      if (auto* skin = enemy->GetComponentInChildren<engine::SkinnedMeshRenderer>(true))
        skin->SetSharedMaterial(trueMaterial);
    enemyList.push_back(Handle<GameObject>::From(enemy));
  }
}

void LevelEndAISystem::Update() { MoveColumn(); }

// The head goes first, then each follower reads the place its predecessor has just been given, so
// the column moves as one within a frame. With the head at z 50 the next stand at 50.25, 50.5 and
// so on, since the run goes toward -z.
void LevelEndAISystem::MoveColumn() {
  const float dt = world().time().deltaTime;
  if (!stopForwarding && !enemyList.empty())
    if (GameObject* head = enemyList.front().Get()) {
      engine::Transform& t = head->transform();
      t.SetPosition(t.position() + Vec3(0.0f, 0.0f, -kColumnSpeed * dt));
      GameObject* target = nullptr;
      if (!ChangeToFalseGates) {
        target = trueGateTransform.Get();
      } else {
        // One swap routine is enough; without the flag each frame would start another.
        if (!once) {
          once = true;
          StartRoutine(FalseGateSwap());
        }
        // The index is drawn from falseAreas; a list of another length must not read past the end.
        if (randX >= 0 && static_cast<size_t>(randX) < falseGateTransforms.size())
          target = falseGateTransforms[static_cast<size_t>(randX)].Get();
      }
      if (target) {
        const Vec3 p = t.position();
        t.SetPosition(engine::MoveTowards(p, Vec3(target->transform().position().x, p.y, p.z), kSteerSpeed * dt));
      }
    }
  for (size_t k = 1; k < enemyList.size(); ++k) {
    GameObject* f = enemyList[k].Get();
    GameObject* p = enemyList[k - 1].Get();
    if (!f || !p) continue;
    engine::Transform& ft = f->transform();
    const engine::Transform& pt = p->transform();
    const Vec3 pp = pt.position();
    // At 60 frames per second a follower closes 10 / 60, a sixth, of its sideways gap per frame,
    // so bends run down the column with a delay. z is not eased but set outright.
    Vec3 moved = engine::Lerp(ft.position(), Vec3(pp.x, pp.y, ft.position().z), kFollowFactor * dt);
    moved.z = pp.z + kColumnGap;
    ft.SetPosition(moved);
    ft.SetRotation(engine::Slerp(ft.rotation(), pt.rotation(), kTurnFactor));
  }
}

// Draws a new lane index every half second, so the head wavers between false gates. Testing the
// handle before each draw ends the loop once the system is gone.
engine::Routine LevelEndAISystem::FalseGateSwap() {
  const auto self = Handle<LevelEndAISystem>::From(this);
  // Runs for the rest of the level.
  while (LevelEndAISystem* s = self.Get()) {
    s->randX = s->world().random().Range(0, static_cast<int>(s->falseAreas.size()));
    co_await engine::WaitSeconds(0.5f);
  }
}

// Takes off the front entry whoever has entered, which makes the next enemy the head. With
// howManyAtTrueArea at 5, the fifth call brings it to 0 and sends the rest to false gates; a count
// that starts at 0 never switches.
void LevelEndAISystem::RemoveFirstStack() {
  if (enemyList.empty()) return;
  enemyList.erase(enemyList.begin());
  if (howManyAtTrueArea != 0) {
    --howManyAtTrueArea;
    if (howManyAtTrueArea == 0) ChangeToFalseGates = true;
  }
}

void LevelEndAISystem::CloseFalseAreas() {
  // Refilled with the true area too, so the first loop tests isTrueArea before shrinking, while
  // the second turns colliders off on all of them.
  falseAreas.clear();
  for (LevelEndAIColorArea* area : GetComponentsInChildren<LevelEndAIColorArea>())
    falseAreas.push_back(Handle<LevelEndAIColorArea>::From(area));
  for (const auto& h : falseAreas)
    if (LevelEndAIColorArea* area = h.Get(); area && !area->isTrueArea) ShrinkArea(area->transform());
  for (const auto& h : falseAreas)
    if (LevelEndAIColorArea* area = h.Get())
      for (engine::Collider* c : area->gameObject().GetComponents<engine::Collider>()) c->SetEnabled(false);
  // Stops Update, and with it the column's movement.
  SetEnabled(false);
}

// Times from the start: areas close at 2 seconds, the drone appears at 3, marked enemies die at 4
// and the true area shrinks from 4.5. False areas need 1.4 seconds to vanish, so they are gone
// before the deaths. The handle is tested after each wait, since the system may be destroyed
// meanwhile.
engine::Routine LevelEndAISystem::CheckAndKillProcess() {
  const auto self = Handle<LevelEndAISystem>::From(this);
  co_await engine::WaitSeconds(2.0f);
  if (!self) co_return;
  CloseFalseAreas();
  co_await engine::WaitSeconds(1.0f);
  if (!self) co_return;
  if (GameObject* drone = DroneObject.Get()) drone->SetActive(true);
  co_await engine::WaitSeconds(1.0f);
  if (!self) co_return;
  // Die clears this tag, so an enemy already dying is not found again.
  for (GameObject* g : world().FindGameObjectsWithTag("LevelEndEnemy"))
    if (auto* enemy = g->GetComponent<LevelEndEnemyBehaviour>()) enemy->CheckIfDie();
  co_await engine::WaitSeconds(0.5f);
  if (!self) co_return;
  if (GameObject* area = trueGateTransform.Get()) ShrinkArea(area->transform());
}

void LevelEndEnemyBehaviour::Describe(engine::TypeBuilder<LevelEndEnemyBehaviour>& t) {
  t.Field("myAnimator", &LevelEndEnemyBehaviour::myAnimator);
  t.Field("shouldDie", &LevelEndEnemyBehaviour::shouldDie);
  t.Field("once", &LevelEndEnemyBehaviour::once);
  t.Field("sword", &LevelEndEnemyBehaviour::sword);
  t.Field("shield", &LevelEndEnemyBehaviour::shield);
  t.Field("bloodExplosion", &LevelEndEnemyBehaviour::bloodExplosion);
  t.Operation("EquipmentActive", &LevelEndEnemyBehaviour::EquipmentActive);
  t.Operation("Die", &LevelEndEnemyBehaviour::Die);
  t.Operation("CheckIfDie", &LevelEndEnemyBehaviour::CheckIfDie);
  t.Operation("DoScaleZero", &LevelEndEnemyBehaviour::DoScaleZero);
  t.Operation("BloodSplash", &LevelEndEnemyBehaviour::BloodSplash);
}

void LevelEndEnemyBehaviour::Start() {
  myAnimator = Handle<engine::Animator>::From(GetComponentInChildren<engine::Animator>(true));
  SetBools(myAnimator.Get(), {{"Run", true}});
  if (auto* skin = GetComponentInChildren<engine::SkinnedMeshRenderer>(true))
    levelEndEnemyMaterial = skin->sharedMaterial();
  if (levelEndEnemyMaterial) engine::DoFloat(levelEndEnemyMaterial, "_Outline", kOutlineWidth, 0.8f);
}

void LevelEndEnemyBehaviour::OnTriggerEnter(engine::Collider& other) {
  GameObject& area = other.gameObject();
  if (!area.CompareTag("LevelEndColorArea")) return;
  // An enemy sliding to its place ignores further areas; otherwise it would take a second entry
  // off the list and could change its fate.
  if (engine::Tweens().IsTweening(transform())) return;
  const auto* colorArea = area.GetComponent<LevelEndAIColorArea>();
  shouldDie = !(colorArea && colorArea->isTrueArea);
  LevelEndAISystem* system = LevelEndAISystem::instance.Get();
  // Must run before RemoveFirstStack, which would erase this enemy when it is the only one left,
  // and the column would then not be marked as stopped.
  if (system && !system->enemyList.empty() && system->enemyList.back().Get() == &gameObject() && !once) {
    once = true;
    if (levelEndEnemyMaterial) engine::DoFloat(levelEndEnemyMaterial, "_Outline", 0.0f, 0.8f);
    system->stopForwarding = true;
  }
  if (system) system->RemoveFirstStack();
  PlaceMeToRandomPoint(area);
}

// Spreads the enemies over the area at their own height: around a centre of x 2, z 40 they land at
// x 1.95 to 2.05 and z 38.8 to 41.2. This tween is also what OnTriggerEnter tests for.
void LevelEndEnemyBehaviour::PlaceMeToRandomPoint(GameObject& area) {
  engine::Random& rng = world().random();
  const float dx = rng.Range(-0.05f, 0.05f);
  const float dz = rng.Range(-1.2f, 1.2f);
  const Vec3 a = area.transform().position();
  const Vec3 to{a.x + dx, transform().position().y, a.z + dz};
  const auto self = Handle<LevelEndEnemyBehaviour>::From(this);
  engine::DoMove(transform(), to, 0.8f).SetEase(engine::Ease::Linear).OnComplete([self] {
    if (LevelEndEnemyBehaviour* e = self.Get()) SetBools(e->myAnimator.Get(), {{"Hide", true}, {"Run", false}});
  });
}

void LevelEndEnemyBehaviour::EquipmentActive() {
  if (GameObject* s = sword.Get()) s->SetActive(true);
  if (GameObject* s = shield.Get()) s->SetActive(true);
}

void LevelEndEnemyBehaviour::Die() {
  SetBools(myAnimator.Get(), {{"Die", true}, {"Hide", false}, {"Run", false}});
  gameObject().SetTag("Untagged");
  BloodSplash();
  // Called by name, so the string must match the operation registered in Describe. The wait lets
  // the death show before the body shrinks.
  Invoke("DoScaleZero", 1.0f);
}

void LevelEndEnemyBehaviour::CheckIfDie() {
  if (shouldDie) Die();
}

void LevelEndEnemyBehaviour::DoScaleZero() {
  engine::DoScale(transform(), 0.0f, 1.0f);
  if (levelEndEnemyMaterial) engine::DoFloat(levelEndEnemyMaterial, "_Outline", kOutlineWidth, 0.8f);
}

void LevelEndEnemyBehaviour::BloodSplash() {
  if (bloodExplosion.empty()) return;
  GameObject* prototype = engine::Resources::Of(world()).Load(bloodExplosion.path);
  if (!prototype) return;
  GameObject* fx = world().Instantiate(*prototype, transform().position() + Vec3(0.0f, 0.3f, 0.0f),
                                       transform().rotation());
  if (!fx) return;
  engine::Transform* body = transform().GetChild(0);
  auto* skin = body ? body->gameObject().GetComponentInChildren<engine::SkinnedMeshRenderer>(true) : nullptr;
  // If a piece is missing, the particles keep the prefab's own colour.
  if (auto* ps = fx->GetComponentInChildren<engine::ParticleSystem>(true); ps && skin && skin->sharedMaterial())
    ps->startColor = skin->sharedMaterial()->color();
}

void LevelEndSelectBasedOnLevel::Describe(engine::TypeBuilder<LevelEndSelectBasedOnLevel>& t) {
  t.Field("levelEnd_2_Area", &LevelEndSelectBasedOnLevel::levelEnd_2_Area);
  t.Field("levelEnd_3_Area", &LevelEndSelectBasedOnLevel::levelEnd_3_Area);
}

void LevelEndSelectBasedOnLevel::Start() {
  // Strictly above: with a starting level of 10, level 10 still gets levelEnd_2_Area and level 11
  // is the first with levelEnd_3_Area.
  const bool three = SceneManagement::loadLastIndex() > Remote().doubleTripleColorAreaStartingLevel;
  if (GameObject* g = levelEnd_3_Area.Get()) g->SetActive(three);
  if (GameObject* g = levelEnd_2_Area.Get()) g->SetActive(!three);
}

void LevelEndAIStarter::Describe(engine::TypeBuilder<LevelEndAIStarter>& t) {
  t.Field("aiSystem", &LevelEndAIStarter::aiSystem);
}

void LevelEndAIStarter::OnTriggerEnter(engine::Collider& other) {
  // One start per trigger: later figures must not clear stopForwarding again after the last enemy
  // has set it.
  if (fired || !other.gameObject().CompareTag("StackMan")) return;
  LevelEndAISystem* system = aiSystem.Get();
  if (!system) system = LevelEndAISystem::instance.Get();
  if (!system) return;
  // Set only once a system was found, so a later figure can still start it.
  fired = true;
  system->stopForwarding = false;
}

}  // namespace game
