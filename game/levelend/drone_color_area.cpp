/*
 * Closes a stretch of track by showing a drone and folding away the parts not marked as true.
 * CloseFalseAreas does both in one call, reaching the drone through a handle and the parts through
 * the object's children; DisableAreaColliders is a separate step that it does not call.
 */
#include "game/levelend/drone_color_area.h"

#include "engine/log.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

void DroneBehaviour::Describe(engine::TypeBuilder<DroneBehaviour>& t) {
  t.Field("Drone", &DroneBehaviour::Drone);
  t.Field("Muzzle", &DroneBehaviour::Muzzle);
  t.Operation("ActivateDrone", &DroneBehaviour::ActivateDrone);
}

void DroneBehaviour::ActivateDrone() {
  if (engine::GameObject* d = Drone.Get()) d->SetActive(true);
  if (engine::ParticleSystem* m = Muzzle.Get()) m->Play();
}

void DroneColorArea::Describe(engine::TypeBuilder<DroneColorArea>& t) {
  t.Field("DroneBehaviour", &DroneColorArea::DroneBehaviour);
  t.Operation("DisableAreaColliders", &DroneColorArea::DisableAreaColliders);
  t.Operation("CloseFalseAreas", &DroneColorArea::CloseFalseAreas);
}

// Takes in the colliders of true parts as well, unlike CloseFalseAreas, which turns off only those
// of false ones.
void DroneColorArea::DisableAreaColliders() {
  for (engine::Collider* c : GetComponentsInChildren<engine::Collider>()) c->SetEnabled(false);
}

void DroneColorArea::CloseFalseAreas() {
  const auto parts = GetComponentsInChildren<DroneAreaPartBehaviour>();
  // The member DroneBehaviour hides the class of the same name, hence the game:: qualifier.
  if (game::DroneBehaviour* drone = DroneBehaviour.Get()) drone->ActivateDrone();
  for (DroneAreaPartBehaviour* part : parts) {
    engine::Log("close false area - out if");
    if (part->isTrueArea) continue;
    engine::Log("close false area - in if");
    // The collider goes at once, while the visible part takes 1.4 seconds to vanish: 1 along z,
    // then 0.4 along x.
    if (auto* c = part->GetComponent<engine::Collider>()) c->SetEnabled(false);
    const auto h = engine::Handle<engine::GameObject>::From(&part->gameObject());
    engine::DoScaleZ(part->transform(), 0.0f, 1.0f).SetEase(engine::Ease::Linear).OnComplete([h] {
      if (engine::GameObject* g = h.Get()) engine::DoScaleX(g->transform(), 0.0f, 0.4f);
    });
  }
}

void DroneAreaPartBehaviour::Describe(engine::TypeBuilder<DroneAreaPartBehaviour>& t) {
  t.Field("isTrueArea", &DroneAreaPartBehaviour::isTrueArea);
}

void DroneAreaPartBehaviour::Start() {
  // The parts show no outline; the copy keeps the shared material of other objects untouched.
  if (auto* r = GetComponent<engine::MeshRenderer>())
    if (auto m = r->material()) m->SetFloat("_Outline", 0.0f);
}

}  // namespace game
