// The compound pair algorithm against Bullet's own: two worlds built and driven alike, one of them with
// the algorithm registered, must agree bit for bit on every pose, velocity and contact point each step.
#include "engine/src/physics/compound_pair.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

using engine::physics_detail::BodyBoxes;
using engine::physics_detail::SingleChildPairCreateFunc;

enum class Child { Capsule, Sphere, Box };

struct Case {
  std::string name;
  int bodies = 24;
  bool freeRotation = false;  // else only turning about nothing, as the fight's figures
  bool boxes = true;          // bodies carry their BodyBoxes
  int twoChildren = 0;        // bodies with a second volume (Bullet's algorithm for their pairs)
  int rebuildAt = -1;         // step at which some bodies get a new, larger compound
  std::vector<Child> children{Child::Capsule};
  bool still = false;      // one row, in broadphase pairs but apart, not pulled: poses stay bit for bit the same
  int editAt = -1;         // step at which some compounds are edited in the world, without a rebuild:
  bool addVolume = false;  // a second volume added (else the volume moved within its compound)
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<btCollisionShape> MakeChild(Child kind, float grow) {
  switch (kind) {
    case Child::Capsule:
      return std::make_unique<btCapsuleShape>(0.5f * grow, 1.0f);
    case Child::Sphere:
      return std::make_unique<btSphereShape>(0.6f * grow);
    case Child::Box:
      return std::make_unique<btBoxShape>(btVector3(0.5f, 0.8f, 0.4f) * grow);
  }
  return nullptr;
}

// A small world as the physics layer builds it: one compound per body, the volume off its origin.
// Bullet's algorithm, ours checking each body's boxes at every use, or ours told of the narrow phase's
// passes by its dispatcher (as the physics layer runs it), checking them once a pass.
enum class Algorithm { Bullet, Ours, OursInPasses };

struct Sim {
  explicit Sim(Algorithm algorithm, const Case& c) : setup(c) {
    if (algorithm != Algorithm::Bullet)
      pairs = std::make_unique<SingleChildPairCreateFunc>(
          config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE));
    if (algorithm == Algorithm::OursInPasses)
      dispatcher = std::make_unique<engine::physics_detail::PassDispatcher>(&config, *pairs);
    else
      dispatcher = std::make_unique<btCollisionDispatcher>(&config);
    if (pairs) pairs->Register(*dispatcher);
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, &config);
    world->setGravity(btVector3(0, 0, 0));
    for (int i = 0; i < c.bodies; ++i) AddBody(i);
  }
  ~Sim() {
    for (auto& b : bodies) world->removeRigidBody(b.body.get());
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  struct Body {
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<BodyBoxes> boxes;
  };

  void Shape(Body& b, int i, float grow) {
    // A new compound in the old one's place: boxes kept by address alone would be taken for its own.
    if (b.compound) {
      b.compound->~btCompoundShape();
      new (b.compound.get()) btCompoundShape(false, 2);
    } else {
      b.compound = std::make_unique<btCompoundShape>(false, 2);
    }
    b.shapes.clear();
    Child kind = setup.children[static_cast<size_t>(i) % setup.children.size()];
    b.shapes.push_back(MakeChild(kind, grow));
    btTransform up(btQuaternion::getIdentity(), btVector3(0.0f, 1.3f, 0.0f));
    b.compound->addChildShape(up, b.shapes.back().get());
    if (i < setup.twoChildren) {
      b.shapes.push_back(MakeChild(Child::Sphere, grow));
      b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.3f, 0.4f, 0.0f)),
                                b.shapes.back().get());
    }
  }
  void AddBody(int i) {
    Body b;
    Shape(b, i, 1.0f);
    btVector3 inertia(1, 1, 1);
    b.compound->calculateLocalInertia(1.0f, inertia);
    // Two crowds facing each other in rows, a little off a lattice.
    float side = i % 2 ? 1.0f : -1.0f;
    float x = static_cast<float>((i / 2) % 6) * 1.1f + 0.07f * static_cast<float>(i % 5);
    float z = side * (1.0f + static_cast<float>(i / 12) * 1.05f);
    if (setup.still) {
      x = static_cast<float>(i) * 1.1f;
      z = 0.0f;
    }
    btTransform at(btQuaternion::getIdentity(), btVector3(x, 0.0f, z));
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.compound.get(), inertia);
    info.m_friction = 0.6f;
    info.m_startWorldTransform = at;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setActivationState(DISABLE_DEACTIVATION);
    b.body->setLinearFactor(btVector3(1, 0, 1));
    b.body->setAngularFactor(setup.freeRotation ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
    if (setup.boxes) {
      b.boxes = std::make_unique<BodyBoxes>();
      b.body->setUserPointer(b.boxes.get());
    }
    world->addRigidBody(b.body.get());
    bodies.push_back(std::move(b));
  }
  // A new compound, as when a collider changes size: out of the world, new shape, back in.
  void Rebuild(Body& b, int i) {
    world->removeRigidBody(b.body.get());
    Shape(b, i, 1.5f);
    b.body->setCollisionShape(b.compound.get());
    if (b.boxes) b.boxes->valid = false;
    world->addRigidBody(b.body.get());
  }
  // What Bullet allows on a compound in the world: its revision moves on an added volume, not on a moved one.
  void Edit(Body& b) {
    if (setup.addVolume) {
      b.shapes.push_back(MakeChild(Child::Sphere, 1.0f));
      b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, 0.3f, 0.6f)),
                                b.shapes.back().get());
    } else {
      b.compound->updateChildTransform(0, btTransform(btQuaternion::getIdentity(), btVector3(0.25f, 1.3f, 0.0f)));
    }
  }
  void Step(int n) {
    if (n == setup.rebuildAt)
      for (size_t i = 0; i < bodies.size(); i += 3) Rebuild(bodies[i], static_cast<int>(i));
    if (n == setup.editAt)
      for (size_t i = 1; i < bodies.size(); i += 4) Edit(bodies[i]);
    // Each crowd pulled through the other, as the fight pulls its figures at their targets.
    for (size_t i = 0; i < bodies.size() && !setup.still; ++i) {
      btRigidBody& b = *bodies[i].body;
      float target = i % 2 ? -3.0f : 3.0f;
      btVector3 p = b.getWorldTransform().getOrigin();
      b.setLinearVelocity(btVector3(2.5f - p.x(), 0.0f, target - p.z()) * 1.5f);
    }
    world->stepSimulation(0.02f, 0);
  }

  Case setup;
  btDefaultCollisionConfiguration config;
  std::unique_ptr<SingleChildPairCreateFunc> pairs;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::vector<Body> bodies;
};

bool Same(const btVector3& a, const btVector3& b) {
  return a.x() == b.x() && a.y() == b.y() && a.z() == b.z() && std::signbit(a.x()) == std::signbit(b.x());
}

// What the solver saw and what the bodies did, in a form to compare.
std::string Difference(const Sim& stock, const Sim& ours) {
  for (size_t i = 0; i < stock.bodies.size(); ++i) {
    const btRigidBody& a = *stock.bodies[i].body;
    const btRigidBody& b = *ours.bodies[i].body;
    const btTransform& ta = a.getWorldTransform();
    const btTransform& tb = b.getWorldTransform();
    if (!Same(ta.getOrigin(), tb.getOrigin()) || !Same(ta.getBasis()[0], tb.getBasis()[0]) ||
        !Same(ta.getBasis()[1], tb.getBasis()[1]) || !Same(a.getLinearVelocity(), b.getLinearVelocity()) ||
        !Same(a.getAngularVelocity(), b.getAngularVelocity()))
      return "body " + std::to_string(i) + " moved otherwise";
  }
  btCollisionDispatcher& da = *stock.dispatcher;
  btCollisionDispatcher& db = *ours.dispatcher;
  if (da.getNumManifolds() != db.getNumManifolds()) return "manifold counts differ";
  for (int m = 0; m < da.getNumManifolds(); ++m) {
    const btPersistentManifold* ma = da.getManifoldByIndexInternal(m);
    const btPersistentManifold* mb = db.getManifoldByIndexInternal(m);
    if (ma->getNumContacts() != mb->getNumContacts()) return "manifold " + std::to_string(m) + " contact counts differ";
    for (int k = 0; k < ma->getNumContacts(); ++k) {
      const btManifoldPoint& pa = ma->getContactPoint(k);
      const btManifoldPoint& pb = mb->getContactPoint(k);
      if (!Same(pa.getPositionWorldOnA(), pb.getPositionWorldOnA()) ||
          !Same(pa.m_normalWorldOnB, pb.m_normalWorldOnB) || pa.getDistance() != pb.getDistance() ||
          pa.getAppliedImpulse() != pb.getAppliedImpulse() || pa.getLifeTime() != pb.getLifeTime() ||
          pa.m_index0 != pb.m_index0 || pa.m_index1 != pb.m_index1)
        return "manifold " + std::to_string(m) + " point " + std::to_string(k) + " differs";
    }
  }
  return "";
}

class CompoundPair : public testing::TestWithParam<Case> {};

TEST_P(CompoundPair, StepsExactlyAsBulletsOwnAlgorithm) {
  const Case& c = GetParam();
  Sim stock(Algorithm::Bullet, c);
  Sim ours(Algorithm::Ours, c);
  Sim inPasses(Algorithm::OursInPasses, c);
  int touching = 0;
  for (int n = 0; n < 150; ++n) {
    stock.Step(n);
    ours.Step(n);
    inPasses.Step(n);
    ASSERT_EQ(Difference(stock, ours), "") << "at step " << n;
    ASSERT_EQ(Difference(stock, inPasses), "") << "at step " << n << ", in passes";
    for (int m = 0; m < stock.dispatcher->getNumManifolds(); ++m)
      touching += stock.dispatcher->getManifoldByIndexInternal(m)->getNumContacts() > 0;
  }
  // The crowds met (the still row once its volumes grew): the comparison covered contacts made,
  // kept and dropped.
  EXPECT_GT(touching, c.still ? 0 : 150 * c.bodies / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, CompoundPair,
    testing::Values(
        Case{"FiguresWithBoxes"}, Case{"FiguresWithoutBoxes", 24, false, false},
        Case{"TurningBodiesOfMixedVolumes", 24, true, true, 0, -1, {Child::Capsule, Child::Sphere, Child::Box}},
        Case{"SomeBodiesWithTwoVolumes", 24, false, true, 6}, Case{"CompoundsRebuiltMidway", 24, false, true, 0, 60},
        Case{"CompoundsRebuiltWithoutBoxes", 24, false, false, 0, 60},
        Case{"StillBodiesRebuiltInPlace", 12, false, true, 0, 20, {Child::Capsule}, true},
        Case{"VolumesMovedInTheStillRow", 12, false, true, 0, -1, {Child::Capsule}, true, 20, false},
        Case{"VolumesAddedInTheWorld", 24, false, true, 0, -1, {Child::Capsule}, false, 50, true}),
    [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
