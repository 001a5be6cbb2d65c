/*
 * Drives colour play on the track through trigger colliders that react to objects tagged StackMan.
 * The first figure in a lane makes the lane active and queues it in KillManager's CAB list;
 * TriggerTarget then sends the lane's turrets after the front of the kill list. The exit trigger
 * closes a group once: it switches off colliders, may ask for extra stacks, clears the kill list
 * and stands the turrets down. Managers publish themselves through static handles in Awake, and
 * code here tests such a handle before using it. Outline and grey effects work on materials, apart
 * from this flow.
 */
#include "game/track/color_system.h"

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/scene_management.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/stacking_manager.h"
#include "game/track/remind_manager.h"
#include "game/track/turrets.h"
#include "services/orvex.h"

namespace game {

namespace {
constexpr const char* kOutline = "_Outline";
constexpr float kOutlineShown = 12.0f;

// The tag is read from the collider's own object, so a collider on a child object needs the tag
// itself.
bool IsFigure(const engine::Collider& c) { return c.gameObject().CompareTag("StackMan"); }
}  // namespace

// ---- ColorManager ----

engine::Handle<ColorManager> ColorManager::instance;

void ColorManager::Describe(engine::TypeBuilder<ColorManager>& t) {
  t.Field("stickMats", &ColorManager::stickMats);
  t.Operation("DisableOutlines", &ColorManager::DisableOutlines);
  t.Operation("EnableOutlines", &ColorManager::EnableOutlines);
}

void ColorManager::Awake() {
  engine::RegisterInstance(instance, this);
  TweenOutlines(kOutlineShown);
}

// Starts one 0.8 s tween per listed material, so an empty list does nothing; 0 hides the outline
// and kOutlineShown brings it back.
void ColorManager::TweenOutlines(float to) {
  for (const auto& m : stickMats) engine::DoFloat(m.get(), kOutline, to, 0.8f);
}

// Returns null for a colour outside the table, so callers must check. With three materials listed,
// colour value 3 passes the colour count but not the list size, and gives null.
engine::MaterialPtr ColorManager::ReturnCorrectColorMaterial(CrowdManager::colors color) const {
  const auto i = static_cast<int32_t>(color);
  if (i < 0 || i >= kCrowdColorCount || static_cast<size_t>(i) >= stickMats.size()) return nullptr;
  return stickMats[static_cast<size_t>(i)].get();
}

void ColorManager::DisableOutlines() { TweenOutlines(0.0f); }
void ColorManager::EnableOutlines() { TweenOutlines(kOutlineShown); }

// ---- ColorSetManager ----

engine::Handle<ColorSetManager> ColorSetManager::instance;

void ColorSetManager::Describe(engine::TypeBuilder<ColorSetManager>& t) {
  t.Field("stickmanMaterial", &ColorSetManager::stickmanMaterial);
  t.Operation("DisableOutline", &ColorSetManager::DisableOutline);
  t.Operation("EnableOutline", &ColorSetManager::EnableOutline);
}

void ColorSetManager::Awake() { engine::RegisterInstance(instance, this); }

// Sets the width at once instead of tweening, so the outline starts at 12 whatever value the
// material held before.
void ColorSetManager::Start() {
  if (auto m = stickmanMaterial.get()) m->SetFloat(kOutline, kOutlineShown);
}

void ColorSetManager::DisableOutline() { engine::DoFloat(stickmanMaterial.get(), kOutline, 0.0f, 0.8f); }
void ColorSetManager::EnableOutline() { engine::DoFloat(stickmanMaterial.get(), kOutline, kOutlineShown, 0.7f); }

// ---- ColorGroupBehaviour ----

void ColorGroupBehaviour::Describe(engine::TypeBuilder<ColorGroupBehaviour>& t) {
  t.Operation("DisableAllColliders", &ColorGroupBehaviour::DisableAllColliders);
}

// Box colliders tagged ColorDisabler stay on, so a trigger with that tag still receives the
// figures that arrive after the group has closed. Other collider types are left alone.
void ColorGroupBehaviour::DisableAllColliders() {
  for (engine::BoxCollider* c : GetComponentsInChildren<engine::BoxCollider>())
    if (!c->gameObject().CompareTag("ColorDisabler")) c->SetEnabled(false);
}

// ---- ColorAreaBehaviour ----

void ColorAreaBehaviour::Describe(engine::TypeBuilder<ColorAreaBehaviour>& t) {
  t.Field("turret", &ColorAreaBehaviour::turret);
  t.Field("active", &ColorAreaBehaviour::active);
  t.Operation("TriggerTarget", &ColorAreaBehaviour::TriggerTarget);
  t.Operation("CloseTheArea", &ColorAreaBehaviour::CloseTheArea);
}

// The active flag lets a lane queue itself only once, however many figures follow the first.
// Nothing in this class clears it again.
void ColorAreaBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!IsFigure(other) || active) return;
  if (KillManager* km = KillManager::instance.Get()) km->CAB.push_back(engine::Handle<ColorAreaBehaviour>::From(this));
  active = true;
}

// Does nothing unless a figure has entered the lane and the kill list has an entry. All turrets of
// the lane get the same target; if the front figure is gone, that target is null.
void ColorAreaBehaviour::TriggerTarget() {
  KillManager* km = KillManager::instance.Get();
  if (!active || !km || km->killList.empty()) return;
  PlacementBehaviour* first = km->killList.front().Get();
  engine::Transform* target = first ? &first->transform() : nullptr;
  for (const auto& h : turret)
    if (TurretBehaviour* t = h.Get()) t->ShootTarget(target);
}

void ColorAreaBehaviour::CloseTheArea() {
  engine::Transform& t = transform();
  // The x shrink is chained to the end of the z shrink, so the lane first shortens for 1 s and
  // then narrows for 0.4 s, 1.4 s in all.
  engine::DoScaleZ(t, 0.0f, 1.0f).SetEase(engine::Ease::Linear).OnComplete([&t] { engine::DoScaleX(t, 0.0f, 0.4f); });
}

// ---- PaintGateBehaviour ----

void PaintGateBehaviour::Describe(engine::TypeBuilder<PaintGateBehaviour>& t) {
  t.Field("myMaterial", &PaintGateBehaviour::myMaterial);
  t.Field("myColor", &PaintGateBehaviour::myColor);
}

// Paints the gate's own renderer and that of its first child from myMaterial, overwriting any
// myColor set beforehand. Without myMaterial the gate keeps the colours it has.
void PaintGateBehaviour::Start() {
  if (auto* r = GetComponent<engine::MeshRenderer>()) matOne = r->material();
  if (engine::Transform* child = transform().GetChild(0))
    if (auto* r = child->gameObject().GetComponent<engine::MeshRenderer>()) matTwo = r->material();
  const engine::MaterialPtr source = myMaterial.get();
  if (!source) return;
  const engine::Color c = source->color();
  // Alpha is forced to 1, so a source of (0.2, 0.4, 0.9, 0.3) paints the gate with (0.2, 0.4, 0.9,
  // 1).
  myColor = {c.r, c.g, c.b, 1.0f};
  if (matOne) matOne->SetColor("_Color", myColor);
  if (matTwo) matTwo->SetColor("_Color", myColor);
}

void PaintGateBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!IsFigure(other)) return;
  // The first figure uses up the gate: with the box off, the rest of the crowd no longer triggers
  // it.
  if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
}

// ---- AreaColliderDisabler ----

void AreaColliderDisabler::Describe(engine::TypeBuilder<AreaColliderDisabler>& t) {
  t.Field("myParentGroup", &AreaColliderDisabler::myParentGroup);
  t.Field("myTurretActivator", &AreaColliderDisabler::myTurretActivator);
  t.Field("once", &AreaColliderDisabler::once);
  t.Field("dontReward", &AreaColliderDisabler::dontReward);
}

// The group is taken from the direct parent only, replacing whatever was set in the field. A
// parent without that component leaves no group, and the exit then skips closing it.
void AreaColliderDisabler::Start() {
  ColorGroupBehaviour* group = nullptr;
  if (engine::Transform* parent = transform().parent()) group = parent->gameObject().GetComponent<ColorGroupBehaviour>();
  myParentGroup = engine::Handle<ColorGroupBehaviour>::From(group);
  once = false;
}

void AreaColliderDisabler::OnTriggerEnter(engine::Collider& other) {
  if (!IsFigure(other)) return;
  PlacementBehaviour* figure = other.gameObject().GetComponent<PlacementBehaviour>();
  // Comes before the once test because each figure that passes must be reset, while the rest of
  // the method runs for the first figure alone.
  if (figure) figure->SetAnimToResetRun();
  if (once) return;
  once = true;
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->StandartSpeed();
  if (ColorGroupBehaviour* group = myParentGroup.Get()) {
    group->DisableAllColliders();
    group->gameObject().SetTag("Untagged");
  }
  engine::Log("disabled all gate colliders.");
  // The first figure decides the reward for the whole crowd. An object without PlacementBehaviour
  // still closes the group but earns nothing.
  if (figure && figure->lastAreaIsRight && !dontReward)
    if (StackingManager* sm = StackingManager::instance.Get()) {
      // The size is taken before stacks are created, so the text and the request agree: a stack of
      // 7 shows +7 and asks for 7 more.
      const auto size = static_cast<int32_t>(sm->myStackList.size());
      if (RemindManager* remind = RemindManager::instance.Get()) remind->DoAction(size);
      sm->CreateStacks(size);
    }
  if (KillManager* km = KillManager::instance.Get()) km->ClearKillList();
  if (TurretActivator* activator = myTurretActivator.Get()) activator->isOwnTurretsActive = false;
}

// ---- FailEventManager ----

engine::Handle<FailEventManager> FailEventManager::instance;

void FailEventManager::Describe(engine::TypeBuilder<FailEventManager>& t) {
  t.Field("currentColorArea", &FailEventManager::currentColorArea);
  t.Operation("TriggerFailAreaEvent", &FailEventManager::TriggerFailAreaEvent);
}

void FailEventManager::Awake() { engine::RegisterInstance(instance, this); }

// Sends nothing when no area is set or the area carries no FailEventBehaviour, so currentColorArea
// must be set before the call.
void FailEventManager::TriggerFailAreaEvent() {
  engine::GameObject* area = currentColorArea.Get();
  if (!area) return;
  const auto* fail = area->GetComponent<FailEventBehaviour>();
  if (!fail) return;
  engine::Log(fail->colorAreaCode);
  services::Orvex::Event(fail->colorAreaCode, SceneManagement::loadLastIndex());
}

void FailEventBehaviour::Describe(engine::TypeBuilder<FailEventBehaviour>& t) {
  t.Field("colorAreaCode", &FailEventBehaviour::colorAreaCode);
}

// ---- MonoChromeBehaviour ----

void MonoChromeBehaviour::Describe(engine::TypeBuilder<MonoChromeBehaviour>& t) {
  t.Field("toony", &MonoChromeBehaviour::toony);
  t.Field("materials", &MonoChromeBehaviour::materials);
  t.Field("monoChromeMaterials", &MonoChromeBehaviour::monoChromeMaterials);
}

void MonoChromeBehaviour::Start() {
  auto* renderer = GetComponentInChildren<engine::MeshRenderer>();
  if (!renderer) return;
  std::vector<engine::MaterialPtr> grey;
  materials.clear();
  for (const engine::MaterialPtr& m : renderer->sharedMaterials()) {
    // The originals are kept here in slot order; only this renderer's material list is replaced
    // below, not the materials themselves.
    materials.emplace_back(m);
    // An empty slot still gets a grey material, from a default colour, so the slots keep their
    // count and order.
    const engine::Color c = m ? m->color() : engine::Color{};
    // The weights add up to 1, so white stays white; pure red (1, 0, 0) becomes a grey of 0.299.
    const float v = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    engine::MaterialPtr g = engine::Material::Create(toony, {v, v, v, 1.0f});
    monoChromeMaterials.emplace_back(g);
    grey.push_back(std::move(g));
  }
  renderer->SetSharedMaterials(grey);
}

}  // namespace game
