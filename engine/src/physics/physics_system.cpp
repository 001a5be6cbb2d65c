// The physics step: our trigger layer for trigger contacts, Bullet for solid bodies and contacts,
// a small pair list for screen-space 2D triggers, and buffered event delivery after the step.
//
// Index (search for the names):
//   helpers          PlacementOf, PlaceShape, MakeBtShape, KeyOf (Bullet shape keys), AcquireSlot,
//                    Obb2DOverlap, DiffPairs
//   Impl: state      the Bullet world, collider/body/2D entries, pairs in contact, this step's events
//   Impl: sections   "---- lookups", "---- colliders" (Add, Remove, TakeExits, DeliverExits),
//                    "---- bodies" (AddBody, RemoveBody), "---- 2D",
//                    "---- delivery" (DeliverTrigger, DeliverCollision, Deliver2D), "---- the step"
//   Impl: the step   SyncColliders, RebuildBody, SyncBodies, SolvePlanar, WriteBack, PlaceTriggers,
//                    GatherContacts, Step2D
//   PhysicsSystem    Step, PostStep (buffered events handed to game code), ColliderBounds, Raycast
#include <LinearMath/btAabbUtil2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/log.h"
#include "compound_pair.h"
#include "engine/physics.h"
#include "narrow_phase.h"
#include "planar_bodies.h"
#include "trigger_layer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace {

using physics_detail::Aabb;
using physics_detail::ProxyId;
using physics_detail::ShapeKind;
using physics_detail::TriggerLayer;
using physics_detail::WorldShape;

// Contact points closer than this count as touching for collision events.
constexpr float kContactSlop = 0.01f;

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

uint64_t MakeUser(uint32_t slot, uint32_t generation) { return (static_cast<uint64_t>(generation) << 32) | slot; }
uint32_t SlotOf(uint64_t user) { return static_cast<uint32_t>(user & 0xffffffffu); }
uint32_t GenerationOf(uint64_t user) { return static_cast<uint32_t>(user >> 32); }

struct UserPair {
  uint64_t a = 0;
  uint64_t b = 0;
  friend bool operator==(const UserPair&, const UserPair&) = default;
  friend bool operator<(const UserPair& x, const UserPair& y) { return x.a < y.a || (x.a == y.a && x.b < y.b); }
};
UserPair MakePair(uint64_t a, uint64_t b) { return a < b ? UserPair{a, b} : UserPair{b, a}; }

// Pose of a transform without scale, and the column lengths of its matrix (the scale).
struct Placement {
  Vec3 position{0.0f};
  Vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 scale{1.0f};
};
Placement PlacementOf(const Mat4& m) {
  Placement p;
  p.position = Vec3(m[3]);
  for (int i = 0; i < 3; ++i) {
    Vec3 c(m[i]);
    float len = glm::length(c);
    p.scale[i] = len;
    p.axis[i] = len > 1e-12f ? c / len : Vec3(i == 0, i == 1, i == 2);
  }
  return p;
}
Placement PlacementOf(const Transform& t) { return PlacementOf(t.localToWorld()); }

using physics_detail::SameBits;
bool SameShape(const ColliderShape& a, const ColliderShape& b) {
#if defined(__SSE2__)
  // Every field is a 4-byte word (no padding): the record's bits are compared in three loads, as the
  // step does for every volume.
  static_assert(sizeof(ColliderShape) == 40 && sizeof(ColliderShape::Kind) == 4, "compared as ten words");
  const auto* pa = reinterpret_cast<const char*>(&a);
  const auto* pb = reinterpret_cast<const char*>(&b);
  auto block = [&](int at) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + at)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + at)));
  };
  const __m128i tail = _mm_cmpeq_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + 32)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + 32)));
  return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(block(0), block(16)), tail)) == 0xFFFF;
#else
  return a.kind == b.kind && SameBits(a.center, b.center) && SameBits(a.size, b.size) && SameBits(a.radius, b.radius) &&
         SameBits(a.height, b.height) && a.direction == b.direction;
#endif
}

Quat RotationOf(const Placement& p) { return glm::quat_cast(glm::mat3(p.axis[0], p.axis[1], p.axis[2])); }

bool BadShape(const ColliderShape& s) {
  switch (s.kind) {
    case ColliderShape::Kind::Box: return s.size.x < 0.0f || s.size.y < 0.0f || s.size.z < 0.0f;
    case ColliderShape::Kind::Sphere: return s.radius < 0.0f;
    case ColliderShape::Kind::Capsule: return s.radius < 0.0f || s.height < 0.0f || s.direction < 0 || s.direction > 2;
  }
  return true;
}

// World volume of a collider shape placed by p (scale applied as common engines do: boxes per axis,
// spheres by the largest axis, capsules by the axis for height and the largest other for radius).
Vec3 PlacedCenter(const ColliderShape& s, const Placement& p) {
  const Vec3 localCenter = s.center * p.scale;
  return p.position + p.axis[0] * localCenter.x + p.axis[1] * localCenter.y + p.axis[2] * localCenter.z;
}
float CapsuleRadius(const ColliderShape& s, const Placement& p) {
  const int d = s.direction;
  return s.radius * std::max(p.scale[(d + 1) % 3], p.scale[(d + 2) % 3]);
}
// From the centre to either end of a placed capsule's segment.
Vec3 CapsuleHalfSegment(const ColliderShape& s, const Placement& p, float radius) {
  const int d = s.direction;
  const float half = std::max(0.0f, 0.5f * s.height * p.scale[d] - radius);
  return p.axis[d] * half;
}
WorldShape PlaceShape(const ColliderShape& s, const Placement& p) {
  WorldShape w;
  w.center = PlacedCenter(s, p);
  for (int i = 0; i < 3; ++i) w.axis[i] = p.axis[i];
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      w.kind = ShapeKind::Box;
      w.halfExtents = 0.5f * s.size * p.scale;
      break;
    case ColliderShape::Kind::Sphere:
      w.kind = ShapeKind::Sphere;
      w.radius = s.radius * std::max(p.scale.x, std::max(p.scale.y, p.scale.z));
      break;
    case ColliderShape::Kind::Capsule: {
      w.kind = ShapeKind::Capsule;
      w.radius = CapsuleRadius(s, p);
      const Vec3 halfSegment = CapsuleHalfSegment(s, p, w.radius);
      w.p0 = w.center - halfSegment;
      w.p1 = w.center + halfSegment;
      break;
    }
  }
  return w;
}

// Bullet shape for a placed volume, in the volume's own frame (centre at origin, axes of the placement).
std::unique_ptr<btCollisionShape> MakeBtShape(const ColliderShape& s, const WorldShape& w) {
  switch (w.kind) {
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(ToBt(glm::max(w.halfExtents, Vec3(1e-4f))));
      return box;
    }
    case ShapeKind::Sphere: return std::make_unique<btSphereShape>(std::max(w.radius, 1e-4f));
    case ShapeKind::Capsule: {
      float r = std::max(w.radius, 1e-4f);
      float h = glm::length(w.p1 - w.p0);
      if (s.direction == 0) return std::make_unique<btCapsuleShapeX>(r, h);
      if (s.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
      return std::make_unique<btCapsuleShape>(r, h);
    }
  }
  return nullptr;
}

// Dimensions that decide the Bullet shape; a change rebuilds it.
struct ShapeKey {
  ShapeKind kind = ShapeKind::Sphere;
  Vec3 dims{0.0f};
  bool operator==(const ShapeKey& o) const {
    return kind == o.kind && glm::all(glm::lessThanEqual(glm::abs(dims - o.dims), Vec3(1e-6f)));
  }
};
ShapeKey KeyOf(const WorldShape& w) {
  switch (w.kind) {
    case ShapeKind::Box: return {w.kind, w.halfExtents};
    case ShapeKind::Sphere: return {w.kind, Vec3(w.radius, 0, 0)};
    case ShapeKind::Capsule: return {w.kind, Vec3(w.radius, glm::length(w.p1 - w.p0), 0)};
  }
  return {};
}

btTransform ShapeFrame(const WorldShape& w, const Placement& p) {
  btMatrix3x3 basis(p.axis[0].x, p.axis[1].x, p.axis[2].x, p.axis[0].y, p.axis[1].y, p.axis[2].y, p.axis[0].z,
                    p.axis[1].z, p.axis[2].z);
  return btTransform(basis, ToBt(w.center));
}

// Kinematic bodies hand Bullet their pose through this, so Bullet derives their velocity for contacts.
struct PoseState : btMotionState {
  btTransform pose = btTransform::getIdentity();
  void getWorldTransform(btTransform& out) const override { out = pose; }
  void setWorldTransform(const btTransform&) override {}
};

enum class EntryState : uint8_t { Free, Active, Retired };

struct ColliderEntry {
  Collider* collider = nullptr;
  Handle<Collider> handle;
  uint32_t generation = 1;
  EntryState state = EntryState::Free;
  ProxyId proxy;
  int pairCount = 0;
  // Attachment, cached until a body comes or goes or the object is re-parented.
  uint32_t body = 0;  // body slot + 1
  const Transform* cachedParent = nullptr;
  uint64_t cachedEpoch = 0;
  // Bullet side (solid colliders only).
  std::unique_ptr<btCollisionShape> btShape;
  ShapeKey shapeKey;
  std::unique_ptr<btCollisionObject> staticObject;
  uint32_t compoundOf = 0;  // body slot + 1 whose compound holds btShape
  btTransform lastStaticPose = btTransform::getIdentity();
  bool placed = false;
  // What the proxy was last placed from; most colliders do not move between steps, and most that
  // do only move (the placement's axes and scale stand while the matrix's first columns do).
  bool placedFromCache = false;
  uint64_t placedStamp = 0;  // the transform's world stamp then: unchanged, so is the matrix
  Mat4 placedMatrix{1.0f};
  ColliderShape placedShape;
  Placement placement;
  // The world's hierarchy version and the attachment epoch when neither the collider's object nor its
  // body's heard collisions (0: not known). A listener only comes with a component, a re-parenting or
  // a body coming or going, which move one of them on; one leaving may go unseen, so the note only
  // ever answers "no listener".
  uint64_t deafVersion = 0;
  uint64_t deafEpoch = 0;
  // What the Bullet shape's key was last worked out from (the matrix's first three columns, which
  // alone carry the scale, and the shape); the fight's figures turn and grow never, step after step.
  bool keyFromCache = false;
  Mat4 keyMatrix{1.0f};
  ColliderShape keyShape;
};

struct BodyEntry {
  Rigidbody* rb = nullptr;
  uint32_t generation = 1;
  bool live = false;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<PoseState> pose;
  std::unique_ptr<physics_detail::BodyBoxes> boxes;  // the body's user pointer, for compound pairs
  std::vector<uint32_t> children;  // collider slots, compound child order
  std::vector<btTransform> childFrames;
  bool dirty = true;
  bool inWorld = false;
  bool kinematicApplied = false;
  Vec3 lastPosition{0.0f};
  Quat lastRotation{1, 0, 0, 0};
  bool written = false;
  // Seen from above the body is a disc (planar_bodies.h), worked out when it is rebuilt: its one solid
  // volume is a sphere or an upright capsule. It moves as one while it is also dynamic and frozen in
  // height and turn (planar); a change of either rebuilds it, so Bullet forgets its pairs.
  bool discShape = false;
  bool planar = false;
  // A planar body out of Bullet's world while nothing else solid is near the plane bodies (see
  // BenchPlanar); it still counts as held (inWorld), its Bullet copy keeping its pose and velocity.
  bool benched = false;
  float discRadius = 0.0f;
  float discHalf = 0.0f;  // half the capsule's axis, 0 for a sphere
  btVector3 discOffset{0, 0, 0};  // the volume's centre in the body's frame
};

struct Collider2DEntry {
  Collider2D* collider = nullptr;
  Handle<Collider2D> handle;
  uint32_t generation = 1;
  EntryState state = EntryState::Free;
  int pairCount = 0;
  Vec2 center{0.0f};
  Vec2 axis[2] = {{1, 0}, {0, 1}};
  Vec2 half{0.0f};
  bool placed = false;
};

template <class E>
uint32_t AcquireSlot(std::vector<E>& v, std::vector<uint32_t>& freeList) {
  if (!freeList.empty()) {
    uint32_t s = freeList.back();
    freeList.pop_back();
    return s;
  }
  v.emplace_back();
  return static_cast<uint32_t>(v.size() - 1);
}

bool Obb2DOverlap(const Collider2DEntry& a, const Collider2DEntry& b) {
  Vec2 d = b.center - a.center;
  const Collider2DEntry* boxes[2] = {&a, &b};
  for (const Collider2DEntry* owner : boxes) {
    for (const Vec2& axis : owner->axis) {
      float ra = std::fabs(glm::dot(a.axis[0], axis)) * a.half.x + std::fabs(glm::dot(a.axis[1], axis)) * a.half.y;
      float rb = std::fabs(glm::dot(b.axis[0], axis)) * b.half.x + std::fabs(glm::dot(b.axis[1], axis)) * b.half.y;
      if (std::fabs(glm::dot(d, axis)) > ra + rb) return false;
    }
  }
  return true;
}

void DiffPairs(const std::vector<UserPair>& previous, const std::vector<UserPair>& current,
               std::vector<UserPair>& entered, std::vector<UserPair>& stayed, std::vector<UserPair>& exited) {
  size_t i = 0;
  size_t j = 0;
  while (i < previous.size() || j < current.size()) {
    if (j == current.size() || (i < previous.size() && previous[i] < current[j])) {
      exited.push_back(previous[i++]);
    } else if (i == previous.size() || current[j] < previous[i]) {
      entered.push_back(current[j++]);
    } else {
      stayed.push_back(current[j]);
      ++i;
      ++j;
    }
  }
}

struct ContactInfo {
  UserPair pair;
  ContactPoint contact;  // normal points from b towards a
  Vec3 velocityA{0.0f};
  Vec3 velocityB{0.0f};
};

}  // namespace

struct PhysicsSystem::Impl {
  // Bullet's default pools (4,096 manifolds and algorithms) are written through when a world is made,
  // a few milliseconds of every start; past the pools Bullet allocates from the heap, same results.
  static btDefaultCollisionConstructionInfo SmallPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
  }
  PhysicsSystem* self = nullptr;
  btDefaultCollisionConfiguration config{SmallPools()};
  physics_detail::SingleChildPairCreateFunc compoundPairs{
      config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE)};
  physics_detail::PassDispatcher dispatcher{&config, compoundPairs};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

  TriggerLayer layer;
  std::vector<ColliderEntry> colliders;
  std::vector<uint32_t> freeColliders;
  std::vector<BodyEntry> bodies;
  std::vector<uint32_t> freeBodies;
  std::vector<Collider2DEntry> colliders2D;
  std::vector<uint32_t> freeColliders2D;
  uint64_t attachEpoch = 1;
  size_t liveColliders = 0;
  size_t liveBodies = 0;
  bool unloading = false;

  // Pairs in contact as last delivered, and this step's events.
  std::vector<UserPair> triggerPairs, collisionPairs, pairs2D;
  std::vector<UserPair> trigEnter, trigStay, trigExit;
  std::vector<UserPair> collEnter, collStay, collExit;
  std::vector<UserPair> enter2D, exit2D;
  std::vector<ContactInfo> contacts;  // this step, sorted by pair
  // GatherContacts' scratch: every touching point in Bullet's order, and sort keys into it.
  struct ContactKey {
    UserPair pair;
    uint32_t index = 0;
  };
  std::vector<ContactInfo> gathered;
  std::vector<ContactKey> contactKeys;
  std::vector<UserPair> currentPairs;
  std::vector<uint32_t> kinematic_;
  // Bodies moving in the plane: their pair filter, and each step's discs and contacts among them.
  physics_detail::PlanarPairFilter planarFilter;
  physics_detail::DiscSolver discSolver;
  std::vector<physics_detail::Disc> discs;
  std::vector<uint32_t> discBodies;  // body slot of each disc
  std::vector<btVector3> discCentres;  // each disc's centre before the solve
  std::vector<physics_detail::DiscContact> discContacts;
  std::vector<ContactInfo> planarContacts;  // this step's, for GatherContacts

  Impl() {
    compoundPairs.Register(dispatcher);
    dynamics.setGravity(btVector3(0, 0, 0));  // gravity is applied per body with its useGravity
    dynamics.getPairCache()->setOverlapFilterCallback(&planarFilter);
  }
  ~Impl() {
    for (ColliderEntry& e : colliders)
      if (e.staticObject) dynamics.removeCollisionObject(e.staticObject.get());
    for (BodyEntry& b : bodies) LeaveBullet(b);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  World& world() { return self->world(); }
  void LeaveBullet(BodyEntry& b) {
    if (b.inWorld && !b.benched) dynamics.removeRigidBody(b.body.get());
    b.inWorld = false;
    b.benched = false;
  }

  // ---- lookups ----
  ColliderEntry* Entry(uint64_t user) {
    uint32_t s = SlotOf(user);
    if (s >= colliders.size()) return nullptr;
    ColliderEntry& e = colliders[s];
    return (e.state != EntryState::Free && e.generation == GenerationOf(user)) ? &e : nullptr;
  }
  Collider2DEntry* Entry2D(uint64_t user) {
    uint32_t s = SlotOf(user);
    if (s >= colliders2D.size()) return nullptr;
    Collider2DEntry& e = colliders2D[s];
    return (e.state != EntryState::Free && e.generation == GenerationOf(user)) ? &e : nullptr;
  }
  uint64_t UserOf(const ColliderEntry& e) const {
    return MakeUser(static_cast<uint32_t>(&e - colliders.data()), e.generation);
  }

  void ReportBad(bool& reported, const GameObject& g) {
    if (reported) return;
    reported = true;
    Warn("Collider on '" + g.name() + "' has a negative size and is ignored");
  }

  // ---- colliders ----
  void DetachFromBullet(ColliderEntry& e) {
    if (e.staticObject) {
      dynamics.removeCollisionObject(e.staticObject.get());
      e.staticObject.reset();
    }
    if (e.compoundOf) {
      BodyEntry& b = bodies[e.compoundOf - 1];
      uint32_t slot = static_cast<uint32_t>(&e - colliders.data());
      b.children.erase(std::remove(b.children.begin(), b.children.end(), slot), b.children.end());
      b.dirty = true;
      e.compoundOf = 0;
    }
  }
  void TakeOut(ColliderEntry& e) {
    if (e.proxy) layer.Remove(e.proxy);
    e.proxy = {};
    e.placedFromCache = false;
    DetachFromBullet(e);
    e.btShape.reset();
    e.placed = false;
  }
  void FreeEntry(ColliderEntry& e) {
    TakeOut(e);
    if (e.state == EntryState::Active) --liveColliders;
    e.state = EntryState::Free;
    e.collider = nullptr;
    e.handle = {};
    e.pairCount = 0;
    e.body = 0;
    e.deafVersion = 0;
    if (++e.generation == 0) e.generation = 1;
    freeColliders.push_back(static_cast<uint32_t>(&e - colliders.data()));
  }
  void Retire(ColliderEntry& e) {
    TakeOut(e);
    if (e.state == EntryState::Active) --liveColliders;
    e.state = EntryState::Retired;
  }

  // Exits for a collider that is going away now, to the other side while it still exists. The
  // bookkeeping is settled before any callback runs: callbacks may add colliders (moving the entries).
  struct PendingExit {
    Handle<Collider> other;
    bool collision;
  };
  std::vector<PendingExit> TakeExits(ColliderEntry& e) {
    std::vector<PendingExit> out;
    if (e.pairCount <= 0) return out;
    const uint64_t me = UserOf(e);
    auto take = [&](std::vector<UserPair>& pairs, bool collision) {
      for (const UserPair& p : pairs) {
        if (p.a != me && p.b != me) continue;
        ColliderEntry* other = Entry(p.a == me ? p.b : p.a);
        if (!other) continue;
        --other->pairCount;
        out.push_back({other->handle, collision});
      }
      pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const UserPair& p) { return p.a == me || p.b == me; }),
                  pairs.end());
    };
    take(triggerPairs, false);
    take(collisionPairs, true);
    e.pairCount = 0;
    return out;
  }
  void DeliverExits(const std::vector<PendingExit>& exits, Collider& gone) {
    if (unloading) return;
    for (const PendingExit& x : exits) {
      Collider* oc = x.other.Get();
      if (!oc || !Alive(oc)) continue;
      if (x.collision) {
        if (!ColliderHears(*oc, detail::kCollisionBit)) continue;
        ScratchCollision c(*this);
        FillCollision(*c, gone, nullptr);
        DeliverToCollider(*oc, detail::kCollisionBit, [&](Component& r) { r.OnCollisionExit(*c); });
      } else {
        DeliverToCollider(*oc, detail::kTriggerBit, [&](Component& r) { r.OnTriggerExit(gone); });
      }
    }
  }

  void Add(Collider& c) {
    if (c.entry_ && Entry(c.entry_) && Entry(c.entry_)->state == EntryState::Active) return;
    uint32_t slot = AcquireSlot(colliders, freeColliders);
    ColliderEntry& e = colliders[slot];
    e.collider = &c;
    e.handle = Handle<Collider>::From(&c);
    e.state = EntryState::Active;
    e.cachedEpoch = 0;
    e.deafVersion = 0;
    c.entry_ = MakeUser(slot, e.generation);
    ++liveColliders;
  }

  void Remove(Collider& c, bool destroyed) {
    ColliderEntry* current = c.entry_ ? Entry(c.entry_) : nullptr;
    c.entry_ = 0;
    if (!destroyed) {
      if (current && current->state == EntryState::Active) Retire(*current);
      return;
    }
    // The current entry and any retired one still waiting for its exits.
    std::vector<PendingExit> exits;
    Handle<Collider> h = Handle<Collider>::From(&c);
    for (ColliderEntry& e : colliders) {
      if (e.state == EntryState::Free || !(e.handle == h)) continue;
      std::vector<PendingExit> mine = TakeExits(e);
      exits.insert(exits.end(), mine.begin(), mine.end());
      FreeEntry(e);
    }
    DeliverExits(exits, c);
  }

  // ---- bodies ----
  void AddBody(Rigidbody& rb) {
    if (rb.body_) return;
    uint32_t slot = AcquireSlot(bodies, freeBodies);
    BodyEntry& b = bodies[slot];
    b.rb = &rb;
    b.live = true;
    b.dirty = true;
    b.written = false;
    b.children.clear();
    rb.body_ = slot + 1;
    ++attachEpoch;
    ++liveBodies;
  }
  void RemoveBody(Rigidbody& rb) {
    if (!rb.body_) return;
    BodyEntry& b = bodies[rb.body_ - 1];
    for (uint32_t child : b.children) colliders[child].compoundOf = 0;
    b.children.clear();
    LeaveBullet(b);
    b.body.reset();
    b.compound.reset();
    b.pose.reset();
    b.live = false;
    b.rb = nullptr;
    if (++b.generation == 0) b.generation = 1;
    freeBodies.push_back(rb.body_ - 1);
    rb.body_ = 0;
    ++attachEpoch;
    --liveBodies;
  }

  uint32_t AttachedBody(ColliderEntry& e) {
    const Transform* parent = e.collider->transform().parent();
    if (e.cachedEpoch != attachEpoch || e.cachedParent != parent) {
      Rigidbody* rb = e.collider->attachedRigidbody();
      e.body = rb ? rb->body_ : 0;
      e.cachedEpoch = attachEpoch;
      e.cachedParent = parent;
    }
    return e.body;
  }

  // ---- 2D ----
  void Add2D(Collider2D& c) {
    if (c.entry_ && Entry2D(c.entry_) && Entry2D(c.entry_)->state == EntryState::Active) return;
    uint32_t slot = AcquireSlot(colliders2D, freeColliders2D);
    Collider2DEntry& e = colliders2D[slot];
    e.collider = &c;
    e.handle = Handle<Collider2D>::From(&c);
    e.state = EntryState::Active;
    e.placed = false;
    c.entry_ = MakeUser(slot, e.generation);
  }
  void Free2D(Collider2DEntry& e) {
    e.state = EntryState::Free;
    e.collider = nullptr;
    e.handle = {};
    e.pairCount = 0;
    if (++e.generation == 0) e.generation = 1;
    freeColliders2D.push_back(static_cast<uint32_t>(&e - colliders2D.data()));
  }
  void Remove2D(Collider2D& c, bool destroyed) {
    Collider2DEntry* current = c.entry_ ? Entry2D(c.entry_) : nullptr;
    c.entry_ = 0;
    if (!destroyed) {
      if (current && current->state == EntryState::Active) {
        current->state = EntryState::Retired;
        current->placed = false;
      }
      return;
    }
    // Settle the pairs first, then call back (callbacks may add 2D colliders).
    std::vector<Handle<Collider2D>> others;
    Handle<Collider2D> h = Handle<Collider2D>::From(&c);
    for (Collider2DEntry& r : colliders2D) {
      if (r.state == EntryState::Free || !(r.handle == h)) continue;
      const uint64_t me = MakeUser(static_cast<uint32_t>(&r - colliders2D.data()), r.generation);
      for (const UserPair& p : pairs2D) {
        if (p.a != me && p.b != me) continue;
        if (Collider2DEntry* other = Entry2D(p.a == me ? p.b : p.a)) {
          --other->pairCount;
          others.push_back(other->handle);
        }
      }
      pairs2D.erase(std::remove_if(pairs2D.begin(), pairs2D.end(),
                                   [&](const UserPair& p) { return p.a == me || p.b == me; }),
                    pairs2D.end());
      Free2D(r);
    }
    if (unloading) return;
    for (const Handle<Collider2D>& o : others) {
      Collider2D* oc = o.Get();
      if (oc && !oc->isDestroying()) DeliverToObject(oc->gameObject(), [&](Component& x) { x.OnTriggerExit2D(c); });
    }
  }

  // ---- delivery ----
  // Whether a component of g overrides one of the callbacks of kind (detail::CallbackBit); calling
  // the others would do nothing, and most contacts (a fight's figures pushing) have no listener.
  static bool Hears(const GameObject& g, uint8_t kind) {
    for (const auto& c : g.components())
      if (c->overriddenCallbacks() & kind) return true;
    return false;
  }
  template <class F>
  void DeliverToObject(GameObject& g, F&& f) {
    if (g.isDestroying() || !g.activeInHierarchy()) return;
    world().ForEachReceiver(g, [&](Component& c) { f(c); }, false);
  }
  template <class F>
  void DeliverToObject(GameObject& g, uint8_t kind, F&& f) {
    if (Hears(g, kind)) DeliverToObject(g, f);
  }
  template <class F>
  void DeliverToCollider(Collider& c, uint8_t kind, F&& f) {
    GameObject& g = c.gameObject();
    DeliverToObject(g, kind, f);
    Rigidbody* rb = BodyOf(c);
    if (rb && &rb->gameObject() != &g) DeliverToObject(rb->gameObject(), kind, f);
  }
  bool ColliderHears(const Collider& c, uint8_t kind) {
    if (Hears(c.gameObject(), kind)) return true;
    Rigidbody* rb = BodyOf(c);
    return rb && &rb->gameObject() != &c.gameObject() && Hears(rb->gameObject(), kind);
  }
  // The attached body as cached by the step, while nothing changed since; else looked up.
  Rigidbody* BodyOf(const Collider& c) {
    ColliderEntry* e = c.entry_ ? Entry(c.entry_) : nullptr;
    if (e && e->cachedEpoch == attachEpoch && e->cachedParent == c.transform().parent())
      return e->body && bodies[e->body - 1].live ? bodies[e->body - 1].rb : nullptr;
    return c.attachedRigidbody();
  }
  static bool Usable(const Collider* c) {
    return c && !c->isDestroying() && c->isActiveAndEnabled() && !c->gameObject().isDestroying();
  }
  static bool Alive(const Collider* c) { return c && !c->isDestroying() && !c->gameObject().isDestroying(); }

  // Collision records are reused (no allocation per event); a delivery started from inside a
  // callback takes the next one, so a record a receiver still reads is never overwritten.
  std::vector<std::unique_ptr<Collision>> collisionPool;
  size_t collisionDepth = 0;
  struct ScratchCollision {
    explicit ScratchCollision(Impl& impl) : m(impl) {
      if (m.collisionPool.size() <= m.collisionDepth) m.collisionPool.push_back(std::make_unique<Collision>());
      c = m.collisionPool[m.collisionDepth++].get();
    }
    ~ScratchCollision() { --m.collisionDepth; }
    ScratchCollision(const ScratchCollision&) = delete;
    ScratchCollision& operator=(const ScratchCollision&) = delete;
    Collision& operator*() const { return *c; }
    Impl& m;
    Collision* c;
  };
  // Every field is written, as for a fresh record.
  void FillCollision(Collision& c, Collider& other, const ContactInfo* info, bool otherIsA = false) {
    c.collider = &other;
    c.rigidbody = BodyOf(other);
    c.gameObject = &other.gameObject();
    c.transform = &other.transform();
    c.relativeVelocity = Vec3(0.0f);
    c.contacts.clear();
    if (info) {
      ContactPoint p = info->contact;
      Vec3 vSelf = otherIsA ? info->velocityB : info->velocityA;
      Vec3 vOther = otherIsA ? info->velocityA : info->velocityB;
      if (otherIsA) p.normal = -p.normal;
      c.relativeVelocity = vSelf - vOther;
      c.contacts.push_back(p);
    }
  }

  const ContactInfo* FindContact(const UserPair& p) const {
    auto it = std::lower_bound(contacts.begin(), contacts.end(), p,
                               [](const ContactInfo& c, const UserPair& k) { return c.pair < k; });
    return (it != contacts.end() && it->pair == p) ? &*it : nullptr;
  }

  // kind: 0 enter, 1 stay, 2 exit. Both sides of one contact hear it, even when the first callback
  // switches a side off; Enter/Stay of a pair whose collider is already off or dying are dropped.
  // An Exit goes to every side still alive, with the other collider even if it is on its way out.
  void DeliverTrigger(const UserPair& p, int kind) {
    ColliderEntry* ea = Entry(p.a);
    ColliderEntry* eb = Entry(p.b);
    if (!ea || !eb) return;
    Collider* a = ea->handle.Get();
    Collider* b = eb->handle.Get();
    if (!a || !b || (kind != 2 && (!Usable(a) || !Usable(b)))) return;
    Handle<Collider> hb = eb->handle;
    auto send = [&](Collider& to, Collider& arg) {
      if (!Alive(&to)) return;
      const uint8_t bit = kind == 1 ? detail::kTriggerStayBit : detail::kTriggerBit;
      if (kind == 0) DeliverToCollider(to, bit, [&](Component& r) { r.OnTriggerEnter(arg); });
      else if (kind == 1) DeliverToCollider(to, bit, [&](Component& r) { r.OnTriggerStay(arg); });
      else DeliverToCollider(to, bit, [&](Component& r) { r.OnTriggerExit(arg); });
    };
    send(*a, *b);
    if (hb.Get()) send(*b, *a);
  }
  bool NotedDeaf(const ColliderEntry& e, uint64_t version) const {
    return e.deafVersion == version && e.deafEpoch == attachEpoch;
  }
  void NoteDeaf(ColliderEntry& e, uint64_t version) {
    e.deafVersion = version;
    e.deafEpoch = attachEpoch;
  }
  void DeliverCollision(const UserPair& p, int kind) {
    ColliderEntry* ea = Entry(p.a);
    ColliderEntry* eb = Entry(p.b);
    if (!ea || !eb) return;
    // Most pairs (a fight's figures pushing) have no listener on either side, step after step.
    const uint64_t version = world().hierarchyVersion();
    if (NotedDeaf(*ea, version) && NotedDeaf(*eb, version)) return;
    Collider* a = ea->handle.Get();
    Collider* b = eb->handle.Get();
    if (!a || !b || (kind != 2 && (!Usable(a) || !Usable(b)))) return;
    if (!ColliderHears(*a, detail::kCollisionBit) && !ColliderHears(*b, detail::kCollisionBit)) {
      NoteDeaf(*ea, version);
      NoteDeaf(*eb, version);
      return;
    }
    const uint8_t bit = kind == 1 ? detail::kCollisionStayBit : detail::kCollisionBit;
    if (kind == 1 && !ColliderHears(*a, bit) && !ColliderHears(*b, bit)) return;
    const ContactInfo* found = kind == 2 ? nullptr : FindContact(p);
    ContactInfo info = found ? *found : ContactInfo{};
    Handle<Collider> hb = eb->handle;
    auto send = [&](Collider& to, Collider& arg, bool argIsA) {
      if (!Alive(&to) || !ColliderHears(to, bit)) return;
      ScratchCollision scratch(*this);
      Collision& c = *scratch;
      FillCollision(c, arg, found ? &info : nullptr, argIsA);
      if (kind == 0) DeliverToCollider(to, bit, [&](Component& r) { r.OnCollisionEnter(c); });
      else if (kind == 1) DeliverToCollider(to, bit, [&](Component& r) { r.OnCollisionStay(c); });
      else DeliverToCollider(to, bit, [&](Component& r) { r.OnCollisionExit(c); });
    };
    send(*a, *b, false);
    if (hb.Get()) send(*b, *a, true);
  }
  void Deliver2D(const UserPair& p, bool enter) {
    Collider2DEntry* ea = Entry2D(p.a);
    Collider2DEntry* eb = Entry2D(p.b);
    if (!ea || !eb) return;
    Collider2D* a = ea->handle.Get();
    Collider2D* b = eb->handle.Get();
    if (!a || !b) return;
    auto alive = [](const Collider2D* c) { return !c->isDestroying() && !c->gameObject().isDestroying(); };
    if (enter && (!alive(a) || !alive(b) || !a->isActiveAndEnabled() || !b->isActiveAndEnabled())) return;
    Handle<Collider2D> hb = eb->handle;
    auto send = [&](Collider2D& to, Collider2D& arg) {
      if (!alive(&to)) return;
      if (enter) DeliverToObject(to.gameObject(), [&](Component& r) { r.OnTriggerEnter2D(arg); });
      else DeliverToObject(to.gameObject(), [&](Component& r) { r.OnTriggerExit2D(arg); });
    };
    send(*a, *b);
    if (hb.Get()) send(*b, *a);
  }

  // A pair with a side already gone was settled when that side left (TakeExits).
  void Count(const std::vector<UserPair>& pairs, int delta) {
    for (const UserPair& p : pairs) {
      ColliderEntry* a = Entry(p.a);
      ColliderEntry* b = Entry(p.b);
      if (!a || !b) continue;
      a->pairCount += delta;
      b->pairCount += delta;
    }
  }

  // ---- the step ----
  void SyncColliders();
  // Returns whether any dynamic body takes part in Bullet's step; without one the step resolves and
  // reports nothing (kinematic and static pairs never collide), so it is skipped.
  bool SyncBodies(float dt);
  void WriteBack(float dt);
  // After Bullet's step: contacts among bodies moving in the plane (planar_bodies.h).
  void SolvePlanar(float dt);
  // Takes the plane bodies out of Bullet's world, or puts them back, by whether anything else solid is
  // near them; returns whether any dynamic body is left for Bullet's step.
  bool BenchPlanar(float dt);
  void KeepKinematicCurrent();
  std::vector<uint32_t> planarSlots;  // this step's plane bodies
  std::vector<uint32_t> otherDynamic_;  // this step's other dynamic bodies Bullet holds
  std::vector<std::pair<btVector3, btVector3>> benchBoxes, othersNear;  // BenchPlanar's scratch
  static bool WantsPlanar(const BodyEntry& b, const Rigidbody& rb) {
    return b.discShape && !rb.isKinematic && rb.HasConstraint(RigidbodyConstraints::FreezePositionY) &&
           rb.HasConstraint(RigidbodyConstraints::FreezeRotation);
  }
  void PlaceTriggers();
  void GatherContacts(bool simulated);
  void Step2D();
  void RebuildBody(BodyEntry& b, uint32_t slot);
};

void PhysicsSystem::Impl::SyncColliders() {
  for (ColliderEntry& e : colliders) {
    if (e.state != EntryState::Active) continue;
    Collider* c = e.handle.Get();
    if (!Usable(c)) {
      // Destroyed or switched off without OnDisable yet: leave the simulation now; exits follow.
      Retire(e);
      continue;
    }
    ColliderShape shape = c->shape();
    if (BadShape(shape)) {
      ReportBad(c->reportedBad_, c->gameObject());
      TakeOut(e);
      continue;
    }
    uint32_t body = AttachedBody(e);
    if (body && !bodies[body - 1].live) body = 0;
    bool solid = !c->isTrigger;
    if (!e.proxy) {
      physics_detail::ProxyDesc d;
      d.trigger = c->isTrigger;
      d.body = body;
      d.group = c->pairGroup;
      d.user = UserOf(e);
      d.shape = PlaceShape(shape, PlacementOf(c->transform()));
      e.proxy = layer.Add(d);
      e.placed = true;
    } else {
      layer.SetFlags(e.proxy, c->isTrigger, body, c->pairGroup);
    }
    // Bullet membership: solid colliders of a body go into its compound, other solid ones are static.
    uint32_t wantCompound = solid ? body : 0;
    bool wantStatic = solid && !body;
    if (e.compoundOf != wantCompound || (e.staticObject != nullptr) != wantStatic) DetachFromBullet(e);
    if (!solid) {
      e.btShape.reset();
      continue;
    }
    const Mat4 m = c->transform().localToWorld();
    // A volume on its body's own object, already in its compound with an unchanged key: nothing to do.
    const bool onOwnBody = wantCompound && e.compoundOf == wantCompound &&
                           &c->gameObject() == &bodies[wantCompound - 1].rb->gameObject();
    if (onOwnBody && e.btShape && e.keyFromCache && SameBits(m[0], e.keyMatrix[0]) && SameBits(m[1], e.keyMatrix[1]) &&
        SameBits(m[2], e.keyMatrix[2]) && SameShape(shape, e.keyShape))
      continue;
    Placement pl = PlacementOf(m);
    WorldShape ws = PlaceShape(shape, pl);
    ShapeKey key = KeyOf(ws);
    e.keyFromCache = true;
    e.keyMatrix = m;
    e.keyShape = shape;
    bool newShape = !e.btShape || !(key == e.shapeKey);
    if (newShape) {
      if (e.staticObject) {
        dynamics.removeCollisionObject(e.staticObject.get());
        e.staticObject.reset();
      }
      e.btShape = MakeBtShape(shape, ws);
      e.shapeKey = key;
      if (e.compoundOf) bodies[e.compoundOf - 1].dirty = true;
    }
    if (wantCompound) {
      BodyEntry& b = bodies[wantCompound - 1];
      if (e.compoundOf != wantCompound) {
        b.children.push_back(static_cast<uint32_t>(&e - colliders.data()));
        b.dirty = true;
        e.compoundOf = wantCompound;
      } else if (!b.dirty && &c->gameObject() != &b.rb->gameObject()) {
        // A collider on a child object may move against its body: rebuild when its frame changed.
        auto it = std::find(b.children.begin(), b.children.end(), static_cast<uint32_t>(&e - colliders.data()));
        size_t idx = static_cast<size_t>(it - b.children.begin());
        if (idx < b.childFrames.size()) {
          Placement bp = PlacementOf(b.rb->transform());
          btTransform bodyFrame(ToBt(RotationOf(bp)), ToBt(bp.position));
          btTransform rel = bodyFrame.inverse() * ShapeFrame(ws, pl);
          if (!(rel.getOrigin() - b.childFrames[idx].getOrigin()).fuzzyZero() ||
              !(rel.getBasis()[0] - b.childFrames[idx].getBasis()[0]).fuzzyZero() ||
              !(rel.getBasis()[1] - b.childFrames[idx].getBasis()[1]).fuzzyZero())
            b.dirty = true;
        }
      }
    } else if (wantStatic) {
      btTransform frame = ShapeFrame(ws, pl);
      if (!e.staticObject) {
        e.staticObject = std::make_unique<btCollisionObject>();
        e.staticObject->setCollisionShape(e.btShape.get());
        e.staticObject->setWorldTransform(frame);
        e.staticObject->setUserIndex(static_cast<int>(&e - colliders.data()));
        e.staticObject->setUserIndex2(-1);
        dynamics.addCollisionObject(e.staticObject.get(), btBroadphaseProxy::StaticFilter,
                                    btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        e.lastStaticPose = frame;
      } else if (!(frame.getOrigin() - e.lastStaticPose.getOrigin()).fuzzyZero() ||
                 !(frame.getBasis()[0] - e.lastStaticPose.getBasis()[0]).fuzzyZero() ||
                 !(frame.getBasis()[1] - e.lastStaticPose.getBasis()[1]).fuzzyZero()) {
        e.staticObject->setWorldTransform(frame);
        dynamics.updateSingleAabb(e.staticObject.get());
        e.lastStaticPose = frame;
      }
    }
  }
}

void PhysicsSystem::Impl::RebuildBody(BodyEntry& b, uint32_t slot) {
  Rigidbody& rb = *b.rb;
  LeaveBullet(b);
  Placement bp = PlacementOf(rb.transform());
  btTransform bodyFrame(ToBt(RotationOf(bp)), ToBt(bp.position));
  btTransform inverse = bodyFrame.inverse();
  b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
  b.childFrames.clear();
  for (uint32_t child : b.children) {
    ColliderEntry& ce = colliders[child];
    Collider* c = ce.collider;
    Placement pl = PlacementOf(c->transform());
    WorldShape ws = PlaceShape(c->shape(), pl);
    btTransform rel = inverse * ShapeFrame(ws, pl);
    b.childFrames.push_back(rel);
    b.compound->addChildShape(rel, ce.btShape.get());
  }
  b.discShape = false;
  if (b.children.size() == 1) {
    const btCollisionShape* shape = colliders[b.children[0]].btShape.get();
    const btTransform& rel = b.childFrames[0];
    if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
      b.discShape = true;
      b.discRadius = static_cast<const btSphereShape*>(shape)->getRadius();
      b.discHalf = 0.0f;
    } else if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
      const auto* capsule = static_cast<const btCapsuleShape*>(shape);
      const btVector3 axis = (bodyFrame.getBasis() * rel.getBasis()).getColumn(capsule->getUpAxis());
      if (std::fabs(axis.x()) < 1e-4f && std::fabs(axis.z()) < 1e-4f) {
        b.discShape = true;
        b.discRadius = capsule->getRadius();
        b.discHalf = capsule->getHalfHeight();
      }
    }
    b.discOffset = rel.getOrigin();
  }
  b.planar = WantsPlanar(b, rb);
  if (!b.pose) b.pose = std::make_unique<PoseState>();
  b.pose->pose = bodyFrame;
  float mass = std::max(rb.mass, 1e-7f);
  btVector3 inertia(1, 1, 1);
  if (!b.children.empty()) b.compound->calculateLocalInertia(mass, inertia);
  // Only a kinematic body hands Bullet its pose through the state; a dynamic one without a state
  // spares Bullet the interpolated pose it would hand back every step, which nobody reads.
  btMotionState* state = rb.isKinematic ? b.pose.get() : nullptr;
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo info(rb.isKinematic ? 0.0f : mass, state, b.compound.get(),
                                                  rb.isKinematic ? btVector3(0, 0, 0) : inertia);
    info.m_friction = 0.6f;
    info.m_startWorldTransform = bodyFrame;  // what the state would give: the world inertia is built on it
    b.body = std::make_unique<btRigidBody>(info);
  } else {
    if (b.body->getMotionState() != state) b.body->setMotionState(state);
    b.body->setCollisionShape(b.compound.get());
    b.body->setMassProps(rb.isKinematic ? 0.0f : mass, rb.isKinematic ? btVector3(0, 0, 0) : inertia);
    b.body->updateInertiaTensor();
  }
  b.body->setWorldTransform(bodyFrame);
  b.body->setInterpolationWorldTransform(bodyFrame);
  // The compound is new: boxes placed from the old one (perhaps at the same address) are stale.
  if (!b.boxes) b.boxes = std::make_unique<physics_detail::BodyBoxes>();
  b.boxes->valid = false;
  b.body->setUserPointer(b.boxes.get());
  b.body->setActivationState(DISABLE_DEACTIVATION);
  b.body->setDamping(0.0f, 0.0f);
  b.body->setUserIndex(static_cast<int>(slot));
  b.body->setUserIndex2(1);
  b.body->setUserIndex3(b.planar ? physics_detail::PlanarPairFilter::kPlanarMark : 0);
  int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (rb.isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b.body->setCollisionFlags(flags);
  b.kinematicApplied = rb.isKinematic;
  b.dirty = false;
  if (!b.children.empty()) {
    dynamics.addRigidBody(b.body.get());
    b.inWorld = true;
  }
  b.lastPosition = rb.transform().position();
  b.lastRotation = rb.transform().rotation();
  b.written = true;
}

bool PhysicsSystem::Impl::SyncBodies(float dt) {
  const Vec3 g = self->gravity();
  bool anyDynamic = false;
  for (uint32_t slot = 0; slot < bodies.size(); ++slot) {
    BodyEntry& b = bodies[slot];
    if (!b.live) continue;
    Rigidbody& rb = *b.rb;
    Transform& t = rb.transform();
    if (rb.pendingMove_) t.SetPosition(*rb.pendingMove_);
    if (rb.pendingRotation_) t.SetRotation(*rb.pendingRotation_);
    rb.pendingMove_.reset();
    rb.pendingRotation_.reset();
    // A body that starts or stops moving in the plane is taken out of Bullet's world and put back, so
    // that its pairs are filtered anew; so is one turned by code, whose capsule may no longer stand.
    if (b.dirty || !b.body || b.kinematicApplied != rb.isKinematic || b.planar != WantsPlanar(b, rb) ||
        (b.planar && t.rotation() != b.lastRotation))
      RebuildBody(b, slot);

    // Bullet's pose, for bodies it holds; a body outside it has no use for one (a body joins it through
    // RebuildBody, which sets its pose), and a crowd figure's transform is not worked out here only to
    // be moved again by WriteBack.
    const Vec3 pos = b.inWorld ? t.position() : Vec3(0.0f);
    const Quat rot = b.inWorld ? t.rotation() : Quat(1.0f, 0.0f, 0.0f, 0.0f);
    auto frame = [&] { return btTransform(ToBt(rot), ToBt(pos)); };
    int c = static_cast<int>(rb.constraints);
    Vec3 linearFree(c & 2 ? 0.0f : 1.0f, c & 4 ? 0.0f : 1.0f, c & 8 ? 0.0f : 1.0f);
    Vec3 angularFree(c & 16 ? 0.0f : 1.0f, c & 32 ? 0.0f : 1.0f, c & 64 ? 0.0f : 1.0f);
    // Bullet reads the factors only of bodies it holds; a body that joins it passes here first.
    if (b.inWorld) {
      b.body->setLinearFactor(ToBt(linearFree));
      b.body->setAngularFactor(ToBt(angularFree));
    }
    if (rb.isKinematic) {
      if (b.inWorld) {
        b.pose->pose = frame();
        kinematic_.push_back(slot);
      }
      rb.force_ = rb.velocityChange_ = rb.torque_ = rb.angularChange_ = Vec3(0.0f);
      continue;
    }
    float mass = std::max(rb.mass, 1e-7f);
    // A body without a solid volume is integrated by hand (WriteBack); Bullet's copy of it is set
    // again in full when a volume brings it into the simulation (RebuildBody).
    if (b.inWorld && std::fabs(b.body->getInvMass() - 1.0f / mass) > 1e-6f * (1.0f / mass)) {
      btVector3 inertia(1, 1, 1);
      if (!b.children.empty()) b.compound->calculateLocalInertia(mass, inertia);
      b.body->setMassProps(mass, inertia);
      b.body->updateInertiaTensor();
    }
    // Moved by code or by a parent since our last write: teleport.
    if (b.inWorld && (!b.written || pos != b.lastPosition || rot != b.lastRotation)) {
      const btTransform f = frame();
      b.body->setWorldTransform(f);
      b.body->setInterpolationWorldTransform(f);
      b.pose->pose = f;
    }
    Vec3 v = rb.velocity_ + rb.velocityChange_ + rb.force_ * (dt / mass);
    if (rb.useGravity) v += g * dt;
    v *= 1.0f / (1.0f + std::max(0.0f, rb.drag) * dt);
    v *= linearFree;
    Vec3 w = rb.angularVelocity_ + rb.angularChange_ + rb.torque_ * dt;
    w *= 1.0f / (1.0f + std::max(0.0f, rb.angularDrag) * dt);
    w *= angularFree;
    rb.force_ = rb.velocityChange_ = rb.torque_ = rb.angularChange_ = Vec3(0.0f);
    rb.velocity_ = v;
    rb.angularVelocity_ = w;
    if (!b.inWorld) continue;
    b.body->setLinearVelocity(ToBt(v));
    b.body->setAngularVelocity(ToBt(w));
    // A body frozen on every turning axis has no spin, so Bullet's gyroscopic term for it comes out as
    // zero: it is not computed (a fight's figures are all such bodies).
    constexpr int kAllTurns = 16 | 32 | 64;
    const bool spins = (c & kAllTurns) != kAllTurns || w != Vec3(0.0f);
    const int flags = b.body->getFlags();
    b.body->setFlags(spins ? flags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY
                           : flags & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    anyDynamic = true;
    (b.planar ? planarSlots : otherDynamic_).push_back(slot);
  }
  return anyDynamic;
}

bool PhysicsSystem::Impl::BenchPlanar(float dt) {
  // Each plane body's box, grown by its move this step and a margin: anything else solid inside it
  // might touch the body this step. The others inside one box around them all are found first, and
  // each body is checked against those.
  constexpr float kNear = 0.25f;
  benchBoxes.resize(planarSlots.size());
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  btVector3 hi = -lo;
  for (size_t i = 0; i < planarSlots.size(); ++i) {
    const BodyEntry& b = bodies[planarSlots[i]];
    const btVector3 c = b.body->getWorldTransform() * b.discOffset;
    const float reach = b.discRadius + b.body->getLinearVelocity().length() * dt + kNear;
    const btVector3 half(reach, b.discHalf + b.discRadius + kNear, reach);
    benchBoxes[i] = {c - half, c + half};
    lo.setMin(c - half);
    hi.setMax(c + half);
  }
  othersNear.clear();
  // Static volumes: Bullet's boxes of them are kept current as they move (SyncColliders).
  struct Statics : btBroadphaseAabbCallback {
    std::vector<std::pair<btVector3, btVector3>>* boxes = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
      const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o && o->getUserIndex2() == -1) boxes->emplace_back(proxy->m_aabbMin, proxy->m_aabbMax);
      return true;
    }
  } statics;
  statics.boxes = &othersNear;
  broadphase.aabbTest(lo, hi, statics);
  // Other bodies: Bullet brings its boxes of them up to date only in a step it takes, and a kinematic
  // body's pose only there too, so theirs are worked out from the poses of this step.
  auto consider = [&](const btTransform& pose, const BodyEntry& o) {
    btVector3 ol, oh;
    o.compound->getAabb(pose, ol, oh);
    if (TestAabbAgainstAabb2(ol, oh, lo, hi)) othersNear.emplace_back(ol, oh);
  };
  for (uint32_t slot : kinematic_) consider(bodies[slot].pose->pose, bodies[slot]);
  bool anyInBullet = !otherDynamic_.empty();
  for (uint32_t slot : otherDynamic_) consider(bodies[slot].body->getWorldTransform(), bodies[slot]);
  for (size_t i = 0; i < planarSlots.size(); ++i) {
    BodyEntry& b = bodies[planarSlots[i]];
    const auto& [bl, bh] = benchBoxes[i];
    const bool near = std::any_of(othersNear.begin(), othersNear.end(),
                                  [&](const auto& o) { return TestAabbAgainstAabb2(bl, bh, o.first, o.second); });
    if (near && b.benched) {
      dynamics.addRigidBody(b.body.get());
      b.benched = false;
    } else if (!near && !b.benched) {
      dynamics.removeRigidBody(b.body.get());
      b.benched = true;
    }
    anyInBullet |= !b.benched;
  }
  return anyInBullet;
}

void PhysicsSystem::Impl::KeepKinematicCurrent() {
  // So that a later step derives their speed from this pose, not an old one.
  for (uint32_t slot : kinematic_) {
    btRigidBody& body = *bodies[slot].body;
    body.setWorldTransform(bodies[slot].pose->pose);
    body.setInterpolationWorldTransform(bodies[slot].pose->pose);
  }
}

void PhysicsSystem::Impl::WriteBack(float dt) {
  for (BodyEntry& b : bodies) {
    if (!b.live || !b.body) continue;
    Rigidbody& rb = *b.rb;
    if (rb.isKinematic) continue;
    Transform& t = rb.transform();
    if (b.inWorld) {
      const btTransform& x = b.body->getWorldTransform();
      t.SetPosition(FromBt(x.getOrigin()));
      // Frozen rotation stays exactly as set (no matrix round trip drift).
      if (!rb.HasConstraint(RigidbodyConstraints::FreezeRotation)) t.SetRotation(FromBt(x.getRotation()));
      rb.velocity_ = FromBt(b.body->getLinearVelocity());
      rb.angularVelocity_ = FromBt(b.body->getAngularVelocity());
    } else {
      // No solid volume: integrate by hand, nothing to collide with.
      t.SetPosition(t.position() + rb.velocity_ * dt);
      float angle = glm::length(rb.angularVelocity_) * dt;
      if (angle > 0.0f) t.SetRotation(glm::angleAxis(angle, glm::normalize(rb.angularVelocity_)) * t.rotation());
      // The pose written is compared only for bodies Bullet holds, and one that joins it is rebuilt
      // (which notes its pose) first.
      continue;
    }
    b.lastPosition = t.position();
    b.lastRotation = t.rotation();
    b.written = true;
  }
}

void PhysicsSystem::Impl::SolvePlanar(float dt) {
  discs.clear();
  discBodies.clear();
  discCentres.clear();
  for (uint32_t slot : planarSlots) {
    BodyEntry& b = bodies[slot];
    if (b.benched) {
      // Bullet's own integration of a body that nothing touches and nothing turns.
      btTransform x = b.body->getWorldTransform();
      x.setOrigin(x.getOrigin() + b.body->getLinearVelocity() * dt);
      b.body->setWorldTransform(x);
      b.body->setInterpolationWorldTransform(x);
    }
    const btVector3 c = b.body->getWorldTransform() * b.discOffset;
    const btVector3 v = b.body->getLinearVelocity();
    physics_detail::Disc d;
    d.x = c.x();
    d.z = c.z();
    d.r = b.discRadius;
    d.lo = c.y() - b.discHalf - b.discRadius;
    d.hi = c.y() + b.discHalf + b.discRadius;
    d.w = b.body->getInvMass();
    d.vx = v.x();
    d.vz = v.z();
    discs.push_back(d);
    discBodies.push_back(slot);
    discCentres.push_back(c);
  }
  if (discs.size() < 2) return;
  discSolver.Solve(discs, kContactSlop, discContacts);
  for (size_t i = 0; i < discs.size(); ++i) {
    const physics_detail::Disc& d = discs[i];
    btRigidBody& body = *bodies[discBodies[i]].body;
    const btTransform& x = body.getWorldTransform();
    const btVector3& c = discCentres[i];
    if (d.x != c.x() || d.z != c.z()) {
      btTransform moved = x;
      moved.setOrigin(x.getOrigin() + btVector3(d.x - c.x(), 0.0f, d.z - c.z()));
      body.setWorldTransform(moved);
      body.setInterpolationWorldTransform(moved);
    }
    const btVector3 v = body.getLinearVelocity();
    if (d.vx != v.x() || d.vz != v.z()) body.setLinearVelocity(btVector3(d.vx, v.y(), d.vz));
  }
  auto userOf = [&](uint32_t disc) {
    const uint32_t s = bodies[discBodies[disc]].children[0];
    return MakeUser(s, colliders[s].generation);
  };
  auto velocityOf = [&](uint32_t disc) { return FromBt(bodies[discBodies[disc]].body->getLinearVelocity()); };
  for (const physics_detail::DiscContact& dc : discContacts) {
    const uint64_t ua = userOf(dc.a);
    const uint64_t ub = userOf(dc.b);
    ContactInfo info;
    info.pair = MakePair(ua, ub);
    const bool swapped = info.pair.a != ua;
    const physics_detail::Disc& a = discs[dc.a];
    const physics_detail::Disc& b = discs[dc.b];
    // Halfway across the gap (or the overlap), at the middle of the heights both discs share.
    const float along = b.r + 0.5f * dc.separation;
    const float y = 0.5f * (std::max(a.lo, b.lo) + std::min(a.hi, b.hi));
    info.contact.point = Vec3(b.x + dc.nx * along, y, b.z + dc.nz * along);
    info.contact.normal = Vec3(dc.nx, 0.0f, dc.nz) * (swapped ? -1.0f : 1.0f);
    info.contact.separation = dc.separation;
    info.velocityA = velocityOf(swapped ? dc.b : dc.a);
    info.velocityB = velocityOf(swapped ? dc.a : dc.b);
    planarContacts.push_back(info);
  }
}

void PhysicsSystem::Impl::PlaceTriggers() {
  for (ColliderEntry& e : colliders) {
    if (e.state != EntryState::Active || !e.proxy) continue;
    const Transform& t = e.collider->transform();
    const uint64_t stamp = t.worldStamp();
    const ColliderShape shape = e.collider->shape();
    const bool sameShape = e.placedFromCache && SameShape(shape, e.placedShape);
    // Most trigger volumes stand still: the stamp tells so without reading the matrix.
    if (sameShape && stamp == e.placedStamp) continue;
    const Mat4 m = t.localToWorld();
    const bool sameAxes = e.placedFromCache && SameBits(m[0], e.placedMatrix[0]) &&
                          SameBits(m[1], e.placedMatrix[1]) && SameBits(m[2], e.placedMatrix[2]);
    e.placedStamp = stamp;
    if (sameAxes && sameShape && SameBits(m[3], e.placedMatrix[3])) continue;
    if (sameAxes && sameShape) {
      // Only moved: of the placed volume just the centre changes, and a capsule's ends with it.
      e.placement.position = Vec3(m[3]);
      const Vec3 center = PlacedCenter(shape, e.placement);
      if (shape.kind == ColliderShape::Kind::Capsule)
        layer.MoveCapsule(e.proxy, center, CapsuleHalfSegment(shape, e.placement, CapsuleRadius(shape, e.placement)));
      else
        layer.MoveShape(e.proxy, center);
      e.placedMatrix[3] = m[3];
      continue;
    }
    if (sameAxes) {
      e.placement.position = Vec3(m[3]);
    } else {
      e.placement = PlacementOf(m);
    }
    layer.SetShape(e.proxy, PlaceShape(shape, e.placement));
    e.placed = true;
    e.placedFromCache = true;
    e.placedMatrix = m;
    e.placedShape = shape;
  }
}

void PhysicsSystem::Impl::GatherContacts(bool simulated) {
  gathered.clear();
  auto colliderOf = [&](const btCollisionObject* o, int childIndex) -> uint64_t {
    if (o->getUserIndex2() == -1) {
      uint32_t s = static_cast<uint32_t>(o->getUserIndex());
      return s < colliders.size() ? MakeUser(s, colliders[s].generation) : 0;
    }
    uint32_t bs = static_cast<uint32_t>(o->getUserIndex());
    if (bs >= bodies.size()) return 0;
    const BodyEntry& b = bodies[bs];
    size_t idx = childIndex >= 0 ? static_cast<size_t>(childIndex) : 0;
    if (idx >= b.children.size()) return 0;
    uint32_t s = b.children[idx];
    return MakeUser(s, colliders[s].generation);
  };
  int n = simulated ? dispatcher.getNumManifolds() : 0;
  for (int m = 0; m < n; ++m) {
    btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(m);
    const btCollisionObject* o0 = pm->getBody0();
    const btCollisionObject* o1 = pm->getBody1();
    for (int k = 0; k < pm->getNumContacts(); ++k) {
      const btManifoldPoint& cp = pm->getContactPoint(k);
      if (cp.getDistance() > kContactSlop) continue;
      uint64_t a = colliderOf(o0, cp.m_index0);
      uint64_t b = colliderOf(o1, cp.m_index1);
      if (!a || !b || a == b) continue;
      ContactInfo info;
      info.pair = MakePair(a, b);
      bool swapped = info.pair.a != a;
      info.contact.point = FromBt(cp.getPositionWorldOnB());
      info.contact.normal = FromBt(cp.m_normalWorldOnB) * (swapped ? -1.0f : 1.0f);
      info.contact.separation = cp.getDistance();
      auto velocityOf = [](const btCollisionObject* o) {
        const btRigidBody* body = btRigidBody::upcast(o);
        return body ? FromBt(body->getLinearVelocity()) : Vec3(0.0f);
      };
      info.velocityA = velocityOf(swapped ? o1 : o0);
      info.velocityB = velocityOf(swapped ? o0 : o1);
      gathered.push_back(info);
    }
  }
  gathered.insert(gathered.end(), planarContacts.begin(), planarContacts.end());
  // Each pair keeps its first point in Bullet's order: keys sorted by pair, then by that order.
  contactKeys.clear();
  for (uint32_t i = 0; i < gathered.size(); ++i) contactKeys.push_back({gathered[i].pair, i});
  std::sort(contactKeys.begin(), contactKeys.end(), [](const ContactKey& x, const ContactKey& y) {
    return x.pair < y.pair || (x.pair == y.pair && x.index < y.index);
  });
  contacts.clear();
  currentPairs.clear();
  for (size_t i = 0; i < contactKeys.size(); ++i) {
    if (i > 0 && contactKeys[i].pair == contactKeys[i - 1].pair) continue;
    contacts.push_back(gathered[contactKeys[i].index]);
    currentPairs.push_back(contactKeys[i].pair);
  }
  collEnter.clear();
  collStay.clear();
  collExit.clear();
  DiffPairs(collisionPairs, currentPairs, collEnter, collStay, collExit);
  collisionPairs.swap(currentPairs);
}

void PhysicsSystem::Impl::Step2D() {
  std::vector<uint32_t> active;
  for (uint32_t i = 0; i < colliders2D.size(); ++i) {
    Collider2DEntry& e = colliders2D[i];
    if (e.state != EntryState::Active) continue;
    Collider2D* c = e.handle.Get();
    if (!c || c->isDestroying() || c->gameObject().isDestroying() || !c->isActiveAndEnabled()) {
      e.state = EntryState::Retired;
      continue;
    }
    Vec2 size = c->boxSize();
    if (size.x < 0.0f || size.y < 0.0f) {
      ReportBad(c->reportedBad_, c->gameObject());
      continue;
    }
    Mat4 m = c->transform().localToWorld();
    Vec2 cx(m[0]);
    Vec2 cy(m[1]);
    float sx = glm::length(cx);
    float sy = glm::length(cy);
    e.axis[0] = sx > 1e-12f ? cx / sx : Vec2(1, 0);
    e.axis[1] = sy > 1e-12f ? cy / sy : Vec2(0, 1);
    e.center = Vec2(m[3]) + e.axis[0] * (c->offset.x * sx) + e.axis[1] * (c->offset.y * sy);
    e.half = 0.5f * size * Vec2(sx, sy);
    active.push_back(i);
  }
  std::vector<UserPair> current;
  for (size_t i = 0; i < active.size(); ++i) {
    Collider2DEntry& a = colliders2D[active[i]];
    for (size_t j = i + 1; j < active.size(); ++j) {
      Collider2DEntry& b = colliders2D[active[j]];
      if (!a.collider->isTrigger && !b.collider->isTrigger) continue;
      if (Obb2DOverlap(a, b))
        current.push_back(MakePair(MakeUser(active[i], a.generation), MakeUser(active[j], b.generation)));
    }
  }
  std::sort(current.begin(), current.end());
  enter2D.clear();
  exit2D.clear();
  std::vector<UserPair> stay;
  DiffPairs(pairs2D, current, enter2D, stay, exit2D);
  for (const UserPair& p : enter2D) {
    if (Collider2DEntry* a = Entry2D(p.a)) ++a->pairCount;
    if (Collider2DEntry* b = Entry2D(p.b)) ++b->pairCount;
  }
  for (const UserPair& p : exit2D) {
    if (Collider2DEntry* a = Entry2D(p.a)) --a->pairCount;
    if (Collider2DEntry* b = Entry2D(p.b)) --b->pairCount;
  }
  pairs2D.swap(current);
}

PhysicsSystem::PhysicsSystem() : impl_(std::make_unique<Impl>()) { impl_->self = this; }
PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::Step(float dt) {
  Impl& m = *impl_;
  m.SyncColliders();
  bool simulate = m.SyncBodies(dt);
  m.planarContacts.clear();
  if (!m.planarSlots.empty()) simulate = m.BenchPlanar(dt);
  if (simulate) {
    m.dynamics.stepSimulation(dt, 0);
  } else {
    m.KeepKinematicCurrent();
  }
  m.kinematic_.clear();
  m.otherDynamic_.clear();
  if (!m.planarSlots.empty()) m.SolvePlanar(dt);
  m.planarSlots.clear();
  m.WriteBack(dt);
  m.PlaceTriggers();
  m.layer.Step();
  m.trigEnter.clear();
  m.trigStay.clear();
  m.trigExit.clear();
  for (const auto& e : m.layer.entered()) m.trigEnter.push_back(MakePair(e.userA, e.userB));
  for (const auto& e : m.layer.stayed()) m.trigStay.push_back(MakePair(e.userA, e.userB));
  for (const auto& e : m.layer.exited()) m.trigExit.push_back(MakePair(e.userA, e.userB));
  m.GatherContacts(simulate);
  m.Step2D();
  // Tracked pairs and counts, so a collider going away can report its exits.
  m.Count(m.trigEnter, 1);
  m.Count(m.trigExit, -1);
  m.Count(m.collEnter, 1);
  m.Count(m.collExit, -1);
  m.triggerPairs = m.trigEnter;
  m.triggerPairs.insert(m.triggerPairs.end(), m.trigStay.begin(), m.trigStay.end());
  std::sort(m.triggerPairs.begin(), m.triggerPairs.end());
}

void PhysicsSystem::PostStep() {
  Impl& m = *impl_;
  // Copies: callbacks may add or remove colliders, which edits the tracked lists.
  std::vector<UserPair> trigExit = m.trigExit, collExit = m.collExit, exit2D = m.exit2D;
  std::vector<UserPair> trigEnter = m.trigEnter, collEnter = m.collEnter, enter2D = m.enter2D;
  std::vector<UserPair> trigStay = m.trigStay, collStay = m.collStay;
  m.trigExit.clear();
  m.collExit.clear();
  m.exit2D.clear();
  m.trigEnter.clear();
  m.collEnter.clear();
  m.enter2D.clear();
  m.trigStay.clear();
  m.collStay.clear();
  for (const UserPair& p : trigExit) m.DeliverTrigger(p, 2);
  for (const UserPair& p : collExit) m.DeliverCollision(p, 2);
  for (const UserPair& p : exit2D) m.Deliver2D(p, false);
  for (const UserPair& p : trigEnter) m.DeliverTrigger(p, 0);
  for (const UserPair& p : collEnter) m.DeliverCollision(p, 0);
  for (const UserPair& p : enter2D) m.Deliver2D(p, true);
  for (const UserPair& p : trigStay) m.DeliverTrigger(p, 1);
  for (const UserPair& p : collStay) m.DeliverCollision(p, 1);
  // Retired entries whose exits have all gone out are done.
  for (ColliderEntry& e : m.colliders)
    if (e.state == EntryState::Retired && e.pairCount <= 0) {
      if (Collider* c = e.handle.Get(); c && c->entry_ == m.UserOf(e)) c->entry_ = 0;
      m.FreeEntry(e);
    }
  for (uint32_t i = 0; i < m.colliders2D.size(); ++i) {
    Collider2DEntry& e = m.colliders2D[i];
    if (e.state == EntryState::Retired && e.pairCount <= 0) {
      if (Collider2D* c = e.handle.Get(); c && c->entry_ == MakeUser(i, e.generation)) c->entry_ = 0;
      m.Free2D(e);
    }
  }
}

void PhysicsSystem::BeginFrame() { impl_->unloading = false; }
void PhysicsSystem::BeforeSceneUnload() { impl_->unloading = true; }

void PhysicsSystem::AddCollider(Collider& c) { impl_->Add(c); }
void PhysicsSystem::RemoveCollider(Collider& c, bool destroyed) { impl_->Remove(c, destroyed); }
void PhysicsSystem::AddBody(Rigidbody& rb) { impl_->AddBody(rb); }
void PhysicsSystem::RemoveBody(Rigidbody& rb) { impl_->RemoveBody(rb); }
void PhysicsSystem::AddCollider2D(Collider2D& c) { impl_->Add2D(c); }
void PhysicsSystem::RemoveCollider2D(Collider2D& c, bool destroyed) { impl_->Remove2D(c, destroyed); }
size_t PhysicsSystem::colliderCount() const { return impl_->liveColliders; }
size_t PhysicsSystem::bodyCount() const { return impl_->liveBodies; }

Bounds PhysicsSystem::ColliderBounds(const Collider& c) {
  ColliderShape s = c.shape();
  if (BadShape(s)) return {c.transform().position(), Vec3(0.0f)};
  const Mat4 matrix = c.transform().localToWorld();
  // The volume as the step placed it, while nothing about it changed since; else placed now.
  const ColliderEntry* e = c.entry_ ? impl_->Entry(c.entry_) : nullptr;
  const physics_detail::ProxyDesc* placed = e && e->state == EntryState::Active && e->placedFromCache &&
                                                    SameBits(matrix, e->placedMatrix) && SameShape(s, e->placedShape)
                                                ? impl_->layer.Get(e->proxy)
                                                : nullptr;
  Aabb box = physics_detail::ComputeAabb(placed ? placed->shape : PlaceShape(s, PlacementOf(matrix)));
  return {(box.min + box.max) * 0.5f, (box.max - box.min) * 0.5f};
}

std::optional<RaycastHit> PhysicsSystem::Raycast(Vec3 origin, Vec3 direction, float maxDistance, bool hitTriggers) {
  float len = glm::length(direction);
  if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
  Vec3 d = direction / len;
  if (!(maxDistance >= 0.0f)) return std::nullopt;
  float limit = std::isfinite(maxDistance) ? maxDistance : std::numeric_limits<float>::max();
  Impl& m = *impl_;
  std::optional<RaycastHit> best;
  for (ColliderEntry& e : m.colliders) {
    if (e.state != EntryState::Active) continue;
    Collider* c = e.handle.Get();
    if (!Impl::Usable(c) || (!hitTriggers && c->isTrigger)) continue;
    ColliderShape s = c->shape();
    if (BadShape(s)) continue;
    const Mat4 matrix = c->transform().localToWorld();
    // The volume as the step placed it, while nothing about it changed since; else placed now.
    const physics_detail::ProxyDesc* placed =
        e.placedFromCache && SameBits(matrix, e.placedMatrix) && SameShape(s, e.placedShape) ? m.layer.Get(e.proxy)
                                                                                                : nullptr;
    WorldShape ws = placed ? placed->shape : PlaceShape(s, PlacementOf(matrix));
    float dist = 0.0f;
    Vec3 normal(0.0f);
    float cap = best ? best->distance : limit;
    if (physics_detail::RayShape(ws, origin, d, cap, dist, normal) && (!best || dist < best->distance)) {
      best = RaycastHit{c, origin + d * dist, normal, dist};
    }
  }
  return best;
}

}  // namespace engine
