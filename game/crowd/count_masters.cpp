/*
 * Runs the crowd fights and the enemy rows that take or give figures. In a CountMastersMechanic
 * zone the player's chain is broken up into dynamic bodies, both crowds are pulled towards two
 * points that approach each other, and each collision removes one figure and one enemy. When no
 * enemy is left the chain is restored. EnemyGroupBehaviour instead acts on the stack's leader,
 * trading one for one or handing over its whole row. All of them change the same StackingManager
 * list, so figures must leave it when they die.
 */
#include "game/crowd/count_masters.h"

#include <algorithm>
#include <string>

#include "engine/animator.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/snake_movement.h"
#include "game/runner/stacking_manager.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

namespace {
// Speed per unit of distance: a figure 0.5 units from its point is given a speed of 5.
constexpr float kPull = 10.0f;
constexpr float kFightDrag = 10.0f;
constexpr float kChainScale = 0.066f;
constexpr float kRowStep = 0.736f;
constexpr float kRowCloseSeconds = 0.1f;
constexpr float kGiveInterval = 0.12f;

// Returns null for an empty reference or an asset that does not load, so callers must test the
// result. The new object keeps the prototype's own rotation.
GameObject* Spawn(engine::World& world, const engine::AssetRef& ref, Vec3 at) {
  if (ref.empty()) return nullptr;
  GameObject* prototype = engine::Resources::Of(world).Load(ref.path);
  return prototype ? world.Instantiate(*prototype, at, prototype->transform().rotation()) : nullptr;
}

// Replaces the velocity rather than adding to it. Speed shrinks with the distance, so bodies
// settle at the point, and called every physics step it follows a moving one. Objects without a
// body are skipped.
void Pull(GameObject& g, Vec3 to) {
  if (auto* rb = g.GetComponent<engine::Rigidbody>()) rb->SetVelocity((to - g.transform().position()) * kPull);
}

void PullAll(const std::vector<Handle<GameObject>>& list, const GameObject* target) {
  if (!target) return;
  const Vec3 to = target->transform().position();
  for (const auto& h : list)
    if (GameObject* g = h.Get()) Pull(*g, to);
}

// Without a material nothing is changed and the renderers keep the ones they have.
void SetSkinnedMaterial(GameObject& root, const engine::Asset<engine::Material>& mat) {
  engine::MaterialPtr m = mat.get();
  if (!m) return;
  for (engine::SkinnedMeshRenderer* r : root.GetComponentsInChildren<engine::SkinnedMeshRenderer>(true))
    r->SetSharedMaterial(m);
}

// A chain follower on the stack's own object takes precedence over the one the player refers to.
// The result can be null.
SnakeMovement* ChainPull(StackingManager& sm) {
  if (auto* snake = sm.GetComponent<SnakeMovement>()) return snake;
  PlayerMovement* pm = PlayerMovement::instance.Get();
  return pm ? pm->snakeMovement.Get() : nullptr;
}

void SetChainRunning(bool on) {
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->SetEnabled(on);
  if (StackingManager* sm = StackingManager::instance.Get())
    if (SnakeMovement* snake = ChainPull(*sm)) snake->SetEnabled(on);
}
}  // namespace

// ---- CountMastersMechanic ----

void CountMastersMechanic::Describe(engine::TypeBuilder<CountMastersMechanic>& t) {
  t.Field("countMastersEnemy", &CountMastersMechanic::countMastersEnemy);
  t.Field("enemyNumber", &CountMastersMechanic::enemyNumber);
  t.Field("countMastersEnemyTarget", &CountMastersMechanic::countMastersEnemyTarget);
  t.Field("countMastersTarget", &CountMastersMechanic::countMastersTarget);
  t.Field("countMastersEnemiesList", &CountMastersMechanic::countMastersEnemiesList);
  t.Field("isCountMastersZone", &CountMastersMechanic::isCountMastersZone);
  t.Field("once", &CountMastersMechanic::once);
  t.Field("CountNumberText", &CountMastersMechanic::CountNumberText);
  t.Field("CountBackGround", &CountMastersMechanic::CountBackGround);
  t.Operation("EnterCountMastersZone", &CountMastersMechanic::EnterCountMastersZone);
  t.Operation("EndCountMastersMechanic", &CountMastersMechanic::EndCountMastersMechanic);
}

void CountMastersMechanic::Start() {
  GameObject* target = countMastersEnemyTarget.Get();
  if (!target) return;
  engine::Random& rng = world().random();
  for (int32_t i = 0; i < enemyNumber; ++i) {
    const float rx = rng.Range(-1.0f, 1.0f);
    // Enemies start at random places in a square reaching 1 unit either side of the point in x and
    // z; the pull in FixedUpdate then draws them together.
    const float rz = rng.Range(-1.0f, 1.0f);
    GameObject* enemy = Spawn(world(), countMastersEnemy, target->transform().position() + Vec3(rx, 0.0f, rz));
    // The same prefab would fail again on each further pass, so the first failure ends the loop.
    if (!enemy) break;
    countMastersEnemiesList.push_back(Handle<GameObject>::From(enemy));
    // Enemies become siblings of the point, not its children, so moving the point does not carry
    // them along; only the pull does.
    enemy->transform().SetParent(target->transform().parent(), true);
  }
}

void CountMastersMechanic::Update() {
  // Handles of destroyed enemies are empty. They are dropped first so that the shown number counts
  // living enemies and an empty list means the fight is over.
  std::erase_if(countMastersEnemiesList, [](const Handle<GameObject>& h) { return !h; });
  if (countMastersEnemiesList.empty()) {
    EndCountMastersMechanic();
    return;
  }
  if (engine::TextMesh* text = CountNumberText.Get()) text->text = std::to_string(countMastersEnemiesList.size());
}

void CountMastersMechanic::FixedUpdate() {
  GameObject* enemyTarget = countMastersEnemyTarget.Get();
  // The enemy crowd is held together even before the player arrives; the player's figures are
  // pulled only once the zone is entered.
  PullAll(countMastersEnemiesList, enemyTarget);
  if (!isCountMastersZone) return;
  GameObject* target = countMastersTarget.Get();
  if (StackingManager* sm = StackingManager::instance.Get()) PullAll(sm->myStackList, target);
  if (!target || !enemyTarget) return;
  engine::Transform& mine = target->transform();
  engine::Transform& theirs = enemyTarget->transform();
  // The points close in until the player's z reaches the enemy's. If both face along +z, each
  // physics step closes 1/25 + 1/35, about 0.069 units, so a gap of 7 takes 103 steps.
  if (theirs.position().z > mine.position().z) {
    mine.SetPosition(mine.position() + mine.forward() * (1.0f / 25.0f));
    theirs.SetPosition(theirs.position() - theirs.forward() * (1.0f / 35.0f));
    return;
  }
  if (once) return;
  // Set before the tweens start, because this point is reached again every physics step and would
  // otherwise stack new endless tweens on the old ones.
  once = true;
  const Vec3 a = mine.position();
  const Vec3 b = theirs.position();
  mine.SetPosition(Vec3(-0.1f, a.y, a.z));
  theirs.SetPosition(Vec3(0.1f, b.y, b.z));
  // The two points sway in opposite directions between x -0.1 and 0.1, half a second each way,
  // which keeps the crowds moving through each other. The loops run until EndCountMastersMechanic
  // kills them.
  engine::DoMoveX(mine, -0.1f + 0.2f, 0.5f).SetLoops(-1, engine::LoopType::Yoyo);
  engine::DoMoveX(theirs, 0.1f - 0.2f, 0.5f).SetLoops(-1, engine::LoopType::Yoyo);
}

void CountMastersMechanic::EnterCountMastersZone() {
  // A zone is entered once; without this a repeated call would convert the figures and shift the
  // fight point again.
  if (isCountMastersZone) return;
  StackingManager* sm = StackingManager::instance.Get();
  GameObject* target = countMastersTarget.Get();
  if (!sm || !target) return;
  // The chain follower stops first, since it would otherwise compete with the pull for the same
  // figures.
  if (SnakeMovement* snake = ChainPull(*sm)) snake->SetEnabled(false);
  engine::Transform* fightSpace = target->transform().parent();
  for (const auto& h : sm->myStackList) {
    GameObject* fig = h.Get();
    if (!fig) continue;
    // The figure's own body becomes a dynamic one: it keeps the body that lets it touch the track's
    // volumes when the chain forms again.
    auto* rb = fig->GetComponent<engine::Rigidbody>();
    if (!rb) rb = fig->AddComponent<engine::Rigidbody>();
    // A kinematic body does not respond to velocity, so the pull needs a dynamic one. With gravity
    // off, height frozen and rotation frozen, the figures stay upright on their level while they
    // push each other about.
    rb->isKinematic = false;
    rb->useGravity = false;
    rb->drag = kFightDrag;
    rb->constraints = engine::RigidbodyConstraints::FreezePositionY | engine::RigidbodyConstraints::FreezeRotation;
    // The capsule is enabled only for the fight, where it lets figures and enemies collide;
    // EndCountMastersMechanic turns it off again.
    if (auto* capsule = fig->GetComponent<engine::CapsuleCollider>()) capsule->SetEnabled(true);
    fig->transform().SetParent(fightSpace, true);
    fig->transform().SetLocalRotation(engine::Quat{1.0f, 0.0f, 0.0f, 0.0f});
  }
  isCountMastersZone = true;
  if (CameraFollow* cam = CameraFollow::instance.Get())
    cam->target = fightSpace ? Handle<GameObject>::From(&fightSpace->gameObject()) : Handle<GameObject>();
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->SetEnabled(false);
  // The player's point is moved to the z of the figure one fifth down the stack, near the front of
  // the crowd: index 4 of 20 figures, or the leader when there are fewer than 5. Its x and y stay
  // as they are.
  const size_t n = sm->myStackList.size();
  if (n > 0)
    if (GameObject* fig = sm->myStackList[n / 5].Get()) {
      const Vec3 p = target->transform().position();
      target->transform().SetPosition(Vec3(p.x, p.y, fig->transform().position().z));
    }
  for (const auto& h : countMastersEnemiesList)
    if (GameObject* enemy = h.Get())
      if (auto* anim = enemy->GetComponent<engine::Animator>()) anim->SetTrigger("run");
}

void CountMastersMechanic::EndCountMastersMechanic() {
  if (CameraFollow* cam = CameraFollow::instance.Get()) cam->SetEnabled(true);
  SetChainRunning(true);
  if (GameObject* back = CountBackGround.Get()) {
    // The callback holds copies of the handles instead of this component, so it stays valid if the
    // component is destroyed during the 0.4 seconds. It tests both handles again because their
    // objects may be gone by then.
    const auto backHandle = CountBackGround;
    const auto textHandle = CountNumberText;
    engine::DoScale(back->transform(), 0.0f, 0.4f).OnComplete([backHandle, textHandle] {
      if (engine::TextMesh* text = textHandle.Get()) text->SetEnabled(false);
      if (GameObject* b = backHandle.Get()) b->world().Destroy(b);
    });
  }
  if (StackingManager* sm = StackingManager::instance.Get())
    for (const auto& h : sm->myStackList) {
      GameObject* fig = h.Get();
      if (!fig) continue;
      if (auto* rb = fig->GetComponent<engine::Rigidbody>()) {
        // The velocity is cleared while the body is still dynamic, so no fight motion is left when
        // the chain takes over.
        rb->SetVelocity(Vec3(0.0f));
        rb->isKinematic = true;
      }
      if (auto* capsule = fig->GetComponent<engine::CapsuleCollider>()) capsule->SetEnabled(false);
      // The figure leaves the fight space before its scale is set. Without a parent the local
      // scale is the world scale, so every figure returns to the same chain size.
      fig->transform().SetParent(nullptr, true);
      fig->transform().SetLocalScale(Vec3(kChainScale));
      if (auto* anim = fig->GetComponent<engine::Animator>()) anim->SetTrigger("resetRun");
    }
  // The two points sway no more once the zone is over.
  for (const auto& h : {countMastersTarget, countMastersEnemyTarget})
    if (GameObject* g = h.Get()) engine::Tweens().KillTweensOf(g->transform());
  // Update would otherwise find the list empty and end the zone again every frame.
  SetEnabled(false);
}

// ---- CountMastersEnemyBehaviour ----

void CountMastersEnemyBehaviour::Describe(engine::TypeBuilder<CountMastersEnemyBehaviour>& t) {
  t.Field("isCollided", &CountMastersEnemyBehaviour::isCollided);
  t.Field("bloodExplosion", &CountMastersEnemyBehaviour::bloodExplosion);
}

void CountMastersEnemyBehaviour::OnCollisionEnter(engine::Collision& collision) {
  GameObject* fig = collision.gameObject;
  // One enemy takes at most one figure: after the first hit isCollided turns away further
  // contacts, even from figures touching it at the same moment.
  if (!fig || !fig->CompareTag("StackMan") || isCollided) return;
  if (GameObject* fx = Spawn(world(), bloodExplosion, transform().position() + Vec3(0.0f, 0.3f, 0.0f))) {
    fx->transform().SetRotation(transform().rotation());
    engine::Transform* body = transform().childCount() > 0 ? transform().GetChild(0) : nullptr;
    auto* mesh = body ? body->gameObject().GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
    // The splash takes the colour of the enemy's body, read from its first child. If the mesh,
    // material or particle system is missing, the effect keeps its own colour.
    if (auto* ps = fx->GetComponentInChildren<engine::ParticleSystem>(true); ps && mesh && mesh->sharedMaterial())
      ps->startColor = mesh->sharedMaterial()->color();
  }
  engine::Haptics::Play(engine::HapticType::SoftImpact);
  if (auto* pb = fig->GetComponent<PlacementBehaviour>()) pb->BloodSplash();
  isCollided = true;
  // The figure leaves the stack's searches at once, so nothing else counts it again.
  fig->SetTag("Untagged");
  // Taken out of the stack list before it is destroyed, so the list does not keep a dead figure.
  if (StackingManager* sm = StackingManager::instance.Get()) sm->RemoveKilled(fig);
  world().Destroy(fig);
  world().Destroy(&gameObject());
  engine::Log(fig->name());
}

// ---- EnemyGroupBehaviour ----

void EnemyGroupBehaviour::Describe(engine::TypeBuilder<EnemyGroupBehaviour>& t) {
  t.Field("enemyList", &EnemyGroupBehaviour::enemyList);
  t.Field("once", &EnemyGroupBehaviour::once);
  t.Field("isTrueGate", &EnemyGroupBehaviour::isTrueGate);
  t.Field("enemyPrefab", &EnemyGroupBehaviour::enemyPrefab);
  t.Field("enemyMat", &EnemyGroupBehaviour::enemyMat);
  t.Field("enemyNumber", &EnemyGroupBehaviour::enemyNumber);
  t.Operation("EnemyGroupAction", &EnemyGroupBehaviour::EnemyGroupAction);
  t.Operation("GiveStackAndSetPositions", &EnemyGroupBehaviour::GiveStackAndSetPositions);
  t.Operation("KillFirstIndexAndSetPositions", &EnemyGroupBehaviour::KillFirstIndexAndSetPositions);
}

void EnemyGroupBehaviour::Start() {
  // Entries set in the scene data are dropped, so the list holds just the spawned members. They
  // stand one unit apart along z, with the front of the list at the group's own position.
  enemyList.clear();
  for (int32_t i = 0; i < enemyNumber; ++i) {
    GameObject* member = Spawn(world(), enemyPrefab, transform().position() + Vec3(0.0f, 0.0f, static_cast<float>(i)));
    if (!member) break;
    member->transform().SetParent(&transform(), true);
    SetSkinnedMaterial(*member, enemyMat);
    enemyList.push_back(Handle<GameObject>::From(member));
  }
}

void EnemyGroupBehaviour::OnTriggerEnter(engine::Collider& other) { Touched(other); }
void EnemyGroupBehaviour::OnTriggerStay(engine::Collider& other) { Touched(other); }

void EnemyGroupBehaviour::Touched(engine::Collider& other) {
  // Only the stack's first figure acts, and each figure once: the figure behind a killed leader
  // acts when it has become the first, even if it was already inside.
  if (!other.CompareTag("StackMan")) return;
  StackingManager* sm = StackingManager::instance.Get();
  GameObject* fig = &other.gameObject();
  // Trigger-stay events repeat while a figure is inside. Remembering the last one makes the
  // repeats do nothing, so a leader costs or earns one action, not one per step.
  if (!sm || sm->Leader() != fig || lastFigure_.Get() == fig) return;
  lastFigure_ = Handle<GameObject>::From(fig);
  EnemyGroupAction();
}

void EnemyGroupBehaviour::EnemyGroupAction() {
  if (isTrueGate) GiveStackAndSetPositions();
  else KillFirstIndexAndSetPositions();
}

// Moves each remaining member one row step forward to fill the gap at the front. The goal is taken
// from the current position, so a call during an unfinished move would leave the row short; the
// 0.1 second move fits inside the 0.12 second give interval.
void EnemyGroupBehaviour::CloseUpRow() {
  for (const auto& h : enemyList)
    if (GameObject* g = h.Get()) engine::DoLocalMoveZ(g->transform(), g->transform().localPosition().z - kRowStep, kRowCloseSeconds);
}

void EnemyGroupBehaviour::GiveStackAndSetPositions() {
  if (once || enemyList.empty()) return;
  // The gift is made once, however often the operation is called.
  once = true;
  PlayerMovement* pm = PlayerMovement::instance.Get();
  if (pm) pm->StartRoutine(pm->DisableEnableInputForASecond());
  engine::Transform* parent = transform().parent();
  GameObject& root = parent ? parent->gameObject() : gameObject();
  // Every collider under the parent is turned off, not only this group's, so neighbouring objects
  // there stop reacting too. Without a parent only this object's own are affected.
  for (engine::Collider* c : root.GetComponentsInChildren<engine::Collider>(true)) c->SetEnabled(false);
  if (pm) pm->StandartSpeed();
  // The new figures are granted in one go, and the size is read before the routine starts to empty
  // the list.
  if (StackingManager* sm = StackingManager::instance.Get()) sm->CreateStacks(static_cast<int32_t>(enemyList.size()));
  StartRoutine(DestroyAndMoveList());
}

engine::Routine EnemyGroupBehaviour::DestroyAndMoveList() {
  // Only the display of the handover: one member vanishes and the row closes up every 0.12
  // seconds, so a row of 10 takes about 1.2 seconds. The stack manager is looked up on each pass
  // because it may disappear during a wait.
  for (int32_t i = 0; i < enemyNumber && !enemyList.empty(); ++i) {
    if (StackingManager* sm = StackingManager::instance.Get()) sm->StartRoutine(sm->MakeAllStackScale());
    if (GameObject* first = enemyList.front().Get()) world().Destroy(first);
    enemyList.erase(enemyList.begin());
    CloseUpRow();
    co_await engine::WaitSeconds(kGiveInterval);
  }
}

// Trades the front enemy for the stack's leader. An empty row does nothing, and without a leader
// only the enemy is lost. The order matters at the end: Leader() must be asked after
// RemoveFirstStack, when it names the next figure or is null because the stack is used up.
void EnemyGroupBehaviour::KillFirstIndexAndSetPositions() {
  if (enemyList.empty()) return;
  if (GameObject* first = enemyList.front().Get()) world().Destroy(first);
  enemyList.erase(enemyList.begin());
  StackingManager* sm = StackingManager::instance.Get();
  if (GameObject* leader = sm ? sm->Leader() : nullptr) {
    if (auto* pb = leader->GetComponent<PlacementBehaviour>()) pb->BloodSplash();
    // Anything that looks for the "StackMan" tag ignores the dying leader from here on.
    leader->SetTag("Untagged");
    world().Destroy(leader);
    sm->RemoveFirstStack();
    // A row that takes the last figure ends the run, as every other way of losing the stack does.
    if (sm->Leader() == nullptr) sm->CheckList();
  }
  CloseUpRow();
}

// ---- EnemyCrowdManager ----

void EnemyCrowdManager::Describe(engine::TypeBuilder<EnemyCrowdManager>& t) {
  t.Field("enemyCount", &EnemyCrowdManager::enemyCount);
  t.Field("countMastersEnemy", &EnemyCrowdManager::countMastersEnemy);
  t.Field("countMastersEnemiesList", &EnemyCrowdManager::countMastersEnemiesList);
  t.Field("countMastersEnemyTarget", &EnemyCrowdManager::countMastersEnemyTarget);
  t.Field("countMastersTarget", &EnemyCrowdManager::countMastersTarget);
  t.Field("isCountMastersZone", &EnemyCrowdManager::isCountMastersZone);
  t.Operation("CreateTheEnemyList", &EnemyCrowdManager::CreateTheEnemyList);
}

void EnemyCrowdManager::CreateTheEnemyList() {
  engine::Random& rng = world().random();
  // Appends to the list without clearing it, so a second call adds another enemyCount enemies.
  // They are placed around this object rather than around the enemy point.
  for (int32_t i = 0; i < enemyCount; ++i) {
    const float rx = rng.Range(-1.0f, 1.0f);
    const float rz = rng.Range(-1.0f, 1.0f);
    GameObject* enemy = Spawn(world(), countMastersEnemy, transform().position() + Vec3(rx, 0.0f, rz));
    if (!enemy) break;
    countMastersEnemiesList.push_back(Handle<GameObject>::From(enemy));
  }
}

void EnemyCrowdManager::FixedUpdate() {
  PullAll(countMastersEnemiesList, countMastersEnemyTarget.Get());
  // While the flag is set, the player's point advances 1/15 and the enemy's 1/25 of a unit per
  // physics step. The points move independently, so one missing target does not stop the other,
  // and there is no sway as in CountMastersMechanic.
  if (!isCountMastersZone) return;
  if (StackingManager* sm = StackingManager::instance.Get()) PullAll(sm->myStackList, countMastersTarget.Get());
  if (GameObject* mine = countMastersTarget.Get())
    mine->transform().SetPosition(mine->transform().position() + mine->transform().forward() * (1.0f / 15.0f));
  if (GameObject* theirs = countMastersEnemyTarget.Get())
    theirs->transform().SetPosition(theirs->transform().position() - theirs->transform().forward() * (1.0f / 25.0f));
}

// ---- LotsOfEnemyPrefabBehaviour ----

void LotsOfEnemyPrefabBehaviour::Describe(engine::TypeBuilder<LotsOfEnemyPrefabBehaviour>& t) {
  t.Field("whatIsColor", &LotsOfEnemyPrefabBehaviour::whatIsColor);
  t.Operation("SetChildMaterials", &LotsOfEnemyPrefabBehaviour::SetChildMaterials);
}

void LotsOfEnemyPrefabBehaviour::Start() { SetChildMaterials(); }

// Recolours all skinned renderers found under this object. It is also a named operation, so the
// colour can be applied again after whatIsColor changes.
void LotsOfEnemyPrefabBehaviour::SetChildMaterials() { SetSkinnedMaterial(gameObject(), whatIsColor); }

}  // namespace game
