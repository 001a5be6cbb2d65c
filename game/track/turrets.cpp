/*
 * Kills queued figures one at a time on a timer and has the active turrets fire at each victim.
 * The first figure to enter an activator's trigger arms that activator's two turrets. Whenever the
 * period runs out, KillManager has the armed turrets shoot at the head of the queue and then kills
 * it. Turrets fall back to searching while the queue is empty, so the queue and not the activator
 * ends their attack. Figures join and leave through AddToKillList and RemoveFromKillList.
 */
#include "game/track/turrets.h"
#include "game/core/sound.h"

#include <algorithm>

#include "engine/animator.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/remote_manager.h"
#include "game/core/scene_management.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/track/color_system.h"

namespace game {

using engine::GameObject;
using engine::Handle;

// ---- KillManager ----

engine::Handle<KillManager> KillManager::instance;

void KillManager::Describe(engine::TypeBuilder<KillManager>& t) {
  t.Field("killList", &KillManager::killList);
  t.Field("CAB", &KillManager::CAB);
  t.Field("period", &KillManager::period);
  t.Operation("DoKillProcess", &KillManager::DoKillProcess);
  t.Operation("FindActivatedTurretsAndShoot", &KillManager::FindActivatedTurretsAndShoot);
}

void KillManager::Awake() { engine::RegisterInstance(instance, this); }

// Keeps the configured period as the reload value, since Update counts the field itself down.
void KillManager::Start() { initPeriodValue = period; }

void KillManager::Update() {
  // The kill comes on the frame after the timer reaches zero, and that frame subtracts nothing.
  // With a period of 0.25 and frames of 0.125 s the timer reads 0.125, then 0, and the third frame
  // kills. It also runs while the queue is empty.
  if (period > 0.0f) {
    period -= world().time().deltaTime;
    return;
  }
  period = initPeriodValue;
  DoKillProcess();
}

void KillManager::DoKillProcess() {
  if (killList.empty()) return;
  PlacementBehaviour* first = killList.front().Get();
  // A head that no longer exists stays and blocks the queue until it is emptied.
  if (!first) return;
  // The shot comes before the kill, because the turrets aim at the head of the queue and KillMe
  // may change that queue.
  FindActivatedTurretsAndShoot();
  first->KillMe();
  // KillMe may have changed the queue (a level end); drop this figure wherever it is now.
  RemoveFromKillList(first);
}

void KillManager::FindActivatedTurretsAndShoot() {
  if (killList.empty()) return;
  PlacementBehaviour* first = killList.front().Get();
  // With a dead head the target is null, which sends the armed turrets back to searching.
  engine::Transform* target = first ? &first->transform() : nullptr;
  for (GameObject* g : world().FindGameObjectsWithTag("TurretActivator")) {
    auto* activator = g->GetComponent<TurretActivator>();
    if (!activator || !activator->isOwnTurretsActive) continue;
    for (const Handle<GameObject>& h : {activator->turret1, activator->turret2})
      if (GameObject* t = h.Get())
        if (auto* turret = t->GetComponent<TurretBehaviour>()) turret->ShootTarget(target);
  }
}

void KillManager::AddToKillList(PlacementBehaviour* figure) {
  const auto h = Handle<PlacementBehaviour>::From(figure);
  // A figure already queued keeps its place, so repeated calls neither add a second kill nor delay
  // the first.
  if (std::find(killList.begin(), killList.end(), h) == killList.end()) killList.push_back(h);
}

void KillManager::RemoveFromKillList(PlacementBehaviour* figure) {
  const auto h = Handle<PlacementBehaviour>::From(figure);
  if (auto it = std::find(killList.begin(), killList.end(), h); it != killList.end()) killList.erase(it);
}

void KillManager::ClearKillList() { killList.clear(); }

bool KillQueueEmpty() {
  KillManager* km = KillManager::instance.Get();
  // No manager counts as an empty queue, so turrets in such a scene just search.
  return !km || km->killList.empty();
}

// ---- TurretActivator ----

void TurretActivator::Describe(engine::TypeBuilder<TurretActivator>& t) {
  t.Field("isOwnTurretsActive", &TurretActivator::isOwnTurretsActive);
  t.Field("turret1", &TurretActivator::turret1);
  t.Field("turret2", &TurretActivator::turret2);
}

void TurretActivator::Start() { isOwnTurretsActive = false; }

void TurretActivator::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("StackMan")) return;
  // Speed change and arming happen for the first figure only; the sneak animation below is set for
  // every figure that enters.
  if (!once) {
    if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->ColorAreaSpeed();
    isOwnTurretsActive = true;
    once = true;
  }
  if (auto* figure = other.gameObject().GetComponent<PlacementBehaviour>()) figure->SetAnimToSneak();
}

// ---- TurretBehaviour ----

void TurretBehaviour::Describe(engine::TypeBuilder<TurretBehaviour>& t) {
  t.Field("bullet", &TurretBehaviour::bullet);
  t.Field("bulletPoint", &TurretBehaviour::bulletPoint);
  t.Field("bulletExp", &TurretBehaviour::bulletExp);
  t.Field("WarningSign", &TurretBehaviour::WarningSign);
  t.Field("myAnim", &TurretBehaviour::myAnim);
  t.Field("mainTarget", &TurretBehaviour::mainTarget);
}

void TurretBehaviour::Start() {
  if (!myAnim) myAnim = Handle<engine::Animator>::From(GetComponentInChildren<engine::Animator>(true));
  // The sign's laid-out scale is kept because each pop-up sets it to zero and needs a size to grow
  // back to.
  if (GameObject* sign = WarningSign.Get()) warningScale_ = sign->transform().localScale();
}

void TurretBehaviour::Search() {
  if (GameObject* sign = WarningSign.Get()) sign->SetActive(false);
  if (engine::Animator* a = myAnim.Get()) {
    a->ResetTrigger("Attack");
    a->SetTrigger("Search");
  }
  // Lets the warning sign pop up again at the next shot.
  once = false;
}

void TurretBehaviour::Update() {
  if (GameObject* target = mainTarget.Get()) transform().LookAt(target->transform().position());
  // Repeated on every frame while the queue is empty. The turret still turns to its last target as
  // long as that object exists.
  if (KillQueueEmpty()) Search();
}

void TurretBehaviour::ShootTarget(engine::Transform* target) {
  if (!target || target->gameObject().isDestroying()) {
    Search();
    return;
  }
  if (engine::ParticleSystem* fx = bulletExp.Get()) fx->Play();
  PlaySound(sounds::kTurretShot);
  mainTarget = Handle<GameObject>::From(&target->gameObject());
  // The aim point is fixed at the moment of the shot, so the bullet finishes its flight even
  // though the target is killed right after.
  const engine::Vec3 aim = target->position();
  if (GameObject* templ = bullet.Get()) {
    GameObject* muzzle = bulletPoint.Get();
    // Without a muzzle object the bullet starts at the turret's own position.
    const engine::Vec3 from = muzzle ? muzzle->transform().position() : transform().position();
    if (GameObject* shot = world().Instantiate(*templ, from, templ->transform().rotation())) {
      shot->SetActive(true);
      shot->transform().LookAt(aim);
      const auto h = Handle<GameObject>::From(shot);
      engine::DoMove(shot->transform(), aim, 0.15f).OnComplete([h] {
        if (GameObject* g = h.Get()) g->world().Destroy(g);
      });
    }
  }
  // The sign pops up at the first shot after a search, not at every shot of a series.
  if (!once) {
    if (GameObject* sign = WarningSign.Get()) {
      sign->SetActive(true);
      sign->transform().SetLocalScale(engine::Vec3(0.0f));
      engine::DoScale(sign->transform(), warningScale_, 0.2f);
    }
    once = true;
  }
  if (engine::Animator* a = myAnim.Get()) {
    a->SetTrigger("Attack");
    // The opposite trigger is cleared here, as in Search, so the two are not left pending
    // together.
    a->ResetTrigger("Search");
  }
}

// ---- TurretSelectBasedOnLevel ----

void TurretSelectBasedOnLevel::Describe(engine::TypeBuilder<TurretSelectBasedOnLevel>& t) {
  t.Field("turret_2_Area", &TurretSelectBasedOnLevel::turret_2_Area);
  t.Field("turret_3_Area", &TurretSelectBasedOnLevel::turret_3_Area);
}

void TurretSelectBasedOnLevel::Start() {
  // Strictly greater: with a starting level of 5, index 5 still gets the two-turret area and index
  // 6 the three-turret one. The two areas take opposite states, so they are not shown together.
  const bool three = SceneManagement::loadLastIndex() > Remote().doubleTripleColorAreaStartingLevel;
  if (GameObject* g = turret_3_Area.Get()) g->SetActive(three);
  if (GameObject* g = turret_2_Area.Get()) g->SetActive(!three);
}

}  // namespace game
