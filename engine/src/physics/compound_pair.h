#pragma once
// Bullet narrow phase for two bodies whose compound holds one volume each (a crowd's figures).
//
// Bullet answers such a pair with a compound algorithm nested in another one: every step it places
// each child and tests bounding boxes twice on each level before the volumes meet. This algorithm takes
// the same decisions in the same order (the same boxes, the same child algorithm made and dropped at
// the same steps, the same manifold refreshes), so the simulation is unchanged, with each box computed
// once. Other compound pairs keep Bullet's own algorithm.
#include <btBulletCollisionCommon.h>

#include <cstdint>

namespace engine::physics_detail {

// A body's boxes as the algorithm last placed them: its volume's world frame and box, and its
// compound's box. A body whose user pointer is set points at its own. They are placed again whenever the
// body's pose, its compound, the compound's revision or the volume's frame in it differ; whoever changes
// a volume's size in place, or builds a new compound (it may take the old one's address), marks them stale.
struct BodyBoxes {
  bool valid = false;
  uint64_t pass = 0;  // the narrow-phase pass that last found them current (0: none)
  btTransform body;
  const btCollisionShape* shape = nullptr;
  int revision = 0;
  btTransform child;
  btTransform childWorld;
  btVector3 childMin, childMax;
  btVector3 compoundMin, compoundMax;
};

// Registers the algorithm for compound against compound on the dispatcher; the create function must
// outlive it.
class SingleChildPairCreateFunc : public btCollisionAlgorithmCreateFunc {
 public:
  // fallback: what the dispatcher used for compound pairs until now (other shapes of compounds).
  explicit SingleChildPairCreateFunc(btCollisionAlgorithmCreateFunc* fallback) : fallback_(fallback) {}
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* body0Wrap,
                                                 const btCollisionObjectWrapper* body1Wrap) override;
  void Register(btCollisionDispatcher& dispatcher);
  // A narrow-phase pass begins: no pose or compound changes until it ends, so boxes found current
  // once in it are current for the rest of it. Without passes every use checks them in full.
  void BeginPass() { ++pass_; }
  uint64_t pass() const { return pass_; }
  btCollisionAlgorithmCreateFunc* fallback() const { return fallback_; }

 private:
  btCollisionAlgorithmCreateFunc* fallback_;
  uint64_t pass_ = 0;
};

// A dispatcher that begins a pass of the create function's each time it meets all pairs.
class PassDispatcher : public btCollisionDispatcher {
 public:
  PassDispatcher(btCollisionConfiguration* config, SingleChildPairCreateFunc& pairs)
      : btCollisionDispatcher(config), pairs_(pairs) {}
  void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override {
    pairs_.BeginPass();
    btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
  }

 private:
  SingleChildPairCreateFunc& pairs_;
};

// Whether the compound shape is one the algorithm handles: one child that is no compound itself,
// no child tree.
bool IsSingleChildCompound(const btCollisionShape* shape);

}  // namespace engine::physics_detail
