// Trigger overlap cost: our grid trigger layer against raw Bullet ghost objects on the same track layout,
// plus one engine frame (one physics step) of a crowd of rigid bodies pulled to its centre, and of a
// level-end fight's two packs, against the same bodies in raw Bullet. Prints ours/Bullet ratios.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/src/physics/trigger_layer.h"

namespace {

using engine::physics_detail::ProxyDesc;
using engine::physics_detail::ProxyId;
using engine::physics_detail::ShapeKind;
using engine::physics_detail::TriggerLayer;
using engine::physics_detail::WorldShape;

// Both trigger benchmarks and the engine frame draw on these sizes. 200 volumes over 100 units of
// track give one volume per 0.5 units, and the figures start on the first quarter of it, so many
// overlap a volume from the first step.
constexpr int kFigures = 2000;
constexpr int kVolumes = 200;
constexpr float kTrackLength = 100.0f;
constexpr float kStep = 0.02f;
// At 0.02 s a step this moves a figure 0.084 units forward, less than the thinnest volume along
// the track (the capsule bar, 0.16 across). Raising the speed or the step well beyond that would
// let figures jump over volumes without ever touching them.
constexpr float kRunSpeed = 4.2f;

// One track: gate-like boxes (some turned), colour zones and capsule bars, figures alternating
// capsules and boxes, all running forward with a sideways sway and wrapping at the track end.
struct Volume {
  ShapeKind kind;
  glm::vec3 center;
  // The meaning of the three numbers depends on kind, so code that reads half has to branch on the
  // kind first, as VolumeShape and the simulations do.
  glm::vec3 half;  // box half extents; capsule: x = half length along x, y = radius
  float yawDeg;
};
struct Figure {
  ShapeKind kind;
  glm::vec3 start;
  // Radians added to the sway, drawn from 0 to 6.28, so the figures do not all swing to the same
  // side at once.
  float phase;
};
struct Layout {
  std::vector<Volume> volumes;
  std::vector<Figure> figures;
};

// The seed is fixed and the random draws happen in a fixed order, so repeated runs of one build
// get the same track. Adding or reordering a draw shifts every value drawn after it and so changes
// the workload being measured.
Layout MakeLayout() {
  Layout l;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int i = 0; i < kVolumes; ++i) {
    // The half puts a volume in the middle of its slot: volume 0 stands at z = 0.25, volume 1 at
    // 0.75 and volume 199 at 99.75.
    float z = kTrackLength * (static_cast<float>(i) + 0.5f) / kVolumes;
    Volume v{};
    // The pattern repeats every five volumes: remainder 4 gives a capsule bar, 2 a colour zone,
    // and 0, 1 and 3 a gate. Over 200 volumes that is 40 bars, 40 zones and 120 gates.
    if (i % 5 == 4) {
      v = {ShapeKind::Capsule, {0.0f, 0.3f, z}, {1.2f, 0.08f, 0.0f}, 0.0f};
    } else if (i % 5 == 2) {
      v = {ShapeKind::Box, {0.0f, 0.5f, z}, {1.4f, 0.5f, 0.9f}, 0.0f};  // colour zone
    } else {
      // Even gates stand on the left half and odd ones on the right. The yaw lies between -15 and
      // 15 degrees; a draw of 0.9 gives (0.9 - 0.5) * 30 = 12.
      float x = (i % 2 == 0) ? -0.7f : 0.7f;
      v = {ShapeKind::Box, {x, 0.5f, z}, {0.7f, 0.5f, 0.1f}, (u(rng) - 0.5f) * 30.0f};
    }
    l.volumes.push_back(v);
  }
  for (int i = 0; i < kFigures; ++i) {
    // The start height of 0.15 is the half height of both figure shapes, so their undersides rest
    // at y = 0. x lies within 1.3 of the middle and z within the first 25 units.
    Figure f{i % 2 == 0 ? ShapeKind::Capsule : ShapeKind::Box,
             {(u(rng) - 0.5f) * 2.6f, 0.15f, u(rng) * 25.0f}, u(rng) * 6.28f};
    l.figures.push_back(f);
  }
  return l;
}

glm::vec3 FigurePosition(const Figure& f, int step) {
  float t = static_cast<float>(step) * kStep;
  glm::vec3 p = f.start;
  p.z = std::fmod(p.z + kRunSpeed * t, kTrackLength);
  p.x = std::max(-1.35f, std::min(1.35f, p.x + 0.3f * std::sin(t * 2.0f + f.phase)));
  return p;
}

constexpr float kFigureRadius = 0.05f;
constexpr float kFigureHalfHeight = 0.1f;  // capsule segment half length; box half height

// Both kinds come out equally tall: the capsule's segment half length of 0.1 plus its radius of
// 0.05 matches the box's half height of 0.15. The end points p0 and p1 are the centres of the
// round caps, so the radius is not part of the segment.
WorldShape FigureShape(const Figure& f, glm::vec3 p) {
  WorldShape s;
  s.kind = f.kind;
  s.center = p;
  if (f.kind == ShapeKind::Capsule) {
    s.radius = kFigureRadius;
    s.p0 = p - glm::vec3(0, kFigureHalfHeight, 0);
    s.p1 = p + glm::vec3(0, kFigureHalfHeight, 0);
  } else {
    s.halfExtents = {kFigureRadius, kFigureHalfHeight + kFigureRadius, kFigureRadius};
  }
  return s;
}

// The axes are the world directions of the volume's own x, y and z after a turn about y; a yaw of
// 90 degrees sends x to (0, 0, -1). This must stay the same turn as the quaternion in BulletSim,
// or the two sides would test differently turned gates.
WorldShape VolumeShape(const Volume& v) {
  WorldShape s;
  s.kind = v.kind;
  s.center = v.center;
  float a = glm::radians(v.yawDeg);
  s.axis[0] = {std::cos(a), 0.0f, -std::sin(a)};
  s.axis[1] = {0.0f, 1.0f, 0.0f};
  s.axis[2] = {std::sin(a), 0.0f, std::cos(a)};
  if (v.kind == ShapeKind::Capsule) {
    s.radius = v.half.y;
    // The segment runs along the turned x axis, 1.2 to either side for a bar; the 0.08 radius then
    // carries the round ends out to 1.28.
    s.p0 = v.center - s.axis[0] * v.half.x;
    s.p1 = v.center + s.axis[0] * v.half.x;
  } else {
    s.halfExtents = v.half;
  }
  return s;
}

struct OursSim {
  TriggerLayer layer;
  std::vector<ProxyId> figures;
  // Not owned: the layout has to outlive the simulation, which holds for SharedLayout since it is
  // a static.
  const Layout* layout;
  int step = 0;
  size_t enters = 0, exits = 0;

  explicit OursSim(const Layout& l) : layout(&l) {
    for (const Volume& v : l.volumes) layer.Add({VolumeShape(v), true, 0, 0});
    uint32_t body = 1;
    for (const Figure& f : l.figures) {
      // The ids are stored in layout order, and Step pairs figures[i] with layout->figures[i] by
      // that index. Figures are numbered from 1 up, while the volumes pass 0 in the same place.
      figures.push_back(layer.Add({FigureShape(f, FigurePosition(f, 0)), false, body++, 0}));
    }
  }
  void Step() {
    ++step;
    for (size_t i = 0; i < figures.size(); ++i) {
      const Figure& f = layout->figures[i];
      layer.SetShape(figures[i], FigureShape(f, FigurePosition(f, step)));
    }
    // The shapes must be moved before this call and the entered and exited lists read after it.
    // Their sizes are added to running totals, which main compares with those of BulletSim.
    layer.Step();
    enters += layer.entered().size();
    exits += layer.exited().size();
  }
};

// Triggers the raw Bullet way: each trigger volume is a pair-caching ghost; each step moves the figures,
// refreshes the broadphase, runs the narrow phase on every ghost's pairs and diffs the touching set.
struct BulletSim {
  // Declaration order matters here: the dispatcher keeps a pointer to config, and the world keeps
  // pointers to the dispatcher, the broadphase and config. Members are destroyed in reverse, so
  // the world goes before the parts it uses.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btGhostPairCallback ghostCallback;
  std::unique_ptr<btCollisionWorld> world;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
  std::vector<std::unique_ptr<btCollisionObject>> figures;
  // Keys of the pairs touching in the last step and in this one. Both are sorted by the time Step
  // compares them.
  std::vector<uint64_t> previous, current;
  btManifoldArray manifolds;
  const Layout* layout;
  int step = 0;
  size_t enters = 0, exits = 0;

  explicit BulletSim(const Layout& l) : layout(&l) {
    // Bullet fills a ghost's own pair cache through this callback. Without it the caches stay
    // empty and no touch would be found, so it is installed before any object is added.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &config);
    // With this off, updateAabbs refreshes just the active objects, so the sleeping ghosts cost
    // nothing there.
    world->setForceUpdateAllAabbs(false);
    int index = 0;
    for (const Volume& v : l.volumes) {
      // Bullet measures capsule height between the cap centres, hence 2 * 1.2 = 2.4 without the
      // radius, while its box takes half extents as they are.
      btCollisionShape* shape = v.kind == ShapeKind::Capsule
                                    ? static_cast<btCollisionShape*>(new btCapsuleShapeX(v.half.y, 2.0f * v.half.x))
                                    : new btBoxShape(btVector3(v.half.x, v.half.y, v.half.z));
      shapes.emplace_back(shape);
      auto g = std::make_unique<btPairCachingGhostObject>();
      g->setCollisionShape(shape);
      btTransform t(btQuaternion(btVector3(0, 1, 0), glm::radians(v.yawDeg)), btVector3(v.center.x, v.center.y, v.center.z));
      // The transform has to be set before the ghost is added: adding computes its broadphase box,
      // and the sleeping state set afterwards keeps updateAabbs from computing it again.
      g->setWorldTransform(t);
      g->setCollisionFlags(g->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      // One counter runs over ghosts and then figures, giving 0 to 199 to the volumes and 200 to
      // 2199 to the figures. Step builds its pair keys from these numbers, so they must be unique.
      g->setUserIndex(index++);
      // Group and mask mirror those of the figures below, so the broadphase pairs a volume with
      // figures but never volume with volume or figure with figure.
      world->addCollisionObject(g.get(), btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::KinematicFilter);
      g->setActivationState(ISLAND_SLEEPING);  // static: no aabb refresh
      ghosts.push_back(std::move(g));
    }
    btCollisionShape* capsule = new btCapsuleShape(kFigureRadius, 2.0f * kFigureHalfHeight);
    btCollisionShape* box = new btBoxShape(btVector3(kFigureRadius, kFigureHalfHeight + kFigureRadius, kFigureRadius));
    shapes.emplace_back(capsule);
    shapes.emplace_back(box);
    for (const Figure& f : l.figures) {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(f.kind == ShapeKind::Capsule ? capsule : box);
      o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      // Bullet skips a pair when both objects are inactive, and the ghosts are asleep, so the
      // figures must stay active to be tested. It also keeps their broadphase boxes following
      // them.
      o->setActivationState(DISABLE_DEACTIVATION);
      o->setUserIndex(index++);
      glm::vec3 p = FigurePosition(f, 0);
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      world->addCollisionObject(o.get(), btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::SensorTrigger);
      figures.push_back(std::move(o));
    }
  }
  // The figures and ghosts are declared after the world and so are destroyed before it. They are
  // taken out first because the world's destructor still visits the objects it holds.
  ~BulletSim() {
    for (auto& o : figures) world->removeCollisionObject(o.get());
    for (auto& g : ghosts) world->removeCollisionObject(g.get());
  }
  BulletSim(const BulletSim&) = delete;
  BulletSim& operator=(const BulletSim&) = delete;

  void Step() {
    ++step;
    for (size_t i = 0; i < figures.size(); ++i) {
      glm::vec3 p = FigurePosition(layout->figures[i], step);
      figures[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    }
    // The boxes are refreshed after the figures have moved and before pairs are computed; the
    // ghost caches read below would otherwise reflect the previous step's positions.
    world->updateAabbs();
    world->computeOverlappingPairs();
    current.clear();
    for (auto& g : ghosts) {
      btHashedOverlappingPairCache* cache = g->getOverlappingPairCache();
      // Overlapping boxes do not prove a touch, so the narrow phase runs on the ghost's own pairs
      // and leaves its contacts in each pair's algorithm, which may be null if none was created.
      dispatcher.dispatchAllCollisionPairs(cache, world->getDispatchInfo(), &dispatcher);
      btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
      for (int p = 0; p < pairs.size(); ++p) {
        manifolds.clear();
        if (pairs[p].m_algorithm) pairs[p].m_algorithm->getAllContactManifolds(manifolds);
        bool touching = false;
        for (int m = 0; m < manifolds.size() && !touching; ++m) {
          for (int c = 0; c < manifolds[m]->getNumContacts(); ++c) {
            // Bullet also keeps contact points with a small gap, shown by a positive distance.
            // Those are left out, so a pair counts as touching from distance 0 downwards.
            if (manifolds[m]->getContactPoint(c).getDistance() <= 0.0f) {
              touching = true;
              break;
            }
          }
        }
        if (!touching) continue;
        auto* a = static_cast<btCollisionObject*>(pairs[p].m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pairs[p].m_pProxy1->m_clientObject);
        auto ia = static_cast<uint64_t>(std::min(a->getUserIndex(), b->getUserIndex()));
        auto ib = static_cast<uint64_t>(std::max(a->getUserIndex(), b->getUserIndex()));
        // The smaller index fills the upper 32 bits and the larger the lower, so a pair gets the
        // same key whichever proxy comes first. Volume 3 and figure 205 give 3 << 32 | 205.
        current.push_back(ia << 32 | ib);
      }
    }
    std::sort(current.begin(), current.end());
    size_t i = 0, j = 0;
    // Walks both sorted lists together: a key found just in previous is an exit, one found just in
    // current an enter. With previous {5, 8} and current {8, 9}, 5 exits, 8 stays and 9 enters.
    // Unsorted input would miscount.
    while (i < previous.size() || j < current.size()) {
      if (j == current.size() || (i < previous.size() && previous[i] < current[j])) {
        ++exits;
        ++i;
      } else if (i == previous.size() || current[j] < previous[i]) {
        ++enters;
        ++j;
      } else {
        ++i;
        ++j;
      }
    }
    previous.swap(current);
  }
};

// The same layout through the engine: figures are kinematic bodies with solid colliders moved by code
// every frame, volumes static triggers; one frame is one fixed step with event delivery.
struct EngineTriggerSim {
  engine::World world;
  std::vector<engine::GameObject*> figures;
  const Layout* layout;
  int step = 0;
  explicit EngineTriggerSim(const Layout& l) : layout(&l) {
    world.log().ClearSinks();
    for (const Volume& v : l.volumes) {
      engine::GameObject* g = world.CreateObject("Volume");
      g->transform().SetPosition(v.center);
      g->transform().SetEulerAngles({0, v.yawDeg, 0});
      if (v.kind == ShapeKind::Capsule) {
        auto* c = g->AddComponent<engine::CapsuleCollider>();
        c->direction = 0;
        c->radius = v.half.y;
        // Here the height includes the round ends, unlike Bullet's: 2 * (1.2 + 0.08) = 2.56.
        c->height = 2.0f * (v.half.x + v.half.y);
        c->isTrigger = true;
      } else {
        auto* c = g->AddComponent<engine::BoxCollider>();
        c->size = 2.0f * v.half;
        c->isTrigger = true;
      }
    }
    for (const Figure& f : l.figures) {
      engine::GameObject* g = world.CreateObject("StackMan");
      g->transform().SetPosition(FigurePosition(f, 0));
      if (f.kind == ShapeKind::Capsule) {
        auto* c = g->AddComponent<engine::CapsuleCollider>();
        c->radius = kFigureRadius;
        c->height = 2.0f * (kFigureHalfHeight + kFigureRadius);
      } else {
        g->AddComponent<engine::BoxCollider>()->size =
            2.0f * glm::vec3(kFigureRadius, kFigureHalfHeight + kFigureRadius, kFigureRadius);
      }
      g->AddComponent<engine::Rigidbody>()->isKinematic = true;
      figures.push_back(g);
    }
  }
  void Step() {
    ++step;
    for (size_t i = 0; i < figures.size(); ++i)
      figures[i]->transform().SetPosition(FigurePosition(layout->figures[i], step));
    world.Frame(kStep);
  }
};

// Built on first use and kept until the program ends, so the simulations can hold pointers to it
// and share the same track.
const Layout& SharedLayout() {
  static const Layout layout = MakeLayout();
  return layout;
}

template <class Sim>
void RunTriggerBench(benchmark::State& state) {
  // Building the simulation and the warm-up steps stay outside the timed loop. The enter count is
  // noted after the warm-up, so the reported average covers timed steps alone.
  Sim sim(SharedLayout());
  for (int i = 0; i < 5; ++i) sim.Step();  // warm caches and pair sets
  size_t e0 = sim.enters;
  for (auto _ : state) sim.Step();
  state.counters["enters_per_step"] =
      benchmark::Counter(static_cast<double>(sim.enters - e0) / static_cast<double>(state.iterations()));
}

void BM_TriggersOurs(benchmark::State& state) { RunTriggerBench<OursSim>(state); }
void BM_TriggersBulletGhosts(benchmark::State& state) { RunTriggerBench<BulletSim>(state); }
BENCHMARK(BM_TriggersOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggersBulletGhosts)->Unit(benchmark::kMicrosecond);

// EngineTriggerSim keeps no enters count, which RunTriggerBench reads, so the same warm-up and
// loop are written out here.
void BM_TriggersEngineFrame(benchmark::State& state) {
  EngineTriggerSim sim(SharedLayout());
  for (int i = 0; i < 5; ++i) sim.Step();
  for (auto _ : state) sim.Step();
}
BENCHMARK(BM_TriggersEngineFrame)->Unit(benchmark::kMicrosecond);

// A crowd of rigid figures pulled to its centre: the velocity of every body is set each step
// (d * |d| * 2 toward the centre) over a ground box, with the crowd centre's kinematic trigger.
constexpr int kCrowd = 2000;
constexpr float kCrowdRadius = 0.05f;
constexpr float kCrowdHeight = 0.3f;

glm::vec3 CrowdStart(int i) {
  // A loose disc, a few metres wide, so the pull packs it over the warm-up.
  float a = static_cast<float>(i) * 2.39996f;
  // Growing with the square root spreads the figures evenly over the disc: figure 0 starts at the
  // centre, figure 100 at 0.96 and figure 1999 at about 4.3.
  float r = 0.06f * std::sqrt(static_cast<float>(i)) * 1.6f;
  return {r * std::cos(a), kCrowdHeight * 0.5f, r * std::sin(a)};
}
// The speed is twice the squared distance: 8 at two units, 0.5 at half a unit. Nothing is
// normalised, so a figure exactly on the centre gets zero rather than a division by zero.
glm::vec3 Pull(glm::vec3 centre, glm::vec3 p) {
  glm::vec3 d = centre - p;
  return d * glm::length(d) * 2.0f;
}

struct EngineCrowd {
  engine::World world;
  std::vector<engine::Rigidbody*> bodies;
  engine::GameObject* centre = nullptr;
  EngineCrowd() {
    world.log().ClearSinks();
    engine::GameObject* ground = world.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    // One unit thick and centred at -0.5, so its top lies at y = 0, where the figures' undersides
    // start. The raw Bullet ground uses the half extents 20, 0.5, 20 for the same box.
    ground->AddComponent<engine::BoxCollider>()->size = {40, 1, 40};
    centre = world.CreateObject("CrowdCentre");
    auto* trigger = centre->AddComponent<engine::SphereCollider>();
    trigger->isTrigger = true;
    trigger->radius = 1.0f;
    centre->AddComponent<engine::Rigidbody>()->isKinematic = true;
    for (int i = 0; i < kCrowd; ++i) {
      engine::GameObject* g = world.CreateObject("StackMan");
      g->transform().SetPosition(CrowdStart(i));
      auto* c = g->AddComponent<engine::CapsuleCollider>();
      c->radius = kCrowdRadius;
      c->height = kCrowdHeight;
      auto* rb = g->AddComponent<engine::Rigidbody>();
      rb->constraints = engine::RigidbodyConstraints::FreezeRotation;
      bodies.push_back(rb);
    }
  }
  void Step() {
    glm::vec3 c = centre->transform().position();
    for (engine::Rigidbody* rb : bodies) rb->SetVelocity(Pull(c, rb->transform().position()));
    world.Frame(kStep);
  }
};

// The same crowd in raw Bullet: capsules with rotation locked, velocity written before each step.
struct BulletCrowd {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape groundShape{btVector3(20, 0.5f, 20)};
  // The caps are taken off the total height: 0.3 - 2 * 0.05 leaves a segment of 0.2.
  btCapsuleShape capsule{kCrowdRadius, kCrowdHeight - 2 * kCrowdRadius};
  std::unique_ptr<btRigidBody> ground;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  BulletCrowd() {
    world.setGravity(btVector3(0, -9.81f, 0));
    ground = std::make_unique<btRigidBody>(0.0f, nullptr, &groundShape);
    ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addRigidBody(ground.get());
    btVector3 inertia;
    capsule.calculateLocalInertia(1.0f, inertia);
    for (int i = 0; i < kCrowd; ++i) {
      auto b = std::make_unique<btRigidBody>(1.0f, nullptr, &capsule, inertia);
      glm::vec3 p = CrowdStart(i);
      b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      b->setAngularFactor(btVector3(0, 0, 0));
      b->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(b.get());
      bodies.push_back(std::move(b));
    }
  }
  // The world is declared before the bodies and so outlives them; they have to leave it before
  // their memory is freed.
  ~BulletCrowd() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(ground.get());
  }
  BulletCrowd(const BulletCrowd&) = delete;
  BulletCrowd& operator=(const BulletCrowd&) = delete;
  void Step() {
    for (auto& b : bodies) {
      const btVector3& o = b->getWorldTransform().getOrigin();
      glm::vec3 v = Pull(glm::vec3(0.0f), {o.x(), o.y(), o.z()});
      // This replaces whatever velocity gravity and contacts left behind, so neither builds up
      // from step to step.
      b->setLinearVelocity(btVector3(v.x, v.y, v.z));
    }
    // Zero substeps makes Bullet advance once by exactly kStep. With the default arguments it
    // would step in units of 1/60 s and carry the remainder over, so the two sides would no longer
    // simulate the same time.
    world.stepSimulation(kStep, 0);
  }
};

template <class Sim>
void RunCrowdBench(benchmark::State& state) {
  Sim sim;
  for (int i = 0; i < 100; ++i) sim.Step();  // packed crowd, contacts everywhere
  for (auto _ : state) sim.Step();
}
void BM_CrowdPullOurs(benchmark::State& state) { RunCrowdBench<EngineCrowd>(state); }
void BM_CrowdPullRawBullet(benchmark::State& state) { RunCrowdBench<BulletCrowd>(state); }
BENCHMARK(BM_CrowdPullOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdPullRawBullet)->Unit(benchmark::kMillisecond);

// A level-end fight: two packs of figures frozen in height and turn, each pulled to its side's
// gathering point ((target - p) * 5 every step, drag 10), the two points closing until they meet.
// The engine meets such bodies as discs; the baseline is the same bodies in raw Bullet.
constexpr int kFighters = 170;
constexpr float kFighterRadius = 0.12f;
constexpr float kFighterHeight = 0.8f;

// Even figures form the pack at negative z and odd ones the pack at positive z, in rows of nine
// reaching away from the middle. Figure 20 has k = 10, so column 1 and row 1: x = -0.9, z = -4.3.
// The spacing of 0.3 exceeds the 0.24 diameter, so none overlap at the start.
glm::vec3 FighterStart(int i) {
  const int side = i % 2;
  const int k = i / 2;
  return {0.3f * static_cast<float>(k % 9) - 1.2f, kFighterHeight * 0.5f,
          (side ? 4.0f : -4.0f) + (side ? 1.0f : -1.0f) * 0.3f * static_cast<float>(k / 9)};
}
// The points close by 1/35 unit a step and stop after 3.5 units, reached at step 123, which leaves
// them at z = -0.5 and 0.5. At step 35 they stand at -3 and 3.
glm::vec3 FightTarget(int i, int step) {
  const float closing = std::min(static_cast<float>(step) / 35.0f, 3.5f);
  return {0.0f, kFighterHeight * 0.5f, i % 2 ? 4.0f - closing : -4.0f + closing};
}
glm::vec3 FightPull(glm::vec3 target, glm::vec3 p) { return (target - p) * 5.0f; }

struct EngineFight {
  engine::World world;
  std::vector<engine::Rigidbody*> bodies;
  int step = 0;
  EngineFight() {
    world.log().ClearSinks();
    for (int i = 0; i < kFighters; ++i) {
      engine::GameObject* g = world.CreateObject(i % 2 ? "LevelEndEnemy" : "StackMan");
      g->transform().SetPosition(FighterStart(i));
      auto* c = g->AddComponent<engine::CapsuleCollider>();
      c->radius = kFighterRadius;
      c->height = kFighterHeight;
      auto* rb = g->AddComponent<engine::Rigidbody>();
      rb->drag = 10.0f;
      rb->useGravity = false;
      rb->constraints = engine::RigidbodyConstraints::FreezePositionY | engine::RigidbodyConstraints::FreezeRotation;
      bodies.push_back(rb);
    }
  }
  void Step() {
    for (size_t i = 0; i < bodies.size(); ++i)
      bodies[i]->SetVelocity(FightPull(FightTarget(static_cast<int>(i), step), bodies[i]->transform().position()));
    world.Frame(kStep);
    // Counted after the frame, so the first step aims at the targets of step 0. BulletFight counts
    // the same way, which keeps both fights on the same targets.
    ++step;
  }
};

// The same fight in raw Bullet: capsules moving only in the ground plane, velocity (after drag) written
// before each step, Bullet's default ten solver iterations.
struct BulletFight {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btCapsuleShape capsule{kFighterRadius, kFighterHeight - 2 * kFighterRadius};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  int step = 0;
  BulletFight() {
    world.setGravity(btVector3(0, 0, 0));
    btVector3 inertia;
    capsule.calculateLocalInertia(1.0f, inertia);
    for (int i = 0; i < kFighters; ++i) {
      auto b = std::make_unique<btRigidBody>(1.0f, nullptr, &capsule, inertia);
      const glm::vec3 p = FighterStart(i);
      b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      // Matches the frozen height of the engine's bodies: contacts cannot push a capsule up or
      // down, so the packs cannot climb over each other.
      b->setLinearFactor(btVector3(1, 0, 1));
      b->setAngularFactor(btVector3(0, 0, 0));
      b->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(b.get());
      bodies.push_back(std::move(b));
    }
  }
  ~BulletFight() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  BulletFight(const BulletFight&) = delete;
  BulletFight& operator=(const BulletFight&) = delete;
  void Step() {
    for (size_t i = 0; i < bodies.size(); ++i) {
      const btVector3& o = bodies[i]->getWorldTransform().getOrigin();
      // Drag is applied by hand here because these bodies are given no damping. The divisor is 1 +
      // 10 * 0.02 = 1.2, so a fighter 2 units from its target gets 10 / 1.2, about 8.33.
      const glm::vec3 v = FightPull(FightTarget(static_cast<int>(i), step), {o.x(), o.y(), o.z()}) /
                          (1.0f + 10.0f * kStep);
      bodies[i]->setLinearVelocity(btVector3(v.x, 0.0f, v.z));
    }
    world.stepSimulation(kStep, 0);
    ++step;
  }
};

template <class Sim>
void RunFightBench(benchmark::State& state) {
  Sim sim;
  // 150 steps go past step 123, where the targets stop moving, so the timed steps measure packs
  // pressing towards fixed points.
  for (int i = 0; i < 150; ++i) sim.Step();  // the packs have met and pressed together
  for (auto _ : state) sim.Step();
}
void BM_FightOurs(benchmark::State& state) { RunFightBench<EngineFight>(state); }
void BM_FightRawBullet(benchmark::State& state) { RunFightBench<BulletFight>(state); }
BENCHMARK(BM_FightOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FightRawBullet)->Unit(benchmark::kMicrosecond);

// Records the best time of each benchmark so the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Averages and other aggregates are skipped along with failed runs, so best holds times from
      // real runs. With repetitions, the lowest one is kept for each name.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      std::string name = r.benchmark_name();
      // The time is per iteration in the benchmark's own unit, so two benchmarks can be divided
      // only if they were registered with the same unit, as the pairs in main are.
      double t = r.GetAdjustedRealTime();
      auto it = best.find(name);
      if (it == best.end() || t < it->second) best[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio(const char* label, const std::string& ours, const std::string& base) const {
    auto a = best.find(ours);
    auto b = best.find(base);
    // A benchmark left out by a filter or failed has no entry; the ratio is then not printed. The
    // last test avoids dividing by zero.
    if (a == best.end() || b == best.end() || b->second <= 0.0) return;
    std::printf("%s: %s / %s = %.3f\n", label, ours.c_str(), base.c_str(), a->second / b->second);
  }
  std::map<std::string, double> best;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    // Same layout, same motion: both sides must see about the same contacts (Bullet's margins differ slightly).
    OursSim ours(SharedLayout());
    // Both simulations live in this block and are freed before the timed runs begin. The counts
    // are printed for comparison and do not affect the exit code.
    BulletSim bullet(SharedLayout());
    for (int i = 0; i < 200; ++i) {
      ours.Step();
      bullet.Step();
    }
    std::printf("trigger enters over 200 steps: ours %zu, bullet %zu; exits: ours %zu, bullet %zu\n", ours.enters,
                bullet.enters, ours.exits, bullet.exits);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios need the times gathered by RunSpecifiedBenchmarks, so they come after it. The
  // target is part of the printed label; nothing tests it.
  reporter.PrintRatio("trigger step ratio (target <= 0.5)", "BM_TriggersOurs", "BM_TriggersBulletGhosts");
  reporter.PrintRatio("engine frame with the trigger layout", "BM_TriggersEngineFrame", "BM_TriggersBulletGhosts");
  reporter.PrintRatio("crowd step ratio (engine frame over raw Bullet step)", "BM_CrowdPullOurs",
                      "BM_CrowdPullRawBullet");
  reporter.PrintRatio("fight step ratio (engine frame over raw Bullet step)", "BM_FightOurs", "BM_FightRawBullet");
  benchmark::Shutdown();
  return 0;
}
