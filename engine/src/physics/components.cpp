/*
 * Connects the physics components to the PhysicsSystem of their world. Bodies and colliders join
 * it when enabled and leave when disabled, with colliders also telling it whether they are being
 * destroyed. Forces and torques are only summed on the Rigidbody here, in one pair of totals for
 * continuous modes and another for instant changes.
 */
#include "engine/physics.h"

namespace engine {

void Rigidbody::Describe(TypeBuilder<Rigidbody>& t) {
  t.Field("mass", &Rigidbody::mass);
  t.Field("drag", &Rigidbody::drag);
  t.Field("angularDrag", &Rigidbody::angularDrag);
  t.Field("useGravity", &Rigidbody::useGravity);
  t.Field("isKinematic", &Rigidbody::isKinematic);
  t.Field("constraints", &Rigidbody::constraints);
}

// Calls add up, with each mode converted to a force or a velocity change. At mass 2, an
// Acceleration of 3 adds a force of 6 and an Impulse of 10 adds a velocity change of 5.
void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force: force_ += force; break;
    case ForceMode::Acceleration: force_ += force * mass; break;
    // The lower bound keeps a zero mass from dividing by zero.
    case ForceMode::Impulse: velocityChange_ += force / std::max(mass, 1e-7f); break;
    case ForceMode::VelocityChange: velocityChange_ += force; break;
  }
}

// Torque is taken per unit inertia: the game only spins light props, so no inertia tensor is asked for.
void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration: torque_ += torque; break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange: angularChange_ += torque; break;
  }
}

void Rigidbody::OnEnable() { world().system<PhysicsSystem>().AddBody(*this); }
void Rigidbody::OnDisable() { world().system<PhysicsSystem>().RemoveBody(*this); }

void Collider::Describe(TypeBuilder<Collider>& t) { t.Field("isTrigger", &Collider::isTrigger); }

// Searched for on each call, so no stored pointer can go stale when the hierarchy changes.
Rigidbody* Collider::attachedRigidbody() const { return GetComponentInParent<Rigidbody>(true); }

Bounds Collider::bounds() const { return world().system<PhysicsSystem>().ColliderBounds(*this); }

void Collider::OnEnable() { world().system<PhysicsSystem>().AddCollider(*this); }
void Collider::OnDisable() {
  // The flag separates a collider that is going away, alone or with its object, from one merely
  // switched off.
  world().system<PhysicsSystem>().RemoveCollider(*this, isDestroying() || gameObject().isDestroying());
}
// A collider disabled earlier passed false at that time, so this call reports its destruction.
void Collider::OnDestroy() { world().system<PhysicsSystem>().RemoveCollider(*this, true); }

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Base<Collider>();
  t.Field("center", &BoxCollider::center);
  t.Field("size", &BoxCollider::size);
}

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
  t.Base<Collider>();
  t.Field("center", &SphereCollider::center);
  t.Field("radius", &SphereCollider::radius);
}

void CapsuleCollider::Describe(TypeBuilder<CapsuleCollider>& t) {
  t.Base<Collider>();
  t.Field("center", &CapsuleCollider::center);
  t.Field("radius", &CapsuleCollider::radius);
  t.Field("height", &CapsuleCollider::height);
  t.Field("direction", &CapsuleCollider::direction);
}

void Collider2D::Describe(TypeBuilder<Collider2D>& t) {
  t.Field("isTrigger", &Collider2D::isTrigger);
  t.Field("offset", &Collider2D::offset);
}

void Collider2D::OnEnable() { world().system<PhysicsSystem>().AddCollider2D(*this); }
void Collider2D::OnDisable() {
  world().system<PhysicsSystem>().RemoveCollider2D(*this, isDestroying() || gameObject().isDestroying());
}
void Collider2D::OnDestroy() { world().system<PhysicsSystem>().RemoveCollider2D(*this, true); }

void BoxCollider2D::Describe(TypeBuilder<BoxCollider2D>& t) {
  t.Base<Collider2D>();
  t.Field("size", &BoxCollider2D::size);
}

// Only concrete types are registered. Collider and Collider2D add their shared fields through
// Base.
void RegisterPhysicsComponents(Registry& registry) {
  registry.Register<Rigidbody>();
  registry.Register<BoxCollider>();
  registry.Register<SphereCollider>();
  registry.Register<CapsuleCollider>();
  registry.Register<BoxCollider2D>();
}

// Uses the current World, whereas the components above use the one they belong to.
std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance, bool hitTriggers) {
  return World::Current().system<PhysicsSystem>().Raycast(origin, direction, maxDistance, hitTriggers);
}

}  // namespace engine
