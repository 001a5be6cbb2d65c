/*
 * Animates small track props, each component on its own: two turn themselves, one throws the
 * stack's leader into the air on contact, and one raises a row of spikes in a timed routine. The
 * ramp finds the leader through StackingManager's list, whose front entry it takes as the leader.
 */
#include "game/track/kinetic_props.h"

#include "engine/haptics.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/runner/stacking_manager.h"

namespace game {

namespace {
constexpr float kRampLandingY = -0.7910268f;
constexpr float kSpineUpY = 0.26f;
}  // namespace

void Rotator::Describe(engine::TypeBuilder<Rotator>& t) { t.Field("rotateSpeed", &Rotator::rotateSpeed); }

// At the default 200 degrees per second, a frame of 0.02 s turns the object by 4 degrees.
void Rotator::Update() { transform().Rotate({0.0f, rotateSpeed * world().time().deltaTime, 0.0f}); }

void RandomRotationBehaviour::Describe(engine::TypeBuilder<RandomRotationBehaviour>&) {}

void RandomRotationBehaviour::Start() {
  engine::Random& r = world().random();
  // The draws run y, x, z; another order would give a different turn from the same random
  // sequence.
  const float y = r.Range(0.0f, 360.0f);
  const float x = r.Range(0.0f, 360.0f);
  const float z = r.Range(0.0f, 360.0f);
  engine::DoRotate(transform(), {x, y, z}, 1.0f);
}

void RampBehaviour::Describe(engine::TypeBuilder<RampBehaviour>&) {}

void RampBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("StackMan")) return;
  engine::Haptics::Play(engine::HapticType::RigidImpact);
  // Switched off before the leader is looked up, so the ramp is spent even when the stack is
  // empty.
  if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
  StackingManager* sm = StackingManager::instance.Get();
  engine::GameObject* leader = sm && !sm->myStackList.empty() ? sm->myStackList.front().Get() : nullptr;
  if (!leader) return;
  const auto lead = engine::Handle<engine::GameObject>::From(leader);
  engine::Transform& t = leader->transform();
  // The rise is relative but the landing height is absolute: a leader at y = 0 climbs to 1, then
  // drops to about -0.79.
  engine::DoMoveY(t, t.position().y + 1.0f, 0.6f).SetEase(engine::Ease::OutQuad).OnComplete([lead] {
    if (engine::GameObject* g = lead.Get())
      engine::DoMoveY(g->transform(), kRampLandingY, 0.6f).SetEase(engine::Ease::InSine);
  });
}

void PickerSpineArea::Describe(engine::TypeBuilder<PickerSpineArea>& t) {
  t.Field("spineList", &PickerSpineArea::spineList);
  t.Operation("StartSpineSuccess", &PickerSpineArea::StartSpineSuccess);
  t.Operation("StartSpineFail", &PickerSpineArea::StartSpineFail);
}

void PickerSpineArea::StartSpineSuccess() {
  for (engine::Collider* c : GetComponentsInChildren<engine::Collider>()) c->SetEnabled(false);
  StartRoutine(StartSpineProcess(0.25f, true));
}

void PickerSpineArea::StartSpineFail() { StartRoutine(StartSpineProcess(0.2f, false)); }

// Spikes rise one after another, each starting when the previous one's time is up. Eight spikes
// take 1.5 + 8 x 0.25 = 3.5 s on a win and 1.0 + 8 x 0.2 = 2.6 s on a fail. A missing spike still
// uses its slot.
engine::Routine PickerSpineArea::StartSpineProcess(float time, bool win) {
  co_await engine::WaitSeconds(win ? 1.5f : 1.0f);
  for (size_t k = 0; k < spineList.size(); ++k) {
    if (engine::GameObject* spike = spineList[k].Get()) engine::DoLocalMoveY(spike->transform(), kSpineUpY, time);
    co_await engine::WaitSeconds(time);
  }
}

}  // namespace game
