/*
 * Adds figures to the stack or takes them off its end when a figure passes a gate or a ring. Both
 * elements share one path: the trigger switches off its own collider and its partner's, shows the
 * break effect and calls ApplyGate, which plays the sound, informs the feedback widget and changes
 * the stack. Adding goes straight to the stacking manager, while removal runs as a routine on the
 * element and has the stack checked half a second later. The element must therefore stay alive
 * until its routine is done.
 */
#include "game/track/stage_gate.h"
#include "game/core/sound.h"

#include <string>

#include "engine/effects.h"
#include "engine/haptics.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/remind_manager.h"

namespace game {

namespace {
// A gate moves figures one by one: more than a screen's worth is no level (2147483647 ran out of memory).
constexpr double kMaxGateFigures = 1000;
void SetColliderEnabled(engine::BoxCollider* c, bool on) {
  if (c) c->SetEnabled(on);
}

// What a gate and a ring do once a figure passed them; a red element starts its removal routine.
void ApplyGate(engine::Component& element, bool redGate, int32_t myNumber, engine::Routine (*removal)(engine::Component&)) {
  RemindManager* remind = RemindManager::instance.Get();
  StackingManager* sm = StackingManager::instance.Get();
  if (redGate) {
    PlaySound(sounds::kGateMinus);
    if (remind) remind->NegativeAction(myNumber);
    // The size is read before anything is removed; the shown count may go below zero.
    if (sm) sm->NegativeStackAction(static_cast<int32_t>(sm->myStackList.size()) - myNumber);
    // Started last because the routine shortens the list and may lower the element's own number.
    // With 4 figures and an amount of 10 the manager has by then been given 4 - 10 = -6, and the
    // widget the full 10.
    element.StartRoutine(removal(element));
  } else {
    PlaySound(sounds::kGatePlus);
    if (remind) remind->PositiveAction(myNumber);
    if (sm) sm->CreateStacks(myNumber);
  }
}

// Takes myNumber figures off the end of the stack, then lets the stack judge itself half a second later.
engine::Routine RemoveFromEnd(int32_t& myNumber) {
  StackingManager* sm = StackingManager::instance.Get();
  if (sm) {
    // The cut is written through the reference into the element's MyNumber: an amount of 10
    // against 4 figures leaves 4 there.
    if (static_cast<int32_t>(sm->myStackList.size()) < myNumber) myNumber = static_cast<int32_t>(sm->myStackList.size());
    for (int32_t i = 0; i < myNumber && !sm->myStackList.empty(); ++i) {
      const size_t before = sm->myStackList.size();
      engine::GameObject* last = sm->myStackList.back().Get();
      PlacementBehaviour* pb = last ? last->GetComponent<PlacementBehaviour>() : nullptr;
      // An entry that is gone or has no PlacementBehaviour cannot be removed this way and would
      // stay last, so the removal ends here.
      if (!pb) break;
      pb->DestroyStick();
      // A figure that could not leave the list would be picked again forever.
      if (sm->myStackList.size() >= before) break;
    }
  }
  co_await engine::WaitSeconds(0.5f);
  // Fetched again because the manager found before the wait may be gone by now. The check runs
  // even if no figure was removed.
  if (StackingManager* now = StackingManager::instance.Get()) now->CheckList();
}
}  // namespace

std::string GateLabel(bool redGate, int32_t myNumber) {
  // Widened before multiplying, as three times a large int32_t can overflow. A red gate of 5 reads
  // "-15", and a gate of 0 that is not red reads "+0".
  return std::string(redGate ? "-" : "+") + std::to_string(3 * static_cast<int64_t>(myNumber));
}

// ---- StageGateBehaviour ----

void StageGateBehaviour::Describe(engine::TypeBuilder<StageGateBehaviour>& t) {
  t.Field("Panel", &StageGateBehaviour::Panel);
  t.Field("MyNumber", &StageGateBehaviour::MyNumber).Range(0, kMaxGateFigures);
  t.Field("redGate", &StageGateBehaviour::redGate);
  t.Field("MyText", &StageGateBehaviour::MyText);
  t.Field("otherGate", &StageGateBehaviour::otherGate);
  t.Operation("DoPanelAction", &StageGateBehaviour::DoPanelAction);
}

void StageGateBehaviour::Start() {
  if (engine::TextMesh* text = MyText.Get()) text->text = GateLabel(redGate, MyNumber);
}

// MyNumber goes in by reference, so the routine works on the field itself, not on a copy.
engine::Routine StageGateBehaviour::DeleteFromList() { return RemoveFromEnd(MyNumber); }

void StageGateBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("StackMan")) return;
  // Both colliders go off before the effect is applied: a pair counts once, for the side touched
  // first, and the rest of the stack walks through freely.
  SetColliderEnabled(otherGate.Get(), false);
  SetColliderEnabled(GetComponent<engine::BoxCollider>(), false);
  ShatterPanel();
  // The lambda captures nothing, so it converts to the plain function pointer ApplyGate takes. The
  // cast holds because the element passed along is this very object.
  ApplyGate(*this, redGate, MyNumber, [](engine::Component& c) { return static_cast<StageGateBehaviour&>(c).DeleteFromList(); });
}

// The pane bursts into splinters of its colour. Only its drawing goes: the object, its transform and
// its state stay as they were, so the run plays the same.
void StageGateBehaviour::ShatterPanel() {
  engine::GameObject* panel = Panel.Get();
  if (!panel) return;
  // Pale blue is the fallback when no enabled renderer has a material; otherwise the last such
  // renderer gives the colour.
  engine::Color glass{0.6f, 0.85f, 1.0f, 1.0f};
  for (engine::Renderer* r : panel->GetComponentsInChildren<engine::Renderer>()) {
    if (!r->enabled()) continue;
    if (engine::MaterialPtr mat = r->sharedMaterial()) glass = mat->color();
    r->SetEnabled(false);
  }
  engine::PlayGlassShards(world(), panel->transform().position(), panel->transform().lossyScale() * 0.5f, glass);
}

void StageGateBehaviour::DoPanelAction() {
  engine::GameObject* panel = Panel.Get();
  if (!panel) return;
  // The animation plays on a copy, so the panel keeps its own scale and alpha.
  engine::GameObject* copy =
      world().Instantiate(*panel, panel->transform().position(), panel->transform().rotation());
  if (!copy) return;
  copy->SetActive(true);
  const engine::Vec3 rest = panel->transform().localScale();
  engine::Transform& t = copy->transform();
  engine::DoScale(t, rest + engine::Vec3(0.1f), 0.3f).OnComplete([&t, rest] { engine::DoScale(t, rest, 0.3f); });
  auto* sprite = copy->GetComponent<engine::SpriteRenderer>();
  if (!sprite) return;
  const auto handle = engine::Handle<engine::GameObject>::From(copy);
  engine::To<float>([sprite] { return sprite->color.a; }, [sprite](float a) { sprite->color.a = a; }, 0.0f, 0.3f)
      .SetTarget(sprite)
      .OnComplete([handle] {
        if (engine::GameObject* g = handle.Get()) g->world().Destroy(g);
      });
}

// ---- RingBehaviour ----

void RingBehaviour::Describe(engine::TypeBuilder<RingBehaviour>& t) {
  t.Field("rigids", &RingBehaviour::rigids);
  t.Field("once", &RingBehaviour::once);
  t.Field("MyNumber", &RingBehaviour::MyNumber).Range(0, kMaxGateFigures);
  t.Field("redGate", &RingBehaviour::redGate);
  t.Field("MyText", &RingBehaviour::MyText);
  t.Field("otherRing", &RingBehaviour::otherRing);
  t.Operation("BreakAllParts", &RingBehaviour::BreakAllParts);
}

void RingBehaviour::Start() {
  if (engine::TextMesh* text = MyText.Get()) text->text = GateLabel(redGate, MyNumber);
  // Rebuilt from the children, so entries set in the data are dropped. The order found here
  // matters to BreakAllParts, which treats the first body differently.
  rigids.clear();
  for (engine::Rigidbody* rb : GetComponentsInChildren<engine::Rigidbody>())
    rigids.push_back(engine::Handle<engine::Rigidbody>::From(rb));
}

engine::Routine RingBehaviour::DeleteFromList() { return RemoveFromEnd(MyNumber); }

void RingBehaviour::BreakAllParts() {
  if (once) return;
  engine::Haptics::Play(engine::HapticType::RigidImpact);
  PlaySound(sounds::kRingBreak);
  engine::Random& rng = world().random();
  // Starts at 1: the first body found is left as it is, and a ring with one body or none has no
  // parts to throw.
  for (size_t i = 1; i < rigids.size(); ++i) {
    engine::Rigidbody* rb = rigids[i].Get();
    if (!rb) continue;
    // A kinematic body does not react to forces, so the flag has to go before the push.
    rb->isKinematic = false;
    // Each live part takes two draws from the world's shared generator, x before y; changing their
    // number or order changes later random results for the same seed.
    const float x = rng.Range(-100.0f, 100.0f);
    const float y = rng.Range(-100.0f, 100.0f);
    rb->AddForce({x, y, 300.0f});
  }
  once = true;
}

void RingBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("StackMan")) return;
  BreakAllParts();
  SetColliderEnabled(otherRing.Get(), false);
  SetColliderEnabled(GetComponent<engine::BoxCollider>(), false);
  if (engine::TextMesh* text = MyText.Get()) text->SetEnabled(false);
  ApplyGate(*this, redGate, MyNumber, [](engine::Component& c) { return static_cast<RingBehaviour&>(c).DeleteFromList(); });
}

}  // namespace game
