/*
 * Passers-by switch between two states that schedule each other: Walk invokes Idle after 3 to 10
 * seconds and Idle invokes Walk after 1 to 3, so one call from Start keeps the cycle going. Name
 * labels are filled once, in Start.
 */
#include "game/idle/passers_by.h"

#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {

using engine::Handle;

void NpcBehaviour::Describe(engine::TypeBuilder<NpcBehaviour>& t) {
  t.Field("myAnim", &NpcBehaviour::myAnim);
  t.Field("myPathFollower", &NpcBehaviour::myPathFollower);
  t.Operation("Walk", &NpcBehaviour::Walk);
  t.Operation("Idle", &NpcBehaviour::Idle);
}

void NpcBehaviour::Start() {
  // Both handles must be found before the first Walk or Idle, which would otherwise change neither
  // pose nor speed.
  myPathFollower = Handle<engine::PathFollower>::From(GetComponent<engine::PathFollower>());
  myAnim = Handle<engine::Animator>::From(GetComponentInChildren<engine::Animator>());
  // The upper bound is excluded, so this draws 0 or 1 with even odds.
  if (world().random().Range(0, 2) == 1) Idle();
  else Walk();
}

void NpcBehaviour::Walk() {
  if (engine::Animator* a = myAnim.Get()) {
    a->SetBool("Walk", true);
    a->SetBool("waitIdle", false);
  }
  // Drawn anew for each walk, so one passer-by varies its pace.
  if (engine::PathFollower* p = myPathFollower.Get()) p->speed = world().random().Range(0.25f, 0.65f);
  Invoke("Idle", world().random().Range(3.0f, 10.0f));
}

void NpcBehaviour::Idle() {
  if (engine::Animator* a = myAnim.Get()) {
    a->SetBool("Walk", false);
    a->SetBool("waitIdle", true);
  }
  if (engine::PathFollower* p = myPathFollower.Get()) p->speed = 0.0f;
  Invoke("Walk", world().random().Range(1.0f, 3.0f));
}

void RandomNameGenarator::Describe(engine::TypeBuilder<RandomNameGenarator>& t) {
  t.Field("Names", &RandomNameGenarator::Names);
}

void RandomNameGenarator::Start() {
  // Replaces any names set in data; the index below runs from 0 to 7.
  Names = {"BOB", "JOHN", "MIKE", "AMY", "TONY", "ANDY", "ANNA", "ROY"};
  const std::string& name = Names[static_cast<size_t>(world().random().Range(0, static_cast<int>(Names.size())))];
  // A screen text or, over a passer-by's head, a text in the world.
  if (auto* text = GetComponent<engine::Text>()) text->text = name;
  else if (auto* mesh = GetComponent<engine::TextMesh>()) mesh->text = name;
}

}  // namespace game
