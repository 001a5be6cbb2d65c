#include "compound_pair.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <LinearMath/btAabbUtil2.h>

#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics_detail {
namespace {

static_assert(sizeof(btTransform) == 64);

const btCompoundShape* CompoundOf(const btCollisionObjectWrapper* w) {
  return static_cast<const btCompoundShape*>(w->getCollisionShape());
}

// Bitwise equality of two poses, in four 16-byte compares where the machine has them.
bool SamePose(const btTransform& a, const btTransform& b) {
#if defined(__SSE2__)
  const auto* x = reinterpret_cast<const __m128i*>(&a);
  const auto* y = reinterpret_cast<const __m128i*>(&b);
  __m128i same = _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(x), _mm_loadu_si128(y)),
                               _mm_cmpeq_epi32(_mm_loadu_si128(x + 1), _mm_loadu_si128(y + 1)));
  same = _mm_and_si128(same, _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(x + 2), _mm_loadu_si128(y + 2)),
                                           _mm_cmpeq_epi32(_mm_loadu_si128(x + 3), _mm_loadu_si128(y + 3))));
  return _mm_movemask_epi8(same) == 0xffff;
#else
  return std::memcmp(&a, &b, sizeof a) == 0;
#endif
}

// The same values Bullet computes for each level's box test (the same calls on the same inputs), once
// per body and pose instead of four times per pair; a body without boxes of its own has them placed
// into scratch. Boxes found current in this pass (pass 0: none counted) are not checked again.
[[gnu::noinline]] const BodyBoxes& PlaceBoxes(const btCollisionObjectWrapper* w, BodyBoxes* cached, BodyBoxes& scratch,
                                              uint64_t pass) {
  BodyBoxes& b = cached ? *cached : scratch;
  const btCompoundShape* shape = CompoundOf(w);
  const btTransform& pose = w->getWorldTransform();
  const btTransform& child = shape->getChildTransform(0);
  b.pass = pass;
  if (cached && b.valid && b.shape == shape && b.revision == shape->getUpdateRevision() && SamePose(b.body, pose) &&
      SamePose(b.child, child))
    return b;
  b.body = pose;
  b.shape = shape;
  b.revision = shape->getUpdateRevision();
  b.child = child;
  const btTransform body = pose;
  b.childWorld = body * child;
  shape->getChildShape(0)->getAabb(b.childWorld, b.childMin, b.childMax);
  shape->getAabb(pose, b.compoundMin, b.compoundMax);
  b.valid = true;
  return b;
}
// Most uses, every pair of a body after its first in a pass, end at the first test.
[[gnu::always_inline]] inline const BodyBoxes& BoxesOf(const btCollisionObjectWrapper* w, BodyBoxes& scratch,
                                                       uint64_t pass) {
  auto* cached = static_cast<BodyBoxes*>(w->getCollisionObject()->getUserPointer());
  if (cached && cached->valid && pass && cached->pass == pass) return *cached;
  return PlaceBoxes(w, cached, scratch, pass);
}

// Bullet's pair of compounds without child trees is a compound algorithm for body 0's compound whose
// child algorithm is a swapped compound algorithm for body 1's, whose child algorithm finally meets the
// two volumes. Here "outer" is the first level's child (live or dropped) and child_ the second's.
class SingleChildPair : public btActivatingCollisionAlgorithm {
 public:
  SingleChildPair(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                  const btCollisionObjectWrapper* w1, const SingleChildPairCreateFunc* owner)
      : btActivatingCollisionAlgorithm(ci, w0, w1), shared_(ci.m_manifold), owner_(owner) {
    revision0_ = CompoundOf(w0)->getUpdateRevision();
    // Both levels make their child algorithms up front.
    btCollisionObjectWrapper child0(w0, CompoundOf(w0)->getChildShape(0), w0->getCollisionObject(),
                                    w0->getWorldTransform(), -1, 0);
    MakeOuter(child0, w1);
  }
  ~SingleChildPair() override {
    DropChild();
    Free(delegate_);
  }
  SingleChildPair(const SingleChildPair&) = delete;
  SingleChildPair& operator=(const SingleChildPair&) = delete;

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* result) override;
  btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1, const btDispatcherInfo& info,
                                 btManifoldResult* result) override {
    return delegate_ ? delegate_->calculateTimeOfImpact(body0, body1, info, result) : btScalar(1);
  }
  void getAllContactManifolds(btManifoldArray& out) override {
    if (delegate_)
      delegate_->getAllContactManifolds(out);
    else if (outer_ && child_)
      child_->getAllContactManifolds(out);
  }

 private:
  void Free(btCollisionAlgorithm*& algo) {
    if (!algo) return;
    algo->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(algo);
    algo = nullptr;
  }
  void DropChild() {
    Free(child_);
    refreshed_ = nullptr;
  }
  // The second level made afresh for body 0's volume (wrapped as other0) against body 1's compound.
  void MakeOuter(const btCollisionObjectWrapper& other0, const btCollisionObjectWrapper* w1) {
    outer_ = true;
    revision1_ = CompoundOf(w1)->getUpdateRevision();
    MakeChild(other0, w1);
  }
  void MakeChild(const btCollisionObjectWrapper& other0, const btCollisionObjectWrapper* w1) {
    btCollisionObjectWrapper child1(w1, CompoundOf(w1)->getChildShape(0), w1->getCollisionObject(),
                                    w1->getWorldTransform(), -1, 0);
    child_ = m_dispatcher->findAlgorithm(&child1, &other0, shared_, BT_CONTACT_POINT_ALGORITHMS);
  }
  // Contact points of the child's manifolds moved with their bodies.
  void Refresh(btManifoldResult* result) {
    refreshed_ = child_;
    manifolds_.resize(0);
    child_->getAllContactManifolds(manifolds_);
    for (int m = 0; m < manifolds_.size(); ++m) {
      if (!manifolds_[m]->getNumContacts()) continue;
      result->setPersistentManifold(manifolds_[m]);
      result->refreshContactPoints();
      result->setPersistentManifold(nullptr);
    }
    manifolds_.resize(0);
  }
  // Bullet's second level refreshes the same points again, on the same poses: the positions come out
  // the same and none is dropped, so only their age moves on.
  void RefreshAgain() {
    manifolds_.resize(0);
    child_->getAllContactManifolds(manifolds_);
    for (int m = 0; m < manifolds_.size(); ++m)
      for (int k = 0; k < manifolds_[m]->getNumContacts(); ++k) ++manifolds_[m]->getContactPoint(k).m_lifeTime;
    manifolds_.resize(0);
  }

  btPersistentManifold* shared_;
  const SingleChildPairCreateFunc* owner_;  // its fallback and its passes
  btCollisionAlgorithm* delegate_ = nullptr;  // Bullet's algorithm, once a compound stopped being one we handle
  bool outer_ = false;
  btCollisionAlgorithm* child_ = nullptr;
  btCollisionAlgorithm* refreshed_ = nullptr;  // the child whose points this step refreshed already
  int revision0_ = 0;
  int revision1_ = 0;
  btManifoldArray manifolds_;
};

void SingleChildPair::processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                                       const btDispatcherInfo& info, btManifoldResult* result) {
  if (!delegate_ &&
      (!IsSingleChildCompound(w0->getCollisionShape()) || !IsSingleChildCompound(w1->getCollisionShape()))) {
    DropChild();
    outer_ = false;
    btCollisionAlgorithmConstructionInfo ci(m_dispatcher, -1);
    ci.m_manifold = shared_;
    delegate_ = owner_->fallback()->CreateCollisionAlgorithm(ci, w0, w1);
  }
  if (delegate_) {
    delegate_->processCollision(w0, w1, info, result);
    return;
  }
  const btCompoundShape* s0 = CompoundOf(w0);
  const btCompoundShape* s1 = CompoundOf(w1);
  const btCollisionShape* c0 = s0->getChildShape(0);
  const btCollisionShape* c1 = s1->getChildShape(0);
  const btTransform& local0 = s0->getChildTransform(0);
  const btTransform& local1 = s1->getChildTransform(0);
  BodyBoxes scratch0;
  BodyBoxes scratch1;
  const BodyBoxes& boxes0 = BoxesOf(w0, scratch0, owner_->pass());
  const BodyBoxes& boxes1 = BoxesOf(w1, scratch1, owner_->pass());
  if (s0->getUpdateRevision() != revision0_) {
    DropChild();
    btCollisionObjectWrapper child0(w0, c0, w0->getCollisionObject(), w0->getWorldTransform(), -1, 0);
    MakeOuter(child0, w1);
    revision0_ = s0->getUpdateRevision();
  }
  refreshed_ = nullptr;
  if (outer_ && child_) Refresh(result);

  // First level: body 0's volume against body 1's whole compound.
  const btScalar grow = result->m_closestPointDistanceThreshold;
  const btVector3 extend(grow, grow, grow);
  const btTransform& world0 = boxes0.childWorld;
  const btVector3& min0 = boxes0.childMin;
  const btVector3& max0 = boxes0.childMax;
  const btVector3& compoundMin1 = boxes1.compoundMin;
  const btVector3& compoundMax1 = boxes1.compoundMax;
  if (TestAabbAgainstAabb2(min0 - extend, max0 + extend, compoundMin1, compoundMax1)) {
    btTransform pre0 = local0;
    if (w0->m_preTransform) pre0 = pre0 * *w0->m_preTransform;
    btCollisionObjectWrapper wrap0(w0, c0, w0->getCollisionObject(), world0, pre0, -1, 0);
    if (!outer_) MakeOuter(wrap0, w1);
    const btCollisionObjectWrapper* saved0 = nullptr;
    const bool first0 = result->getBody0Internal() == w0->getCollisionObject();
    if (first0) {
      saved0 = result->getBody0Wrap();
      result->setBody0Wrap(&wrap0);
      result->setShapeIdentifiersA(-1, 0);
    } else {
      saved0 = result->getBody1Wrap();
      result->setBody1Wrap(&wrap0);
      result->setShapeIdentifiersB(-1, 0);
    }

    // Second level: body 1's volume against body 0's.
    if (s1->getUpdateRevision() != revision1_) {
      DropChild();
      MakeChild(wrap0, w1);
      revision1_ = s1->getUpdateRevision();
    }
    if (child_ && child_ == refreshed_)
      RefreshAgain();
    else if (child_)
      Refresh(result);
    const btTransform& world1 = boxes1.childWorld;
    const btVector3& min1 = boxes1.childMin;
    const btVector3& max1 = boxes1.childMax;
    if (TestAabbAgainstAabb2(min1 - extend, max1 + extend, min0, max0)) {
      btTransform pre1 = local1;
      if (w1->m_preTransform) pre1 = pre1 * *w1->m_preTransform;
      btCollisionObjectWrapper wrap1(w1, c1, w1->getCollisionObject(), world1, pre1, -1, 0);
      if (!child_) child_ = m_dispatcher->findAlgorithm(&wrap1, &wrap0, shared_, BT_CONTACT_POINT_ALGORITHMS);
      const btCollisionObjectWrapper* saved1 = nullptr;
      const bool first1 = result->getBody0Internal() == w1->getCollisionObject();
      if (first1) {
        saved1 = result->getBody0Wrap();
        result->setBody0Wrap(&wrap1);
        result->setShapeIdentifiersA(-1, 0);
      } else {
        saved1 = result->getBody1Wrap();
        result->setBody1Wrap(&wrap1);
        result->setShapeIdentifiersB(-1, 0);
      }
      child_->processCollision(&wrap1, &wrap0, info, result);
      if (result->getBody0Internal() == w1->getCollisionObject())
        result->setBody0Wrap(saved1);
      else
        result->setBody1Wrap(saved1);
    }
    // The second level drops its child once the volumes' boxes part.
    if (child_ && !TestAabbAgainstAabb2(min1, max1, min0, max0)) DropChild();

    if (result->getBody0Internal() == w0->getCollisionObject())
      result->setBody0Wrap(saved0);
    else
      result->setBody1Wrap(saved0);
  }
  // The first level drops its child (and so the second level's) once body 0's volume leaves body 1's box.
  if (outer_ && !TestAabbAgainstAabb2(min0, max0, compoundMin1, compoundMax1)) {
    DropChild();
    outer_ = false;
  }
}

}  // namespace

bool IsSingleChildCompound(const btCollisionShape* shape) {
  if (!shape || shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  return compound->getNumChildShapes() == 1 && !compound->getDynamicAabbTree() &&
         !compound->getChildShape(0)->isCompound();
}

btCollisionAlgorithm* SingleChildPairCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                          const btCollisionObjectWrapper* body0Wrap,
                                                                          const btCollisionObjectWrapper* body1Wrap) {
  // Only whole bodies: a compound nested in another one goes Bullet's way.
  if (body0Wrap->m_parent || body1Wrap->m_parent || !IsSingleChildCompound(body0Wrap->getCollisionShape()) ||
      !IsSingleChildCompound(body1Wrap->getCollisionShape()))
    return fallback_->CreateCollisionAlgorithm(ci, body0Wrap, body1Wrap);
  // Algorithms come from the dispatcher's pool, whose slots fit each of Bullet's own.
  static_assert(sizeof(SingleChildPair) <= sizeof(btConvexConvexAlgorithm));
  void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(static_cast<int>(sizeof(SingleChildPair)));
  return new (mem) SingleChildPair(ci, body0Wrap, body1Wrap, this);
}

void SingleChildPairCreateFunc::Register(btCollisionDispatcher& dispatcher) {
  dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE, this);
}

}  // namespace engine::physics_detail
