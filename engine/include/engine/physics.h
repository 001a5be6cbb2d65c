#pragma once
// Rigid bodies, colliders, trigger and collision callbacks, screen-space 2D triggers and ray casts.
//
// Which pairs report (as common engines do):
//  - Trigger events (OnTriggerEnter/Stay/Exit): at least one of the two colliders is a trigger and at
//    least one of them has a Rigidbody (kinematic counts). Two colliders without a Rigidbody never
//    report, so a figure moved by code carries a kinematic Rigidbody to touch static trigger volumes.
//  - Collision events (OnCollisionEnter/Stay/Exit): both colliders solid and at least one attached to
//    a non-kinematic Rigidbody; Bullet resolves those contacts.
//  - Colliders of the same Rigidbody never pair. A collider belongs to the nearest Rigidbody on its
//    object or an ancestor (attachedRigidbody).
//  - Two colliders with the same non-zero pairGroup report no trigger pair (members of one crowd).
//  - 2D triggers (OnTriggerEnter2D/Exit2D): any two enabled 2D colliders of which one is a trigger; the
//    game's screen-space triggers have no bodies, so no Rigidbody is asked for. They lie in the world
//    x/y plane of their transforms.
// Timing: the world's fixed step (0.02 s) runs FixedUpdate, then the physics step, then the events of
// that step, to the enabled components of the collider's object (and of its Rigidbody's object when
// that differs). Each callback runs once per pair and step: Enter on the first step of contact, Stay on
// every later step, Exit on the first step without it. Events are buffered until after the step, so
// callbacks may create, destroy, move or disable objects. Both sides of one contact hear it even when
// the first callback switches a side off; later pairs of a collider disabled or dying during delivery
// get no Enter/Stay in that step (so a volume that switches itself off acts once).
// A collider that is disabled, or whose object is deactivated, reports its Exits at the next step.
// A destroyed one reports them to the other side at the latest when it goes away (its own
// components get none once Destroy was called).
// For screen elements the transform sits at the pivot in pixels, so 2D sizes are in pixels.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

class Rigidbody;
class PhysicsSystem;

enum class ForceMode : int32_t {
  Force = 0,           // mass-scaled, over the step: dv = F / m * dt
  Impulse = 1,         // mass-scaled, at once: dv = F / m
  VelocityChange = 2,  // dv = F
  Acceleration = 5,    // dv = F * dt
};

// Bit flags; frozen axes are world axes.
enum class RigidbodyConstraints : int32_t {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

struct Bounds {
  Vec3 center{0.0f};
  Vec3 extents{0.0f};  // half size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
};

// Dynamic bodies move under gravity, forces and contacts and write their pose back to the transform
// after each step; a transform moved by code (or by a parent) teleports the body. Kinematic bodies
// follow their transform. A dynamic body frozen in height (FreezePositionY) and on every turning axis
// whose one solid volume is a sphere or an upright capsule moves in the ground plane: two such bodies
// meet as discs spanning their volumes' heights, pushed apart by the engine's own plane solver without
// bounce or friction (a packed crowd of them costs a fraction of Bullet's general solver); with every
// other body or volume Bullet resolves their contacts. Their collision events are the same. Each step a dynamic body's velocity gets gravity and the forces, then drag
// (v *= 1 / (1 + drag * dt), angularDrag likewise), then frozen axes are zeroed, and the position
// advances with that velocity. A velocity set in FixedUpdate is the one the following step uses.
class Rigidbody : public Component {
  ENGINE_COMPONENT(Rigidbody)
  static void Describe(TypeBuilder<Rigidbody>& t);

  float mass = 1.0f;  // values at or below zero are taken as 1e-7
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;

  Vec3 velocity() const { return velocity_; }
  void SetVelocity(Vec3 v) { velocity_ = v; }
  Vec3 angularVelocity() const { return angularVelocity_; }  // radians per second
  void SetAngularVelocity(Vec3 w) { angularVelocity_ = w; }
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  // Moves the body to p at the next step (a kinematic body sweeps there, pushing dynamic ones).
  void MovePosition(Vec3 p) { pendingMove_ = p; }
  void MoveRotation(Quat q) { pendingRotation_ = q; }
  bool HasConstraint(RigidbodyConstraints c) const { return (constraints & c) == c; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsSystem;
  Vec3 velocity_{0.0f};
  Vec3 angularVelocity_{0.0f};
  Vec3 force_{0.0f};          // per unit of step time, mass-scaled
  Vec3 velocityChange_{0.0f};  // applied at once
  Vec3 torque_{0.0f};
  Vec3 angularChange_{0.0f};
  std::optional<Vec3> pendingMove_;
  std::optional<Quat> pendingRotation_;
  uint32_t body_ = 0;  // system slot + 1; 0 = not in the simulation
};

// The volume a collider describes, in its object's local space (before the object's scale).
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule } kind = Kind::Box;
  Vec3 center{0.0f};
  Vec3 size{1.0f};  // box
  float radius = 0.5f;
  float height = 2.0f;
  int32_t direction = 1;
};

class Collider : public Component {
  ENGINE_COMPONENT(Collider)
  static void Describe(TypeBuilder<Collider>& t);

  bool isTrigger = false;
  // Colliders sharing a non-zero group never report trigger pairs with each other; read every step.
  uint32_t pairGroup = 0;

  virtual ColliderShape shape() const = 0;

  // The nearest Rigidbody on this object or an ancestor, or nullptr (static collider).
  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider as last placed by the physics step (or now, when not yet).
  Bounds bounds() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsSystem;
  uint64_t entry_ = 0;  // system entry id (generation << 32 | slot); 0 = none
  bool reportedBad_ = false;
};

class BoxCollider : public Collider {
  ENGINE_COMPONENT(BoxCollider)
  static void Describe(TypeBuilder<BoxCollider>& t);
  ColliderShape shape() const override { return {ColliderShape::Kind::Box, center, size, 0.0f, 0.0f, 1}; }
  Vec3 center{0.0f};
  Vec3 size{1.0f};
};

class SphereCollider : public Collider {
  ENGINE_COMPONENT(SphereCollider)
  static void Describe(TypeBuilder<SphereCollider>& t);
  ColliderShape shape() const override { return {ColliderShape::Kind::Sphere, center, Vec3(0.0f), radius, 0.0f, 1}; }
  Vec3 center{0.0f};
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
  ENGINE_COMPONENT(CapsuleCollider)
  static void Describe(TypeBuilder<CapsuleCollider>& t);
  ColliderShape shape() const override { return {ColliderShape::Kind::Capsule, center, Vec3(0.0f), radius, height, direction}; }
  Vec3 center{0.0f};
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int32_t direction = 1;  // axis of the capsule: 0 = x, 1 = y, 2 = z
};

struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // points from the other collider towards the receiver
  float separation = 0.0f;
};

// What OnCollisionEnter/Stay/Exit receive: the other side of the contact.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  Vec3 relativeVelocity{0.0f};  // the receiver's velocity minus the other's
  std::vector<ContactPoint> contacts;  // empty on Exit
};

// Screen-space trigger volume.
class Collider2D : public Component {
  ENGINE_COMPONENT(Collider2D)
  static void Describe(TypeBuilder<Collider2D>& t);

  bool isTrigger = false;
  Vec2 offset{0.0f};

  virtual Vec2 boxSize() const = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsSystem;
  uint64_t entry_ = 0;
  bool reportedBad_ = false;
};

class BoxCollider2D : public Collider2D {
  ENGINE_COMPONENT(BoxCollider2D)
  static void Describe(TypeBuilder<BoxCollider2D>& t);
  Vec2 boxSize() const override { return size; }
  Vec2 size{1.0f};
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
};

class PhysicsSystem : public System {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  void Step(float dt) override;
  void PostStep() override;
  void BeginFrame() override;
  void BeforeSceneUnload() override;

  Vec3 gravity() const { return gravity_; }
  void SetGravity(Vec3 g) { gravity_ = g; }

  // Nearest collider along the ray (triggers included unless hitTriggers is false). A collider the
  // ray starts inside is not hit. maxDistance may be infinite.
  std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                    bool hitTriggers = true);

  size_t colliderCount() const;
  size_t bodyCount() const;

  // Component side (called from OnEnable / OnDisable / OnDestroy).
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c, bool destroyed);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void AddCollider2D(Collider2D& c);
  void RemoveCollider2D(Collider2D& c, bool destroyed);
  Bounds ColliderBounds(const Collider& c);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
};

// Shorthand on the current world.
std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance = 1e30f,
                                  bool hitTriggers = true);

void RegisterPhysicsComponents(Registry& registry);

}  // namespace engine
