// Bodies, colliders and their events in a headless world, one fixed step per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"

namespace {

using namespace engine;

// Length of the frames that Steps plays. The expected velocities and distances below are worked
// out from it, so tests that count steps, such as 50 steps making one second of fall, depend on
// its value.
constexpr float kDt = 0.02f;

// Counts the physics callbacks one object receives, by kind and other object's name.
class Contacts : public Component {
 public:
  ENGINE_COMPONENT(Contacts)
  std::vector<std::string> events;
  // Called after the event is already in the list, so a reaction that destroys or disables a side
  // can't lose the entry that set it off.
  std::function<void(Collider&)> onEnter;
  std::function<void(Collision&)> onCollisionEnter;
  Vec3 lastNormal{0.0f};
  size_t mostContacts = 0;  // on any one Stay

  void OnTriggerEnter(Collider& c) override {
    // The other object's name is read here, during the callback, because the object may be gone by
    // the time a test looks at the list.
    events.push_back("enter:" + c.gameObject().name());
    if (onEnter) onEnter(c);
  }
  void OnTriggerStay(Collider& c) override { events.push_back("stay:" + c.gameObject().name()); }
  void OnTriggerExit(Collider& c) override { events.push_back("exit:" + c.gameObject().name()); }
  void OnCollisionEnter(Collision& c) override {
    // Collision events carry the prefix c before the kind, so "center:" is a collision's enter and
    // has nothing to do with a centre. "cstay:" and "cexit:" follow the same pattern and stay
    // apart from the trigger events of the same pair.
    events.push_back("center:" + c.gameObject->name());
    // An enter without contact points leaves the normal as it was, zero at first, so a test on its
    // direction fails rather than reading an empty list.
    if (!c.contacts.empty()) lastNormal = c.contacts[0].normal;
    if (onCollisionEnter) onCollisionEnter(c);
  }
  void OnCollisionStay(Collision& c) override {
    events.push_back("cstay:" + c.gameObject->name());
    mostContacts = std::max(mostContacts, c.contacts.size());
  }
  void OnCollisionExit(Collision& c) override { events.push_back("cexit:" + c.gameObject->name()); }
  void OnTriggerEnter2D(Collider2D& c) override { events.push_back("enter2d:" + c.gameObject().name()); }
  void OnTriggerExit2D(Collider2D& c) override { events.push_back("exit2d:" + c.gameObject().name()); }

  // Compares whole strings, so "enter:A" counts neither "center:A" nor "enter2d:A". Objects that
  // share a name are counted together, which some tests use on purpose.
  size_t Count(const std::string& e) const {
    size_t n = 0;
    for (const auto& x : events) n += x == e;
    return n;
  }
};

// A world with its physics and a log the test can read. Objects from Box carry a recorder; a test
// about a side that does not listen has to build that side by hand or with DynamicBody.
struct PhysicsWorld {
  World world;
  std::shared_ptr<MemorySink> logs = std::make_shared<MemorySink>();
  PhysicsWorld() {
    // The sinks already there go first, leaving the memory sink as the one place for messages,
    // where a test can count how often a report was made.
    world.log().ClearSinks();
    world.log().AddSink(logs);
  }
  void Steps(int n) { world.RunFrames(n, kDt); }

  // A box collider with a Contacts recorder; body: 0 none, 1 kinematic, 2 dynamic without gravity.
  GameObject* Box(const std::string& name, Vec3 pos, bool trigger, int body, Vec3 size = Vec3(1.0f)) {
    GameObject* g = world.CreateObject(name);
    g->transform().SetPosition(pos);
    auto* c = g->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    if (body) {
      auto* rb = g->AddComponent<Rigidbody>();
      // Code 1 gives true here and code 2 false; code 0 never gets this far and leaves the
      // collider static. The volume is fully described before any step is played.
      rb->isKinematic = body == 1;
      rb->useGravity = false;
    }
    g->AddComponent<Contacts>();
    return g;
  }
  // Dereferences what it finds, so the object must carry a Contacts, or a class derived from it if
  // the lookup accepts one.
  static Contacts& Of(GameObject* g) { return *g->GetComponent<Contacts>(); }
};

// ---- which pairs report ----

struct PairCase {
  const char* name;
  bool aTrigger;
  int aBody;
  bool bTrigger;
  int bBody;
  bool reports;
};

class TriggerPairs : public ::testing::TestWithParam<PairCase> {};

// Unit boxes at x = 0 and 0.5 overlap, so three steps give a reporting pair one enter and two
// stays. After the move to x = 5 the first step brings the exit, and the second is there to show
// that neither the exit nor a stay comes again.
TEST_P(TriggerPairs, EnterStayExitWhenTheRuleSaysSo) {
  const PairCase& p = GetParam();
  PhysicsWorld w;
  GameObject* a = w.Box("A", {0, 0, 0}, p.aTrigger, p.aBody);
  GameObject* b = w.Box("B", {0.5f, 0, 0}, p.bTrigger, p.bBody);
  w.Steps(3);
  b->transform().SetPosition({5, 0, 0});
  w.Steps(2);
  const size_t on = p.reports ? 1u : 0u;
  // Both sides are checked with the other's name, so a pair reported to one side alone fails.
  for (auto [self, other] : {std::pair{a, "B"}, std::pair{b, "A"}}) {
    Contacts& c = PhysicsWorld::Of(self);
    EXPECT_EQ(c.Count(std::string("enter:") + other), on) << p.name;
    EXPECT_EQ(c.Count(std::string("stay:") + other), 2 * on) << p.name;
    EXPECT_EQ(c.Count(std::string("exit:") + other), on) << p.name;
  }
}

// The rows spell out the rule: a pair reports when at least one side is a trigger and at least one
// side has a body. The two static rows have no body, and the last row has a body but no trigger.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TriggerPairs,
    ::testing::Values(PairCase{"static trigger vs kinematic solid", true, 0, false, 1, true},
                      PairCase{"static trigger vs kinematic trigger", true, 0, true, 1, true},
                      PairCase{"static trigger vs dynamic solid", true, 0, false, 2, true},
                      PairCase{"kinematic trigger vs static solid", true, 1, false, 0, true},
                      PairCase{"static trigger vs static solid", true, 0, false, 0, false},
                      PairCase{"static trigger vs static trigger", true, 0, true, 0, false},
                      PairCase{"solid static vs solid kinematic", false, 0, false, 1, false}));

// A trigger's volume is placed anew after any change of its pose, also after steps in which it
// only moved (where its axes and scale were kept): a long thin gate meets a box beside it.
TEST(TriggerPlacement, AGateMeetsTheBoxBesideItWhateverOfItsPoseChanged) {
  struct Case {
    const char* what;
    std::function<void(Transform&)> change;
  };
  // The gate reaches 2 along x and 0.1 along z; the box begins at z = 1.25. Turned by 90 degrees,
  // the gate reaches z = 2. Stretched, its depth is 0.2 * 20 = 4, so again 2 to each side. Moved,
  // it stands at z = 1.5, inside the box's span. The last case needs the new axes as well as the
  // new place, since the move to z = 0.1 alone falls far short.
  const std::vector<Case> cases = {
      {"turned", [](Transform& t) { t.SetRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0))); }},
      {"stretched", [](Transform& t) { t.SetLocalScale({1.0f, 1.0f, 20.0f}); }},
      {"moved", [](Transform& t) { t.SetPosition({0.05f, 0.0f, 1.5f}); }},
      {"moved and turned",
       [](Transform& t) {
         t.SetPosition({0.05f, 0.0f, 0.1f});
         t.SetRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)));
       }},
  };
  for (const Case& c : cases) {
    PhysicsWorld w;
    GameObject* gate = w.Box("Gate", {0, 0, 0}, true, 1, {4.0f, 1.0f, 0.2f});
    w.Box("Box", {0, 0, 1.5f}, false, 0, Vec3(0.5f));
    for (int k = 0; k < 3; ++k) {  // steps that only move it
      // A different x each time, so each step really sees a changed pose and takes the path for
      // volumes that only moved before the case's own change arrives.
      gate->transform().SetPosition({0.01f * static_cast<float>(k + 1), 0.0f, 0.0f});
      w.Steps(1);
    }
    ASSERT_EQ(PhysicsWorld::Of(gate).Count("enter:Box"), 0u) << c.what;
    c.change(gate->transform());
    w.Steps(1);
    EXPECT_EQ(PhysicsWorld::Of(gate).Count("enter:Box"), 1u) << c.what;
  }
}

// A volume that only moves, step after step, has just its centre placed again: whatever its kind,
// scale and centre offset, it meets the box it runs into and leaves it at the steps its geometry
// tells (the figure spans x 2.5 to 3.5; the holder steps 0.5 along x and doubles y).
TEST(TriggerPlacement, AVolumeThatOnlyMovesEntersAndLeavesOnTime) {
  struct Case {
    const char* what;
    std::function<void(GameObject&)> add;
    std::vector<std::string> expected;  // step: event
  };
  // Touching faces count as contact, which fixes the steps. The box's right side is at 0.5k + 0.5
  // and reaches 2.5 at k = 4; its left side, 0.5k - 0.5, still touches 3.5 at k = 8 and is past it
  // at k = 9. The sphere's radius of 1 gives 0.5k + 1 = 2.5 at k = 3 and 0.5k - 1 = 3.5 at k = 9,
  // so it leaves at 10.
  const std::vector<Case> cases = {
      {"box", [](GameObject& g) { g.AddComponent<BoxCollider>()->isTrigger = true; }, {"4 enter:Figure", "9 exit:Figure"}},
      {"box off centre",  // spans x to x + 0.5
       [](GameObject& g) {
         auto* c = g.AddComponent<BoxCollider>();
         c->isTrigger = true;
         c->center = Vec3(0.25f, 0.0f, 0.0f);
         c->size = Vec3(0.5f, 1.0f, 1.0f);
       },
       {"4 enter:Figure", "8 exit:Figure"}},
      {"sphere",  // radius 0.5 by the largest scale, 2
       [](GameObject& g) { g.AddComponent<SphereCollider>()->isTrigger = true; }, {"3 enter:Figure", "10 exit:Figure"}},
      {"capsule",  // upright: radius 0.5 by the larger of the other scales, 1
       [](GameObject& g) {
         auto* c = g.AddComponent<CapsuleCollider>();
         c->isTrigger = true;
         c->height = 1.0f;
       },
       {"4 enter:Figure", "9 exit:Figure"}},
  };
  for (const Case& c : cases) {
    PhysicsWorld w;
    GameObject* holder = w.world.CreateObject("Holder");
    // Uneven on purpose: y doubles while x stays, so a box or an upright capsule keeps its reach
    // along the path and a sphere, which takes the largest scale, doubles its own.
    holder->transform().SetLocalScale(Vec3(1.0f, 2.0f, 1.0f));
    // The zone hangs under the holder and is never moved itself, so its world pose changes through
    // the parent alone.
    GameObject* zone = w.world.CreateObject("Zone", holder);
    c.add(*zone);
    zone->AddComponent<Contacts>();
    w.Box("Figure", {3, 0, 0}, false, 1);
    std::vector<std::string> seen;
    for (int k = 0; k <= 12; ++k) {
      holder->transform().SetPosition({0.5f * static_cast<float>(k), 0.0f, 0.0f});
      auto& events = PhysicsWorld::Of(zone).events;
      // Remembers where this step's events begin, so that each one is labelled with the step that
      // produced it. Stays are dropped: their number is not what these cases are about.
      const size_t before = events.size();
      w.Steps(1);
      for (size_t i = before; i < events.size(); ++i)
        if (events[i] != "stay:Figure") seen.push_back(std::to_string(k) + " " + events[i]);
    }
    EXPECT_EQ(seen, c.expected) << c.what;
  }
}

// A volume that only moved is placed again from the axes and scale it kept: its bounds hold the bits
// of the same volume placed whole where it now stands (a capsule's ends move with its centre).
TEST(TriggerPlacement, AMovedVolumeHasTheBitsOfOnePlacedThereWhole) {
  struct Case {
    const char* what;
    std::function<void(GameObject&)> add;
  };
  // Makes the function that adds a capsule lying along the given axis: 0 for x, 1 for y, 2 for z.
  // The offset centre matters, since the ends then depend on rotation, scale and position
  // together.
  const auto capsule = [](int direction) {
    return [direction](GameObject& g) {
      auto* c = g.AddComponent<CapsuleCollider>();
      c->isTrigger = true;
      c->direction = direction;
      c->center = Vec3(0.3f, -0.7f, 0.11f);
      c->radius = 0.35f;
      c->height = 2.3f;
    };
  };
  const std::vector<Case> cases = {
      {"capsule along x", capsule(0)},
      {"capsule along y", capsule(1)},
      {"capsule along z", capsule(2)},
      {"box off centre",
       [](GameObject& g) {
         auto* c = g.AddComponent<BoxCollider>();
         c->isTrigger = true;
         c->center = Vec3(0.3f, -0.7f, 0.11f);
         c->size = Vec3(0.7f, 1.3f, 2.9f);
       }},
      {"sphere off centre",
       [](GameObject& g) {
         auto* c = g.AddComponent<SphereCollider>();
         c->isTrigger = true;
         c->center = Vec3(0.3f, -0.7f, 0.11f);
       }},
  };
  // A turn about no single axis and three unequal scales, so the placed values are rounded. With
  // plain numbers, two different orders of the same sums could agree by luck and the bit
  // comparison would prove little.
  const Quat turn = glm::normalize(Quat(0.9f, 0.1f, -0.3f, 0.2f));
  const Vec3 scale(1.3f, 0.6f, 2.1f);
  // The first point is where the volume is placed whole; each later one is a move alone. They run
  // from small shifts, some along two axes, to a long jump, because rounding depends on the size
  // of the position.
  const std::vector<Vec3> path = {{0.5f, 0.25f, -3.0f}, {0.71f, 0.25f, -2.63f}, {0.93f, 0.26f, -2.2f}, {-1.7f, 0.3f, 4.1f}};
  // Compares representations rather than values: equal floats such as 0 and -0 would pass == but
  // differ here. The copy takes the whole of a Bounds into six 32-bit words, so the type must not
  // grow beyond 24 bytes without this changing too.
  const auto bits = [](const Bounds& b) {
    std::vector<uint32_t> out(6);
    std::memcpy(out.data(), &b, sizeof b);
    return out;
  };
  // Both worlds build the volume through this one function, in the same order, so a difference in
  // bits can come only from how the volume got to its place.
  const auto place = [&](PhysicsWorld& w, const Case& c, Vec3 at) {
    GameObject* g = w.world.CreateObject("Volume");
    g->transform().SetPosition(at);
    g->transform().SetRotation(turn);
    g->transform().SetLocalScale(scale);
    c.add(*g);
    return g;
  };
  for (const Case& c : cases) {
    PhysicsWorld moving;
    GameObject* g = place(moving, c, path[0]);
    moving.Steps(1);
    for (size_t k = 1; k < path.size(); ++k) {
      g->transform().SetPosition(path[k]);
      moving.Steps(1);
      // A new world for each point has no axes or scale kept from an earlier step, so its volume
      // has to be placed whole and can serve as the reference.
      PhysicsWorld fresh;
      GameObject* there = place(fresh, c, path[k]);
      fresh.Steps(1);
      EXPECT_EQ(bits(g->GetComponent<Collider>()->bounds()), bits(there->GetComponent<Collider>()->bounds()))
          << c.what << ", move " << k;
    }
  }
}

// A sphere's or capsule's own measures changed in place reach the figure at x = 3 the step after,
// each of them alone (every field of a shape counts as a change).
TEST(TriggerPlacement, RoundVolumesGrownInPlaceMeetTheFigure) {
  struct Case {
    const char* what;
    std::function<Collider*(GameObject&)> add;
    std::function<void(Collider&)> change;
  };
  // The figure begins at x = 2.5. A sphere of radius 3 reaches 3, and so does a capsule of height
  // 6 lying along x. The direction case starts with that height but upright, out of reach, so the
  // change of direction is what brings it over.
  const std::vector<Case> cases = {
      {"sphere radius", [](GameObject& g) -> Collider* { return g.AddComponent<SphereCollider>(); },
       [](Collider& c) { static_cast<SphereCollider&>(c).radius = 3.0f; }},
      {"capsule height",
       [](GameObject& g) -> Collider* {
         auto* c = g.AddComponent<CapsuleCollider>();
         c->direction = 0;
         return c;
       },
       [](Collider& c) { static_cast<CapsuleCollider&>(c).height = 6.0f; }},
      {"capsule direction",
       [](GameObject& g) -> Collider* {
         auto* c = g.AddComponent<CapsuleCollider>();
         c->height = 6.0f;
         return c;
       },
       [](Collider& c) { static_cast<CapsuleCollider&>(c).direction = 0; }},
  };
  for (const Case& c : cases) {
    PhysicsWorld w;
    GameObject* zone = w.world.CreateObject("Zone");
    Collider* volume = c.add(*zone);
    volume->isTrigger = true;
    zone->AddComponent<Contacts>();
    w.Box("Figure", {3, 0, 0}, false, 1);
    // Two quiet steps let the volume be placed and then kept; a change made before the first step
    // would be read in any case and test nothing.
    w.Steps(2);
    ASSERT_TRUE(PhysicsWorld::Of(zone).events.empty()) << c.what;
    c.change(*volume);
    w.Steps(1);
    EXPECT_EQ(PhysicsWorld::Of(zone).events, (std::vector<std::string>{"enter:Figure"})) << c.what;
  }
}

// A, B and Other have bodies, so without the groups they would report in all combinations. Sharing
// group 7 silences A with B, while Other in group 8 and the zone, left in the default group, still
// meet both.
TEST(TriggerPairGroups, MembersSkipEachOtherButStillMeetOutsiders) {
  PhysicsWorld w;
  GameObject* a = w.Box("A", {0, 0, 0}, true, 2);
  GameObject* b = w.Box("B", {0.3f, 0, 0}, true, 2);
  GameObject* zone = w.Box("Zone", {0.1f, 0, 0}, true, 0);
  GameObject* other = w.Box("Other", {0.2f, 0, 0}, true, 1);
  a->GetComponent<Collider>()->pairGroup = 7;
  b->GetComponent<Collider>()->pairGroup = 7;
  other->GetComponent<Collider>()->pairGroup = 8;
  w.Steps(2);
  EXPECT_EQ(PhysicsWorld::Of(a).Count("enter:B"), 0u);
  EXPECT_EQ(PhysicsWorld::Of(b).Count("enter:A"), 0u);
  for (GameObject* g : {a, b}) {
    EXPECT_EQ(PhysicsWorld::Of(g).Count("enter:Zone"), 1u) << g->name();
    EXPECT_EQ(PhysicsWorld::Of(g).Count("enter:Other"), 1u) << g->name();
  }
  EXPECT_EQ(PhysicsWorld::Of(zone).Count("enter:A"), 1u);
  // Joining the group while touching ends the pair with one exit on each side.
  other->GetComponent<Collider>()->pairGroup = 7;
  w.Steps(2);
  EXPECT_EQ(PhysicsWorld::Of(a).Count("exit:Other"), 1u);
  EXPECT_EQ(PhysicsWorld::Of(other).Count("exit:A"), 1u);
  // One stay, from the second step. Joining the group before the third step must end the pair
  // there, with no further stay.
  EXPECT_EQ(PhysicsWorld::Of(other).Count("stay:A"), 1u);
  // The zone's pair with A lives through the whole test: an enter in the first step and a stay in
  // each of the other three.
  EXPECT_EQ(PhysicsWorld::Of(zone).Count("stay:A"), 3u);
}

// Five steps make one enter and four stays. The counts are exact so that a figure heard both
// through its collider's object and through its body's object is not told twice on either.
TEST(TriggerEvents, EachCallbackOncePerPairAndStepAlsoOnTheBodyObject) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  // The body sits on a parent; its collider on a child. Both objects hear the pair once per step.
  GameObject* figure = w.world.CreateObject("Figure");
  figure->transform().SetPosition({0.4f, 0, 0});
  auto* rb = figure->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  figure->AddComponent<Contacts>();
  GameObject* part = w.world.CreateObject("Part", figure);
  part->AddComponent<SphereCollider>()->radius = 0.2f;
  part->AddComponent<Contacts>();
  w.Steps(5);
  for (GameObject* g : {figure, part}) {
    EXPECT_EQ(PhysicsWorld::Of(g).Count("enter:Zone"), 1u) << g->name();
    EXPECT_EQ(PhysicsWorld::Of(g).Count("stay:Zone"), 4u) << g->name();
  }
  // The static side is told of the collider's own object, Part, not of the object that carries the
  // body, and hears the pair once although two objects on the other side do.
  EXPECT_EQ(PhysicsWorld::Of(zone).Count("enter:Part"), 1u);
  EXPECT_EQ(PhysicsWorld::Of(zone).Count("stay:Part"), 4u);
}

// ---- exits when a side goes away ----

struct GoneCase {
  const char* name;
  // Run between steps, once the pair has entered. It may disable, destroy or change the zone; the
  // figure has to survive it, since its recorder is what the test reads.
  std::function<void(World&, GameObject* zone)> action;
};

class ExitWhenGone : public ::testing::TestWithParam<GoneCase> {};

// The figure outlives the zone's volume and must be told it is gone. Three steps are played after
// the action so that a second exit, a late stay or a new enter would have time to show up. The
// exit's text includes the zone's name, so the exit must go out while a destroyed object can still
// be asked for it.
TEST_P(ExitWhenGone, TheOtherSideHearsOneExit) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0.3f, 0, 0}, false, 1);
  w.Steps(1);
  ASSERT_EQ(PhysicsWorld::Of(figure).Count("enter:Zone"), 1u);
  GetParam().action(w.world, zone);
  w.Steps(3);
  Contacts& c = PhysicsWorld::Of(figure);
  EXPECT_EQ(c.Count("exit:Zone"), 1u) << GetParam().name;
  EXPECT_EQ(c.Count("enter:Zone"), 1u) << GetParam().name;
  EXPECT_EQ(c.events.back(), "exit:Zone") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExitWhenGone,
    ::testing::Values(
        GoneCase{"collider disabled", [](World&, GameObject* z) { z->GetComponent<BoxCollider>()->SetEnabled(false); }},
        GoneCase{"object deactivated", [](World&, GameObject* z) { z->SetActive(false); }},
        GoneCase{"object destroyed", [](World& wd, GameObject* z) { wd.Destroy(z); }},
        GoneCase{"collider destroyed", [](World& wd, GameObject* z) { wd.Destroy(z->GetComponent<BoxCollider>()); }},
        GoneCase{"turned solid static (no longer a reporting pair)",
                 [](World&, GameObject* z) { z->GetComponent<BoxCollider>()->isTrigger = false; }}));

// Disabling ends the pair rather than suspending it: the list goes from exit to a new enter, with
// no stay in between. The second step with the collider off also shows that the exit is not
// repeated.
TEST(ExitWhenGone, ReEnabledColliderEntersAgain) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0.3f, 0, 0}, false, 1);
  w.Steps(1);
  zone->GetComponent<BoxCollider>()->SetEnabled(false);
  w.Steps(2);
  zone->GetComponent<BoxCollider>()->SetEnabled(true);
  w.Steps(1);
  EXPECT_EQ(PhysicsWorld::Of(figure).events, (std::vector<std::string>{"enter:Zone", "exit:Zone", "enter:Zone"}));
}

// ---- changing the scene inside a callback ----

TEST(CallbackChanges, DestroyingTheOtherInsideEnter) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0.3f, 0, 0}, false, 1);
  // The handle turns false once the object is gone, so it can be asked after the destruction, when
  // the plain pointer may no longer be used.
  Handle<GameObject> zoneHandle = Handle<GameObject>::From(zone);
  // Destroys the object whose collider is being reported, in the middle of the delivery. The enter
  // stands, no stay may follow in the steps after it, and the exit still comes once.
  PhysicsWorld::Of(figure).onEnter = [&](Collider& other) { w.world.Destroy(&other.gameObject()); };
  w.Steps(4);
  EXPECT_FALSE(zoneHandle);
  Contacts& c = PhysicsWorld::Of(figure);
  EXPECT_EQ(c.Count("enter:Zone"), 1u);
  EXPECT_EQ(c.Count("stay:Zone"), 0u);
  EXPECT_EQ(c.Count("exit:Zone"), 1u);
}

// The copy is made during step one, enters in step two and stays in step three. Its count of one
// enter also requires that the copy does not bring along the entry the figure had already recorded
// when it was copied.
TEST(CallbackChanges, InstantiatingInsideEnterAddsAPairNextStep) {
  PhysicsWorld w;
  w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0.3f, 0, 0}, false, 1);
  GameObject* copy = nullptr;
  PhysicsWorld::Of(figure).onEnter = [&](Collider&) {
    // One copy only: without the check, each further enter that reaches this function would create
    // another.
    if (!copy) {
      copy = w.world.Instantiate(*figure, Vec3(-0.3f, 0, 0), Quat(1, 0, 0, 0));
      copy->SetName("Copy");
    }
  };
  w.Steps(3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(PhysicsWorld::Of(copy).Count("enter:Zone"), 1u);
  EXPECT_EQ(PhysicsWorld::Of(copy).Count("stay:Zone"), 1u);
}

// Both sides still hear the enter of the pair being delivered, whichever of them is told first.
// The disabled collider takes effect at the next step, as an exit on both sides with no stay
// before it.
TEST(CallbackChanges, DisablingSelfInsideEnterExitsNextStep) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0.3f, 0, 0}, false, 1);
  PhysicsWorld::Of(figure).onEnter = [&](Collider&) { figure->GetComponent<BoxCollider>()->SetEnabled(false); };
  w.Steps(3);
  EXPECT_EQ(PhysicsWorld::Of(zone).events, (std::vector<std::string>{"enter:Figure", "exit:Figure"}));
  EXPECT_EQ(PhysicsWorld::Of(figure).events, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
}

// The exit of a destroyed volume reaches the figures while the world is tearing the volume down; their
// reactions may destroy and create objects (many colliders at once, so the physics tables grow).
class ExitReaction : public Component {
 public:
  ENGINE_COMPONENT(ExitReaction)
  Handle<GameObject> victim;
  // Also the mark that the reaction has run. The volume destroyed here causes another exit for the
  // same figure, and without the check at the top of the callback that one would destroy and
  // create again.
  GameObject* spawned = nullptr;
  void OnTriggerExit(Collider&) override {
    if (spawned) return;
    World& w = world();
    w.Destroy(victim.Get());
    // The first of the 64 triggers lands beside the figures and is the one they must enter next.
    // The others stand from z = 103 to 289, out of reach of everything, and serve to fill the
    // physics tables while exits are still being handed out.
    for (int i = 0; i < 64; ++i) {
      GameObject* g = w.CreateObject(i == 0 ? "Spawned" : "Far");
      g->transform().SetPosition(i == 0 ? Vec3(0.2f, 0, 0) : Vec3(0, 0, 100.0f + static_cast<float>(i) * 3.0f));
      g->AddComponent<BoxCollider>()->isTrigger = true;
      if (i == 0) spawned = g;
    }
  }
};

// Destroys its target from Update, after the frame's physics step: the exits then go out while the
// world removes the target at the end of that frame.
class DestroyInUpdate : public Component {
 public:
  ENGINE_COMPONENT(DestroyInUpdate)
  Handle<GameObject> target;
  void Update() override {
    // The handle is empty once the target has gone, so the frames after that do nothing.
    if (target) world().Destroy(target.Get());
  }
};

// Both figures first enter Zone and Other. In the next frame Zone is destroyed and its exits set
// off the reactions: the first figure's destroys Other, and both create objects. The remaining
// frames deliver the exits from Other and the enters of what was created. Each figure must hear
// every one of these exactly as often as it happened, although the tables changed during delivery.
TEST(CallbackChanges, ExitOfADestroyedVolumeMayChangeTheScene) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* other = w.Box("Other", {0, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0.3f, 0, 0}, false, 1);
  GameObject* second = w.Box("Second", {-0.3f, 0, 0}, false, 1);
  auto* reaction = figure->AddComponent<ExitReaction>();
  reaction->victim = Handle<GameObject>::From(other);
  auto* reaction2 = second->AddComponent<ExitReaction>();
  w.Steps(1);
  // Created after the first step, so that both pairs have already entered when the target goes; an
  // exit needs an enter before it.
  w.world.CreateObject("Killer")->AddComponent<DestroyInUpdate>()->target = Handle<GameObject>::From(zone);
  w.Steps(3);
  EXPECT_FALSE(reaction->victim);
  ASSERT_NE(reaction->spawned, nullptr);
  ASSERT_NE(reaction2->spawned, nullptr);
  for (GameObject* g : {figure, second}) {
    EXPECT_EQ(PhysicsWorld::Of(g).Count("exit:Zone"), 1u) << g->name();
    EXPECT_EQ(PhysicsWorld::Of(g).Count("exit:Other"), 1u) << g->name();
    // Two, because both reactions create an object named Spawned at x = 0.2, and each figure
    // overlaps both of them.
    EXPECT_EQ(PhysicsWorld::Of(g).Count("enter:Spawned"), 2u) << g->name();
  }
}

// Two figures reach the gate in the same step, so two enters are waiting. The first switches the
// gate off, and the second must then not be delivered to either side. The sums leave open which
// figure comes first, as the order of pairs is not part of the rule.
TEST(CallbackChanges, VolumeSwitchedOffByTheFirstArrivalActsOnce) {
  PhysicsWorld w;
  GameObject* gate = w.Box("Gate", {0, 0, 0}, true, 0);
  GameObject* first = w.Box("First", {0.3f, 0, 0}, false, 1);
  GameObject* second = w.Box("Second", {-0.3f, 0, 0}, false, 1);
  PhysicsWorld::Of(gate).onEnter = [&](Collider&) { gate->GetComponent<BoxCollider>()->SetEnabled(false); };
  w.Steps(3);
  EXPECT_EQ(PhysicsWorld::Of(gate).Count("enter:First") + PhysicsWorld::Of(gate).Count("enter:Second"), 1u);
  EXPECT_EQ(PhysicsWorld::Of(first).Count("enter:Gate") + PhysicsWorld::Of(second).Count("enter:Gate"), 1u);
}

// ---- bodies ----

GameObject* DynamicBody(PhysicsWorld& w, Vec3 pos, bool gravity) {
  GameObject* g = w.world.CreateObject("Body");
  g->transform().SetPosition(pos);
  // The radius of 0.1 enters the expected places further on: a ball at rest on ground at height
  // zero has its centre at 0.1. The object gets no recorder, so a test that wants its events adds
  // one.
  g->AddComponent<SphereCollider>()->radius = 0.1f;
  auto* rb = g->AddComponent<Rigidbody>();
  rb->useGravity = gravity;
  return g;
}

// Semi-implicit means that the velocity is updated first and the position then moves by the new
// velocity. After one step the body has already fallen 9.81 * 0.02 * 0.02, about 0.0039; with the
// old velocity it would not have moved. 49 more steps complete one second, hence a speed of 9.81.
TEST(Bodies, GravityIntegratesSemiImplicitly) {
  PhysicsWorld w;
  GameObject* g = DynamicBody(w, {0, 10, 0}, true);
  w.Steps(1);
  Rigidbody* rb = g->GetComponent<Rigidbody>();
  EXPECT_NEAR(rb->velocity().y, -9.81f * kDt, 1e-5f);
  EXPECT_NEAR(g->transform().position().y, 10.0f - 9.81f * kDt * kDt, 1e-5f);
  w.Steps(49);
  EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3f);
  // Switching gravity off stops the acceleration and leaves the speed gathered so far, which the
  // next steps must keep.
  rb->useGravity = false;
  Vec3 v = rb->velocity();
  w.Steps(3);
  EXPECT_NEAR(rb->velocity().y, v.y, 1e-4f);
}

// With drag 5 the divisor is 1 + 5 * 0.02 = 1.1, so 10 becomes 9.09 and then 8.26. Multiplying by
// 1 - 0.1 would give 9 after the first step, well outside the tolerance. Dividing also can't
// reverse the motion, however large the drag.
TEST(Bodies, DragDividesVelocityEachStep) {
  PhysicsWorld w;
  GameObject* g = DynamicBody(w, {0, 0, 0}, false);
  Rigidbody* rb = g->GetComponent<Rigidbody>();
  rb->drag = 5.0f;
  rb->SetVelocity({10, 0, 0});
  w.Steps(1);
  EXPECT_NEAR(rb->velocity().x, 10.0f / (1.0f + 5.0f * kDt), 1e-4f);
  w.Steps(1);
  EXPECT_NEAR(rb->velocity().x, 10.0f / ((1.0f + 5.0f * kDt) * (1.0f + 5.0f * kDt)), 1e-4f);
}

struct ForceCase {
  ForceMode mode;
  float expectedDv;  // force 4 along x on mass 2, one 0.02 s step
};
class AddForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(AddForceModes, VelocityChangeAfterOneStep) {
  PhysicsWorld w;
  GameObject* g = DynamicBody(w, {0, 0, 0}, false);
  Rigidbody* rb = g->GetComponent<Rigidbody>();
  rb->mass = 2.0f;
  // One step before the force lets the body join the simulation with its new mass, so the push is
  // measured on a body already in place.
  w.Steps(1);
  rb->AddForce({4, 0, 0}, GetParam().mode);
  w.Steps(1);
  EXPECT_NEAR(rb->velocity().x, GetParam().expectedDv, 1e-5f);
  w.Steps(1);  // forces last one step only
  EXPECT_NEAR(rb->velocity().x, GetParam().expectedDv, 1e-5f);
}

// Force and Impulse are divided by the mass of 2, Acceleration and VelocityChange are not; the
// first two rows act over the step's time, the last two at once. The gains in speed are 0.04,
// 0.08, 2 and 4, all different, so a mix-up of two modes can't pass.
INSTANTIATE_TEST_SUITE_P(Modes, AddForceModes,
                         ::testing::Values(ForceCase{ForceMode::Force, 4.0f / 2.0f * kDt},
                                           ForceCase{ForceMode::Acceleration, 4.0f * kDt},
                                           ForceCase{ForceMode::Impulse, 4.0f / 2.0f},
                                           ForceCase{ForceMode::VelocityChange, 4.0f}));

TEST(Bodies, FrozenAxesHoldUnderVelocityAndGravity) {
  PhysicsWorld w;
  GameObject* g = DynamicBody(w, {1, 2, 3}, true);
  Rigidbody* rb = g->GetComponent<Rigidbody>();
  rb->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation |
                    RigidbodyConstraints::FreezePositionX;
  Quat start = g->transform().rotation();
  for (int i = 0; i < 10; ++i) {
    // Set anew before every step and along all axes, so the frozen ones have to hold against a
    // velocity given from outside as well as against gravity. The free axis moves 5 * 0.02 = 0.1 a
    // step, one unit over the ten.
    rb->SetVelocity({5, 5, 5});
    rb->SetAngularVelocity({3, 2, 1});
    w.Steps(1);
  }
  EXPECT_FLOAT_EQ(g->transform().position().x, 1.0f);
  EXPECT_FLOAT_EQ(g->transform().position().y, 2.0f);
  EXPECT_NEAR(g->transform().position().z, 3.0f + 10 * 5.0f * kDt, 1e-4f);
  // Exact equality: a frozen rotation must not be worked out and written back with rounding, or
  // ten steps would already leave a trace.
  EXPECT_EQ(g->transform().rotation(), start);
  EXPECT_EQ(rb->velocity().y, 0.0f);
}

// A frozen body skips Bullet's gyroscopic term; released, it spins as one never frozen does (an
// uneven box's spin axis wanders under that term).
TEST(Bodies, ReleasedFromFrozenRotationSpinsLikeOneNeverFrozen) {
  PhysicsWorld w;
  // Three unequal sides give three unequal moments of inertia, without which the gyroscopic term
  // would have nothing to act on and the two bodies would agree anyway.
  auto unevenBox = [&](float x) {
    GameObject* g = w.world.CreateObject("Box");
    g->transform().SetPosition({x, 0, 0});
    g->AddComponent<BoxCollider>()->size = Vec3(1.0f, 0.2f, 3.0f);
    auto* rb = g->AddComponent<Rigidbody>();
    rb->useGravity = false;
    return rb;
  };
  Rigidbody* released = unevenBox(0.0f);
  // 20 units away, so that the two boxes spin without ever touching; the distance has no part in
  // the comparison, which looks at rotation alone.
  Rigidbody* free = unevenBox(20.0f);
  released->constraints = RigidbodyConstraints::FreezeRotation;
  // The frozen state has to be taken up by the simulation before it is lifted, otherwise the
  // release would test nothing.
  w.Steps(3);
  released->constraints = RigidbodyConstraints::None;
  for (Rigidbody* rb : {released, free}) rb->SetAngularVelocity({1.0f, 2.0f, 0.5f});
  w.Steps(30);
  EXPECT_EQ(released->angularVelocity(), free->angularVelocity());
  EXPECT_EQ(released->transform().rotation(), free->transform().rotation());
}

// The pose flows in opposite directions. For a kinematic body the transform is the source, so a
// jump to x = 10.2 is seen as a contact at the next step. For a dynamic body the simulation writes
// the transform, but a move of the parent between steps has to be carried into the simulation too.
TEST(Bodies, KinematicFollowsTheTransformAndDynamicFollowsItsParent) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {10, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0, 0, 0}, false, 1);
  w.Steps(1);
  figure->transform().SetPosition({10.2f, 0, 0});
  w.Steps(1);
  EXPECT_EQ(PhysicsWorld::Of(zone).Count("enter:Figure"), 1u);
  EXPECT_FLOAT_EQ(figure->transform().position().x, 10.2f);  // kinematic: nothing moves it back

  GameObject* parent = w.world.CreateObject("Carrier");
  GameObject* body = DynamicBody(w, {0, 0, 0}, false);
  body->transform().SetParent(&parent->transform());
  body->GetComponent<Rigidbody>()->SetVelocity({0, 0, 1});
  w.Steps(1);
  parent->transform().SetPosition({0, 5, 0});
  w.Steps(1);
  EXPECT_NEAR(body->transform().position().y, 5.0f, 1e-5f);
  // Two steps at speed 1. The parent's move must add to the body's own progress and neither reset
  // its position nor take its velocity.
  EXPECT_NEAR(body->transform().position().z, 2.0f * kDt, 1e-5f);
}

// Also when the platform moved outside the simulation (a trigger only) and joins it just before.
TEST(Bodies, KinematicMovedWhileNothingWasDynamicDoesNotFlingANewBody) {
  // In the first round the platform is solid from the start, with no dynamic body in the world; in
  // the second it is a trigger while it moves and turns solid just before the ball arrives.
  for (const bool joinsLate : {false, true}) {
    PhysicsWorld w;
    GameObject* platform = w.Box("Platform", {0, 0, 0}, joinsLate, 1, {2, 0.2f, 2});
    for (int i = 1; i <= 10; ++i) {
      // Jumps of 10 units a step. Read as a speed, that is 10 / 0.02 = 500, which a contact would
      // pass on to the ball if the last move were still remembered as motion when the ball
      // appears.
      platform->transform().SetPosition({10.0f * static_cast<float>(i), 0, 0});
      w.Steps(1);
    }
    if (joinsLate) platform->GetComponent<BoxCollider>()->isTrigger = false;
    GameObject* ball = DynamicBody(w, {101.09f, 0, 0}, false);  // touching the side it moved towards
    w.Steps(3);
    EXPECT_LT(glm::length(ball->GetComponent<Rigidbody>()->velocity()), 1.0f) << joinsLate;
    // The platform ends at x = 100 and reaches 101, so the ball's centre belongs at 101.1. It
    // started at 101.09, overlapping by 0.01, and may only be eased out by that much.
    EXPECT_NEAR(ball->transform().position().x, 101.1f, 0.05f) << joinsLate;
  }
}

TEST(Bodies, DestroyingTheBodyLeavesAStaticColliderThatNoLongerTriggers) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* figure = w.Box("Figure", {0.3f, 0, 0}, false, 2);
  w.Steps(1);
  w.world.Destroy(figure->GetComponent<Rigidbody>());
  w.Steps(2);
  // The destruction is asked for between steps and the pair is still there in the step that
  // follows, hence one stay. After that the figure's collider is static against a static trigger,
  // a pair that does not report, so it ends with an exit.
  EXPECT_EQ(PhysicsWorld::Of(figure).events, (std::vector<std::string>{"enter:Zone", "stay:Zone", "exit:Zone"}));
  // A body added at run time makes the pair report again.
  figure->AddComponent<Rigidbody>()->isKinematic = true;
  w.Steps(1);
  // The collider was there all along; gaining a body turns the pair back into a reporting one,
  // which counts as a new enter and not as a stay.
  EXPECT_EQ(PhysicsWorld::Of(zone).Count("enter:Figure"), 2u);
}

TEST(Bodies, CrowdPullThroughVelocityEveryStep) {
  PhysicsWorld w;
  std::vector<GameObject*> figures;
  for (int i = 0; i < 20; ++i) {
    GameObject* g = w.world.CreateObject("F");
    g->transform().SetPosition({static_cast<float>(i % 5) - 2.0f, 0, static_cast<float>(i / 5) * 1.5f + 3.0f});
    g->AddComponent<CapsuleCollider>()->radius = 0.05f;
    g->GetComponent<CapsuleCollider>()->height = 0.3f;
    auto* rb = g->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
    figures.push_back(g);
  }
  for (int s = 0; s < 200; ++s) {
    for (GameObject* g : figures) {
      Vec3 d = Vec3(0.0f) - g->transform().position();
      // The pull grows with the square of the distance: 5 units out the speed is 5 * 5 * 2 = 50,
      // one unit a step, and close to the centre it fades, so the cluster can come to rest.
      g->GetComponent<Rigidbody>()->SetVelocity(d * glm::length(d) * 2.0f);
    }
    w.Steps(1);
  }
  // Pulled in to a packed cluster, kept apart by contacts, never through each other.
  for (size_t i = 0; i < figures.size(); ++i) {
    // Capsules of radius 0.05 touch at 0.1 between centres. The bound of 0.06 in the loop below
    // leaves room for the squeeze of a crowd pressed from all sides, but not for two figures
    // standing in the same spot.
    EXPECT_LT(glm::length(figures[i]->transform().position()), 1.0f);
    for (size_t j = i + 1; j < figures.size(); ++j)
      EXPECT_GT(glm::distance(figures[i]->transform().position(), figures[j]->transform().position()), 0.06f);
  }
}

// The ground's top is at height zero, and the ball's lowest point has 0.4 to fall, which takes
// about 0.29 s or 15 steps. That leaves some 45 of the 60 steps for stays, far more than the 10
// asked for, so a small bounce does not matter.
TEST(Collisions, FallingBodyReportsEnterOnBothSidesWithUpwardNormal) {
  PhysicsWorld w;
  GameObject* ground = w.Box("Ground", {0, -0.5f, 0}, false, 0, {10, 1, 10});
  GameObject* ball = DynamicBody(w, {0, 0.5f, 0}, true);
  ball->SetName("Ball");
  ball->AddComponent<Contacts>();
  w.Steps(60);
  Contacts& b = PhysicsWorld::Of(ball);
  EXPECT_EQ(b.Count("center:Ground"), 1u);
  EXPECT_GT(b.Count("cstay:Ground"), 10u);
  EXPECT_EQ(PhysicsWorld::Of(ground).Count("center:Ball"), 1u);
  // The normal a listener gets points from the other object towards itself, so for the ball lying
  // on the ground it is up.
  EXPECT_GT(b.lastNormal.y, 0.9f);
  EXPECT_NEAR(ball->transform().position().y, 0.1f, 0.02f);  // resting on the ground
  // Lifting the ball by its transform, not by a force, must also end the contact: the next steps
  // find the two apart and send the one exit.
  ball->transform().SetPosition({0, 5, 0});
  w.Steps(2);
  EXPECT_EQ(b.Count("cexit:Ground"), 1u);
}

TEST(Collisions, KinematicRingPiecesBreakApartWhenReleased) {
  PhysicsWorld w;
  GameObject* ring = w.world.CreateObject("Ring");
  std::vector<Rigidbody*> pieces;
  for (int i = 0; i < 4; ++i) {
    GameObject* p = w.world.CreateObject("Piece", ring);
    // Pieces 0.2 wide stand 0.3 apart, so there are gaps between them and the speed measured later
    // comes from the force alone, not from pieces pushing each other.
    p->transform().SetLocalPosition({static_cast<float>(i) * 0.3f, 0, 0});
    p->AddComponent<BoxCollider>()->size = Vec3(0.2f);
    auto* rb = p->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    pieces.push_back(rb);
  }
  w.Steps(2);
  Vec3 held = pieces[1]->transform().position();
  EXPECT_EQ(held, pieces[1]->transform().position());
  for (Rigidbody* rb : pieces) {
    rb->isKinematic = false;
    // Given in the same moment as the release, before any step has seen the piece as dynamic. The
    // force must not be lost to the former kinematic state: the expected speed is 300 * 0.02 = 6.
    rb->AddForce({0, 0, 300});
  }
  w.Steps(1);
  EXPECT_NEAR(pieces[1]->velocity().z, 300.0f * kDt, 1e-3f);
  EXPECT_GT(pieces[1]->transform().position().z, held.z);
}

// ---- bodies moving in the plane ----
// Dynamic bodies frozen in height and turn whose one volume is a sphere or an upright capsule meet each
// other as discs seen from above (the fight's figures); with anything else Bullet resolves them.

struct Walker {
  enum Kind { Capsule, Sphere, LyingCapsule } kind = Capsule;
  bool frozen = true;  // height and turn
  float y = 0.0f;
  float mass = 1.0f;
};

// All kinds have radius 0.25, so any two meet along x at 0.5 between centres. A capsule's height
// of 1 includes its caps, so an upright one covers y - 0.5 to y + 0.5. Each body carries a
// recorder, and gravity is off so that unfrozen ones keep their height too.
GameObject* WalkerBody(PhysicsWorld& w, const std::string& name, Vec3 pos, const Walker& k) {
  GameObject* g = w.world.CreateObject(name);
  g->transform().SetPosition(pos + Vec3(0.0f, k.y, 0.0f));
  if (k.kind == Walker::Sphere) {
    g->AddComponent<SphereCollider>()->radius = 0.25f;
  } else {
    auto* c = g->AddComponent<CapsuleCollider>();
    c->radius = 0.25f;
    c->height = 1.0f;
    // Axis 2 lays the capsule along z, across the line the bodies walk on, so its reach along x
    // stays the radius.
    c->direction = k.kind == Walker::LyingCapsule ? 2 : 1;
  }
  auto* rb = g->AddComponent<Rigidbody>();
  rb->useGravity = false;
  rb->mass = k.mass;
  if (k.frozen) rb->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
  g->AddComponent<Contacts>();
  return g;
}

struct MeetCase {
  const char* name;
  Walker a, b;
  bool meet;
};
class PlanarMeeting : public ::testing::TestWithParam<MeetCase> {};

// Two bodies run into each other along x and are held apart at touching distance (or pass, when
// their heights do not overlap), hearing the contact; frozen ones keep their height.
TEST_P(PlanarMeeting, BodiesRunIntoEachOtherAndStopTouching) {
  const MeetCase& p = GetParam();
  PhysicsWorld w;
  GameObject* a = WalkerBody(w, "A", {-1, 0, 0}, p.a);
  GameObject* b = WalkerBody(w, "B", {1, 0, 0}, p.b);
  Rigidbody* ra = a->GetComponent<Rigidbody>();
  Rigidbody* rb = b->GetComponent<Rigidbody>();
  for (int i = 0; i < 60; ++i) {
    // Renewed each step, so the bodies keep pressing together after they meet. Left alone, each
    // would go 2 * 1.2 = 2.4 units in the 60 steps, from a gap of 2 to -2.8; the passing case asks
    // for less than -1.
    ra->SetVelocity({2, 0, 0});
    rb->SetVelocity({-2, 0, 0});
    w.Steps(1);
  }
  const float gap = b->transform().position().x - a->transform().position().x;
  if (p.meet) {
    EXPECT_NEAR(gap, 0.5f, 0.03f) << p.name;
    EXPECT_EQ(PhysicsWorld::Of(a).Count("center:B"), 1u) << p.name;
    EXPECT_EQ(PhysicsWorld::Of(b).Count("center:A"), 1u) << p.name;
    EXPECT_NEAR(PhysicsWorld::Of(a).lastNormal.x, -1.0f, 1e-3f) << p.name;  // from B towards A
  } else {
    EXPECT_LT(gap, -1.0f) << p.name;
    EXPECT_EQ(PhysicsWorld::Of(a).Count("center:B"), 0u) << p.name;
  }
  for (auto [g, k] : {std::pair{a, p.a}, std::pair{b, p.b}})
    if (k.frozen) {
      // Exact on purpose: the contact between frozen bodies may push in the plane along the line
      // between them and nowhere else, so neither height nor z can pick up even a rounding error
      // here.
      EXPECT_EQ(g->transform().position().y, k.y) << p.name;
      EXPECT_EQ(g->transform().position().z, 0.0f) << p.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PlanarMeeting,
    ::testing::Values(MeetCase{"two standing capsules", {}, {}, true},
                      MeetCase{"capsule and sphere", {}, {Walker::Sphere}, true},
                      MeetCase{"capsule and a lying one (Bullet's pair)", {}, {Walker::LyingCapsule}, true},
                      MeetCase{"frozen and free (Bullet's pair)", {}, {Walker::Capsule, false}, true},
                      MeetCase{"a capsule above the other's head", {}, {Walker::Capsule, true, 1.6f}, false},
                      MeetCase{"a capsule standing a little higher", {}, {Walker::Capsule, true, 0.4f}, true}));

TEST(PlanarBodies, TheLighterBodyGivesWay) {
  PhysicsWorld w;
  GameObject* heavy = WalkerBody(w, "Heavy", {0, 0, 0}, {Walker::Capsule, true, 0.0f, 9.0f});
  GameObject* light = WalkerBody(w, "Light", {0.4f, 0, 0}, {});  // overlapping by 0.1
  w.Steps(1);
  const float heavyMoved = -heavy->transform().position().x;
  const float lightMoved = light->transform().position().x - 0.4f;
  // Touching distance is 0.5 and the centres start 0.4 apart, so 0.1 has to be made up in this one
  // step. It is shared in inverse proportion to the masses, 9 to 1: the heavy body gives way by
  // 0.01 and the light one by 0.09.
  EXPECT_NEAR(heavyMoved + lightMoved, 0.1f, 1e-4f);
  EXPECT_NEAR(lightMoved, 9.0f * heavyMoved, 1e-4f);
}

// Bullet still stops such a body at a wall, also one that became a plane body only after it joined.
TEST(PlanarBodies, AWallStopsThemWhenEverTheyWereFrozen) {
  for (const bool frozenLate : {false, true}) {
    PhysicsWorld w;
    w.Box("Wall", {2, 0, 0}, false, 0, Vec3(1, 4, 4));
    GameObject* g = WalkerBody(w, "Walker", {0, 0, 0}, {Walker::Capsule, !frozenLate});
    Rigidbody* rb = g->GetComponent<Rigidbody>();
    // These steps let the walker join the simulation first. In the late round it joins as a free
    // body, and the constraints set afterwards have to turn it into a plane body while it is
    // already in the world.
    w.Steps(2);
    if (frozenLate) rb->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
    for (int i = 0; i < 60; ++i) {
      rb->SetVelocity({3, 0, 0});
      w.Steps(1);
    }
    // The wall's near side is at 2 - 0.5 = 1.5, less the radius of 0.25. Unstopped, the walker
    // would have covered 3 * 1.2 = 3.6 units and be far behind it.
    EXPECT_NEAR(g->transform().position().x, 1.25f, 0.03f) << frozenLate;
    EXPECT_EQ(PhysicsWorld::Of(g).Count("center:Wall"), 1u) << frozenLate;
  }
}

// Plane bodies with nothing else near are left out of Bullet's step; whatever comes near, or whatever
// is done to them out there, must find them as Bullet would.
TEST(PlanarBodies, AKinematicBodyComingNearPushesThemAway) {
  PhysicsWorld w;
  GameObject* g = WalkerBody(w, "Walker", {0, 0, 0}, {});
  GameObject* pusher = w.Box("Pusher", {-5, 0, 0}, false, 1);
  // Long enough for the walker to settle into being alone before the pusher, which is still far
  // off, starts to come.
  w.Steps(5);
  for (int i = 0; i < 50; ++i) {
    pusher->transform().SetPosition({-5.0f + 0.1f * float(i), 0, 0});
    // Zeroed every step, so the walker can't coast on an earlier push: whatever distance it covers
    // comes from the pusher shoving it. The pusher ends at x = -0.1 with its front at 0.4, right
    // where the walker stood.
    g->GetComponent<Rigidbody>()->SetVelocity(Vec3(0.0f));
    w.Steps(1);
  }
  EXPECT_GT(g->transform().position().x, pusher->transform().position().x + 0.5f);
  EXPECT_EQ(PhysicsWorld::Of(g).Count("center:Pusher"), 1u);
}

// Each case changes a walker that has been on its own for three steps, then drives it along x for
// ten more. A change that reached the component but not the body left out of Bullet's step would
// show as a walker that does not fall, does not move, or returns to its old place. Ten steps at
// speed 5 cover one unit, against the half unit the checks ask for.
TEST(PlanarBodies, ChangesWhileAloneTakeEffect) {
  struct Case {
    const char* what;
    std::function<void(PhysicsWorld&, GameObject*)> change;
    std::function<void(GameObject*)> check;
  };
  const std::vector<Case> cases = {
      {"released, it falls", [](PhysicsWorld&, GameObject* g) {
         auto* rb = g->GetComponent<Rigidbody>();
         rb->constraints = RigidbodyConstraints::None;
         rb->useGravity = true;
       },
       [](GameObject* g) { EXPECT_LT(g->transform().position().y, -0.1f); }},
      {"its body destroyed", [](PhysicsWorld& w, GameObject* g) { w.world.Destroy(g->GetComponent<Rigidbody>()); },
       [](GameObject* g) { EXPECT_EQ(g->GetComponent<Rigidbody>(), nullptr); }},
      {"its volume switched off", [](PhysicsWorld&, GameObject* g) { g->GetComponent<Collider>()->SetEnabled(false); },
       [](GameObject* g) { EXPECT_GT(g->transform().position().x, 0.5f); }},
      {"teleported", [](PhysicsWorld&, GameObject* g) { g->transform().SetPosition({30, 0, 0}); },
       [](GameObject* g) { EXPECT_GT(g->transform().position().x, 30.5f); }},
  };
  for (const Case& c : cases) {
    PhysicsWorld w;
    GameObject* g = WalkerBody(w, "Walker", {0, 0, 0}, {});
    w.Steps(3);
    c.change(w, g);
    for (int i = 0; i < 10; ++i) {
      // The body may have been destroyed by the case, so it is looked up again each step. The
      // vertical speed is passed through unchanged; overwriting it with zero would hold up the
      // walker that is meant to fall.
      if (auto* rb = g->GetComponent<Rigidbody>()) rb->SetVelocity({5, rb->velocity().y, 0});
      w.Steps(1);
    }
    c.check(g);
    w.world.Destroy(g);
    w.Steps(1);
    // With the object destroyed, physics must hold no body for it, whatever state the case had
    // left it in.
    EXPECT_EQ(w.world.findSystem<PhysicsSystem>()->bodyCount(), 0u) << c.what;
  }
}

// A packed crowd pulled to one point, as a fight gathers: it settles without deep overlaps, stays in
// its plane, hears its contacts, and plays the same in two worlds.
TEST(PlanarBodies, APackPulledToAPointSettlesTheSameEveryTime) {
  // Plays the whole scene in a world of its own and hands back the final positions and the number
  // of figures that heard a contact. Nothing passes from one call to the next, so two runs can
  // differ only if the simulation depends on something outside the scene, such as addresses or
  // leftover state.
  auto play = [](std::vector<Vec3>& out, size_t& touching) {
    PhysicsWorld w;
    std::vector<GameObject*> pack;
    for (int i = 0; i < 60; ++i)
      pack.push_back(WalkerBody(w, "F" + std::to_string(i), {float(i % 8) - 3.5f, 0, float(i / 8) * 1.3f - 4.0f}, {}));
    for (int s = 0; s < 150; ++s) {
      // Speed is proportional to the distance from the origin, 5 per unit, so each step would
      // cover a tenth of the remaining way. The pull never lets go, which keeps the pack under
      // pressure to the end.
      for (GameObject* g : pack) g->GetComponent<Rigidbody>()->SetVelocity(-g->transform().position() * 5.0f);
      w.Steps(1);
    }
    touching = 0;
    for (GameObject* g : pack) {
      out.push_back(g->transform().position());
      const auto& events = PhysicsWorld::Of(g).events;
      // Counts figures, not events: any entry beginning with "center:" is a collision's enter with
      // somebody, whoever it was.
      touching += std::any_of(events.begin(), events.end(), [](const std::string& e) { return e.rfind("center:", 0) == 0; });
    }
  };
  std::vector<Vec3> first, second;
  size_t heard = 0, heardAgain = 0;
  play(first, heard);
  play(second, heardAgain);
  // Compared exactly. A tolerance would hide small differences in the order of contacts, which
  // grow over a longer fight.
  EXPECT_EQ(first, second);
  EXPECT_EQ(heard, first.size());  // every figure heard some contact
  // Deepest overlap of any two figures, as 0.5 minus the distance of their centres. Pairs standing
  // apart give negative values and leave it alone.
  float worst = 0.0f;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].y, 0.0f);
    for (size_t j = i + 1; j < first.size(); ++j)
      worst = std::max(worst, 0.5f - glm::length(first[i] - first[j]));
  }
  EXPECT_LT(worst, 0.1f);  // a fifth of a radius
}

// ---- volumes that change in place ----

struct ChangeCase {
  const char* name;
  // Brings the zone onto the figure at x = 3; may play steps of its own on the way.
  std::function<void(GameObject& zone, PhysicsWorld& w)> change;
};
class VolumeChanges : public ::testing::TestWithParam<ChangeCase> {};

// A volume is placed again after any change of its shape or pose, also one made through its parent
// or while it was switched off; a volume whose pose stood is not (its world stamp tells the step).
TEST_P(VolumeChanges, ReachTheFigureTheStepAfter) {
  PhysicsWorld w;
  // The zone hangs under a holder so that cases can change its world pose without touching its own
  // transform. It ends at x = 0.5 and the figure begins at 2.5, so each case has to bridge that
  // gap.
  GameObject* holder = w.world.CreateObject("Holder");
  GameObject* zone = w.world.CreateObject("Zone", holder);
  zone->AddComponent<BoxCollider>()->isTrigger = true;
  zone->AddComponent<Contacts>();
  w.Box("Figure", {3, 0, 0}, false, 1);
  w.Steps(2);
  ASSERT_TRUE(PhysicsWorld::Of(zone).events.empty());
  GetParam().change(*zone, w);
  w.Steps(1);
  // The whole list is compared: a case that plays steps of its own must not meet the figure in
  // them, and the enter has to come in the very first step after the change.
  EXPECT_EQ(PhysicsWorld::Of(zone).events, (std::vector<std::string>{"enter:Figure"}));
}

// The transform the zone hangs under. The zone must have a parent, as it does until a case gives
// it another.
Transform& HolderOf(GameObject& zone) { return *zone.transform().parent(); }

// Growing to 6 reaches x = 3 from the centre, by size or by scale alike; the other cases bring the
// zone to x = 3 itself. They differ in where the change is made, since a volume kept from the last
// step has to notice all of them: its own fields, its own transform, any transform above it, a new
// parent, and a pose changed while it was not taking part.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VolumeChanges,
    ::testing::Values(
        ChangeCase{"SizeGrows", [](GameObject& z, PhysicsWorld&) { z.GetComponent<BoxCollider>()->size = Vec3(6.0f, 1.0f, 1.0f); }},
        ChangeCase{"CenterMoves", [](GameObject& z, PhysicsWorld&) { z.GetComponent<BoxCollider>()->center = Vec3(3.0f, 0.0f, 0.0f); }},
        ChangeCase{"ParentMoves", [](GameObject& z, PhysicsWorld&) { HolderOf(z).SetPosition({3, 0, 0}); }},
        ChangeCase{"ParentScales", [](GameObject& z, PhysicsWorld&) { HolderOf(z).SetLocalScale(Vec3(6.0f, 1.0f, 1.0f)); }},
        ChangeCase{"OwnScaleGrows", [](GameObject& z, PhysicsWorld&) { z.transform().SetLocalScale(Vec3(6.0f, 1.0f, 1.0f)); }},
        // The holder's pose is read (so worked out again) before the step; the zone's is not.
        ChangeCase{"ParentMovesAndIsReadFirst",
                   [](GameObject& z, PhysicsWorld&) {
                     HolderOf(z).SetPosition({3, 0, 0});
                     (void)HolderOf(z).localToWorld();
                   }},
        ChangeCase{"GrandparentMoves",
                   [](GameObject& z, PhysicsWorld& w) {
                     GameObject* top = w.world.CreateObject("Top");
                     HolderOf(z).SetParent(&top->transform());
                     // A step between the new parent and its move, so the zone is placed once
                     // under the longer chain and the move two levels up is then the only change.
                     w.Steps(1);
                     top->transform().SetPosition({3, 0, 0});
                   }},
        ChangeCase{"ReparentedKeepingItsLocalPose",
                   [](GameObject& z, PhysicsWorld& w) {
                     GameObject* there = w.world.CreateObject("There");
                     there->transform().SetPosition({3, 0, 0});
                     // With false the local pose is kept, so the zone at its local origin lands on
                     // the new parent at x = 3 without its own position being written.
                     z.transform().SetParent(&there->transform(), false);
                   }},
        ChangeCase{"ColliderOffMovedOn",
                   [](GameObject& z, PhysicsWorld& w) {
                     z.GetComponent<BoxCollider>()->SetEnabled(false);
                     // This step lets physics drop the volume. The move then happens while nobody
                     // follows it, and switching on again must not bring back the place it had
                     // before.
                     w.Steps(1);
                     HolderOf(z).SetPosition({3, 0, 0});
                     w.Steps(1);
                     z.GetComponent<BoxCollider>()->SetEnabled(true);
                   }},
        ChangeCase{"ObjectOffMovedOn",
                   [](GameObject& z, PhysicsWorld& w) {
                     z.SetActive(false);
                     w.Steps(1);
                     z.transform().SetPosition({3, 0, 0});
                     w.Steps(1);
                     z.SetActive(true);
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.name); });

// The solid volume of a dynamic body, still for steps (as a fight's figure, its Bullet shape kept
// from step to step), grows onto its neighbour: the shape is made again, and the two touch.
class SolidVolumeChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SolidVolumeChanges, ReachTheNeighbourTheStepAfter) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, false, 2);
  w.Box("Figure", {3, 0, 0}, false, 2);
  // Three quiet steps, so that the body's shape is one that has been kept for a while when the
  // change comes.
  w.Steps(3);
  ASSERT_TRUE(PhysicsWorld::Of(zone).events.empty());
  GetParam().change(*zone, w);
  w.Steps(1);
  // Grown to a half width of 3, the zone reaches well into the figure's span from 2.5 to 3.5. A
  // shape left at its old size would report nothing.
  EXPECT_EQ(PhysicsWorld::Of(zone).Count("center:Figure"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SolidVolumeChanges,
    ::testing::Values(
        ChangeCase{"SizeGrows", [](GameObject& z, PhysicsWorld&) { z.GetComponent<BoxCollider>()->size = Vec3(6.0f, 1.0f, 1.0f); }},
        ChangeCase{"ScaleGrows", [](GameObject& z, PhysicsWorld&) { z.transform().SetLocalScale(Vec3(6.0f, 1.0f, 1.0f)); }}),
    [](const ::testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.name); });

// ---- who hears a contact ----

// Hears contacts only through the overrides of the class it derives from.
class InheritedContacts : public Contacts {
 public:
  ENGINE_COMPONENT(InheritedContacts)
};

struct ListenerCase {
  const char* name;
  bool colliderOnChild;  // the figure's collider sits on a child; the listener stays on the body's object
  bool inherited;
};
class Listeners : public ::testing::TestWithParam<ListenerCase> {};

// The pair's only listener hears Enter, Stay and Exit like any other.
TEST_P(Listeners, TheOnlyListenerHearsEnterStayExit) {
  PhysicsWorld w;
  // Built by hand because Box would add a recorder. The zone must stay deaf, so that the figure's
  // listener is the only reason for the pair to be reported at all.
  GameObject* zone = w.world.CreateObject("Zone");
  zone->AddComponent<BoxCollider>()->isTrigger = true;
  GameObject* figure = w.world.CreateObject("Figure");
  figure->transform().SetPosition({5, 0, 0});
  figure->AddComponent<Rigidbody>()->isKinematic = true;
  // The collider goes on a child or on the figure itself, while the recorder is always on the
  // object with the body.
  GameObject* holder = GetParam().colliderOnChild ? w.world.CreateObject("Part", figure) : figure;
  holder->AddComponent<BoxCollider>();
  Contacts* heard = GetParam().inherited ? figure->AddComponent<InheritedContacts>() : figure->AddComponent<Contacts>();
  // A step apart comes first, so that the contact begins through a move of a volume already known.
  // The two steps at the origin then give the enter and one stay.
  w.Steps(1);
  figure->transform().SetPosition({0, 0, 0});
  w.Steps(2);
  figure->transform().SetPosition({5, 0, 0});
  w.Steps(1);
  EXPECT_EQ(heard->events, (std::vector<std::string>{"enter:Zone", "stay:Zone", "exit:Zone"}));
}

INSTANTIATE_TEST_SUITE_P(
    Where, Listeners,
    ::testing::Values(ListenerCase{"OnTheCollidersObject", false, false}, ListenerCase{"OnTheBodysObject", true, false},
                      ListenerCase{"ThroughItsBaseClass", false, true}),
    [](const ::testing::TestParamInfo<ListenerCase>& p) { return std::string(p.param.name); });

// A listener the first side's Enter adds to the other side hears that same contact.
TEST(Listeners, OneAddedInsideTheFirstSidesEnterHearsTheSameStep) {
  PhysicsWorld w;
  GameObject* zone = w.Box("Zone", {0, 0, 0}, true, 0);
  GameObject* figure = w.world.CreateObject("Figure");
  figure->AddComponent<BoxCollider>();
  figure->AddComponent<Rigidbody>()->isKinematic = true;
  // The listener is added during delivery, between the zone's turn and the figure's. The figure
  // therefore has to be asked for its listeners at its own turn; a list drawn up before the
  // callbacks would miss the new one.
  PhysicsWorld::Of(zone).onEnter = [](Collider& other) {
    if (!other.gameObject().GetComponent<Contacts>()) other.gameObject().AddComponent<Contacts>();
  };
  w.Steps(1);
  ASSERT_EQ(PhysicsWorld::Of(zone).Count("enter:Figure"), 1u);
  ASSERT_NE(figure->GetComponent<Contacts>(), nullptr);
  EXPECT_EQ(PhysicsWorld::Of(figure).events, (std::vector<std::string>{"enter:Zone"}));
}

// A resting contact heard by the static side alone, each Stay carrying only that step's point.
TEST(Listeners, StaticSideAloneHearsACollisionWithOnePointEachStay) {
  PhysicsWorld w;
  GameObject* ground = w.Box("Ground", {0, -0.5f, 0}, false, 0, {10, 1, 10});
  GameObject* ball = DynamicBody(w, {0, 0.5f, 0}, true);
  ball->SetName("Ball");
  w.Steps(60);
  Contacts& g = PhysicsWorld::Of(ground);
  EXPECT_EQ(g.Count("center:Ball"), 1u);
  EXPECT_GT(g.Count("cstay:Ball"), 10u);
  // A ball on a flat face touches at one point. Points gathered over several steps, or left over
  // from the last one, would raise this number.
  EXPECT_EQ(g.mostContacts, 1u);
  ball->transform().SetPosition({0, 5, 0});
  w.Steps(2);
  EXPECT_EQ(g.Count("cexit:Ball"), 1u);
}

// A contact nobody heard for many steps is heard at the next Stay once a listener arrives, wherever
// it arrives: on either collider's object, or on a body that comes over the collider.
struct LateListenerCase {
  const char* name;
  std::function<Contacts*(GameObject& ground, GameObject& ball)> arrive;
};
[[maybe_unused]] void PrintTo(const LateListenerCase& c, std::ostream* os) { *os << c.name; }
class LateListeners : public ::testing::TestWithParam<LateListenerCase> {};

TEST_P(LateListeners, HearTheRestingContactFromTheNextStep) {
  PhysicsWorld w;
  // The ground's collider hangs under the slab, which has no body at first, so that one of the
  // cases can make the slab the collider's body later.
  GameObject* slab = w.world.CreateObject("Slab");
  slab->transform().SetPosition({0, -0.5f, 0});
  GameObject* ground = w.world.CreateObject("Ground", slab);
  ground->AddComponent<BoxCollider>()->size = Vec3(10, 1, 10);
  GameObject* ball = DynamicBody(w, {0, 0.5f, 0}, true);
  ball->SetName("Ball");
  w.Steps(30);  // resting, unheard
  Contacts* heard = GetParam().arrive(*ground, *ball);
  w.Steps(3);
  // Two of three steps are enough: when a body arrives, the contact may first have to be made
  // anew. The two names are added up because a listener hears the opposite side, Ball from the
  // ground's side or Ground from the ball's.
  EXPECT_GE(heard->Count("cstay:Ball") + heard->Count("cstay:Ground"), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Collisions, LateListeners,
    ::testing::Values(
        LateListenerCase{"OnTheStaticSide", [](GameObject& g, GameObject&) { return g.AddComponent<Contacts>(); }},
        LateListenerCase{"OnTheBodySide", [](GameObject&, GameObject& b) { return b.AddComponent<Contacts>(); }},
        LateListenerCase{"OnABodyThatComes",
                         [](GameObject& g, GameObject&) {
                           GameObject* slab = &g.transform().parent()->gameObject();
                           Contacts* c = slab->AddComponent<Contacts>();
                           auto* rb = slab->AddComponent<Rigidbody>();
                           // Kinematic, so the slab stays where it is; a dynamic one would start
                           // to fall and take the resting contact with it.
                           rb->isKinematic = true;
                           return c;
                         }}),
    [](const ::testing::TestParamInfo<LateListenerCase>& p) { return std::string(p.param.name); });

// Stays go only to components that take them; comings and goings still reach the others.
class EntriesOnly : public Component {
 public:
  ENGINE_COMPONENT(EntriesOnly)
  int entries = 0;
  void OnCollisionEnter(Collision&) override { ++entries; }
  void OnTriggerEnter(Collider&) override { ++entries; }
};
class StaysOnly : public Component {
 public:
  ENGINE_COMPONENT(StaysOnly)
  int stays = 0;
  void OnCollisionStay(Collision&) override { ++stays; }
  void OnTriggerStay(Collider&) override { ++stays; }
};
// The mask is worked out at compile time from the methods a class overrides. Taking entries sets
// the general collision bit without the stay bit, which lets stays be skipped for classes that
// have no use for them; a wrong bit would silence or burden a component without any error at run
// time.
static_assert((detail::CallbackMask<EntriesOnly>() & detail::kCollisionStayBit) == 0);
static_assert((detail::CallbackMask<EntriesOnly>() & detail::kCollisionBit) != 0);
static_assert((detail::CallbackMask<StaysOnly>() & detail::kCollisionStayBit) != 0);
static_assert((detail::CallbackMask<StaysOnly>() & detail::kTriggerStayBit) != 0);

TEST(Hearing, StaysReachTheSideThatTakesThemWhenTheOtherTakesOnlyEntries) {
  for (const bool trigger : {false, true}) {
    PhysicsWorld w;
    GameObject* a = w.Box("A", {0, 0, 0}, trigger, 2);
    GameObject* b = w.Box("B", {0.5f, 0, 0}, false, 1);
    // The boxes overlap by half their width. When both are solid, the contact would push the first
    // one out and the stays could end early; frozen on all axes, it remains and the three steps
    // after the enter each give a stay.
    a->GetComponent<Rigidbody>()->constraints = RigidbodyConstraints::FreezeAll;
    auto* entries = a->AddComponent<EntriesOnly>();
    auto* stays = b->AddComponent<StaysOnly>();
    w.Steps(4);
    EXPECT_EQ(entries->entries, 1) << trigger;
    EXPECT_EQ(stays->stays, 3) << trigger;
  }
}

// ---- ray casts ----

struct RayCase {
  const char* name;
  Vec3 origin;
  Vec3 dir;
  float maxDist;
  bool hitTriggers;
  const char* expected;  // nullptr = miss
  // Measured in world units along the ray, whatever the length of the direction. This and the
  // normal are not looked at when a miss is expected.
  float distance;
  Vec3 normal;
};
class Rays : public ::testing::TestWithParam<RayCase> {};

TEST_P(Rays, HitTheNearestColliderOrMiss) {
  PhysicsWorld w;
  w.Box("Wall", {0, 0, 5}, false, 0);
  GameObject* ball = w.world.CreateObject("Ball");
  ball->transform().SetPosition({3, 0, 0});
  ball->AddComponent<SphereCollider>()->radius = 0.5f;
  w.Box("Mist", {0, 0, 2}, true, 0);
  GameObject* pole = w.world.CreateObject("Pole");
  pole->transform().SetPosition({0, 0, -4});
  pole->AddComponent<CapsuleCollider>()->radius = 0.25f;  // upright, height 2
  // The colliders are created before any step, so one is played to let physics take them in before
  // the ray is cast.
  w.Steps(1);
  const RayCase& c = GetParam();
  auto hit = w.world.system<PhysicsSystem>().Raycast(c.origin, c.dir, c.maxDist, c.hitTriggers);
  // Leaves early on a miss, which also keeps the zero direction away from the normalize further
  // down.
  if (!c.expected) {
    EXPECT_FALSE(hit.has_value()) << c.name;
    return;
  }
  ASSERT_TRUE(hit.has_value()) << c.name;
  EXPECT_EQ(hit->collider->gameObject().name(), c.expected) << c.name;
  EXPECT_NEAR(hit->distance, c.distance, 1e-4f) << c.name;
  EXPECT_NEAR(glm::distance(hit->normal, c.normal), 0.0f, 1e-4f) << c.name;
  EXPECT_NEAR(glm::distance(hit->point, c.origin + glm::normalize(c.dir) * c.distance), 0.0f, 1e-4f) << c.name;
}

// Worked from the surfaces: the mist begins at z = 1.5, the wall at 4.5, the ball at x = 2.5. The
// pole's side is at z = -4 + 0.25 = -3.75, and its top, caps included, at y = 1, four below the
// start at 5. The direction of length 2 still gives 4.5, and a ray that starts inside a box does
// not hit that box.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rays,
    ::testing::Values(RayCase{"trigger first", {0, 0, 0}, {0, 0, 1}, 100, true, "Mist", 1.5f, {0, 0, -1}},
                      RayCase{"triggers skipped", {0, 0, 0}, {0, 0, 2}, 100, false, "Wall", 4.5f, {0, 0, -1}},
                      RayCase{"too short", {0, 0, 0}, {0, 0, 1}, 1.0f, true, nullptr, 0, {}},
                      RayCase{"sphere", {0, 0, 0}, {1, 0, 0}, 100, true, "Ball", 2.5f, {-1, 0, 0}},
                      RayCase{"capsule side", {0, 0.5f, 0}, {0, 0, -1}, 100, true, "Pole", 3.75f, {0, 0, 1}},
                      RayCase{"capsule cap from above", {0, 5, -4}, {0, -1, 0}, 100, true, "Pole", 4.0f, {0, 1, 0}},
                      RayCase{"miss", {0, 0, 0}, {0, 1, 0}, 100, true, nullptr, 0, {}},
                      RayCase{"starts inside", {0, 0, 5}, {0, 0, 1}, 100, true, nullptr, 0, {}},
                      RayCase{"zero direction", {0, 0, 0}, {0, 0, 0}, 100, true, nullptr, 0, {}}));

// A ray sees a volume where it is now, also after a change made since the last step.
// Rays and a collider's bounds both read the volume the step placed while it still stands.
TEST(Rays, SeeVolumesAsTheyAreNowNotAsTheStepLeftThem) {
  PhysicsWorld w;
  GameObject* holder = w.world.CreateObject("Holder");
  GameObject* wall = w.Box("Wall", {0, 0, 5}, false, 0);
  wall->transform().SetParent(&holder->transform());
  w.Steps(1);
  // A miss becomes -1, which no expected distance comes near, so it fails the comparison instead
  // of reading an empty result.
  auto distance = [&] {
    auto hit = w.world.system<PhysicsSystem>().Raycast({0, 0, 0}, {0, 0, 1}, 100.0f);
    return hit ? hit->distance : -1.0f;
  };
  auto nearSide = [&] { return wall->GetComponent<BoxCollider>()->bounds().min().z; };
  EXPECT_NEAR(distance(), 4.5f, 1e-4f);
  EXPECT_NEAR(nearSide(), 4.5f, 1e-4f);
  // No step is played from here until the last two checks. The near side is the centre less half
  // the size: 8 - 0.5 = 7.5, with size 3 then 8 - 1.5 = 6.5, and with the parent at -2 then 6 -
  // 1.5 = 4.5.
  wall->transform().SetPosition({0, 0, 8});
  EXPECT_NEAR(distance(), 7.5f, 1e-4f) << "moved";
  EXPECT_NEAR(nearSide(), 7.5f, 1e-4f) << "moved";
  wall->GetComponent<BoxCollider>()->size = Vec3(3.0f);
  EXPECT_NEAR(distance(), 6.5f, 1e-4f) << "grown";
  EXPECT_NEAR(nearSide(), 6.5f, 1e-4f) << "grown";
  holder->transform().SetPosition({0, 0, -2});
  EXPECT_NEAR(distance(), 4.5f, 1e-4f) << "parent moved";
  EXPECT_NEAR(nearSide(), 4.5f, 1e-4f) << "parent moved";
  w.Steps(1);
  EXPECT_NEAR(distance(), 4.5f, 1e-4f) << "after the next step";
  EXPECT_NEAR(nearSide(), 4.5f, 1e-4f) << "after the next step";
}

// ---- bad data ----

TEST(BadData, NegativeSizeIsReportedOnceAndIgnored) {
  PhysicsWorld w;
  GameObject* zone = w.Box("BrokenZone", {0, 0, 0}, true, 0, {-1, 1, 1});
  GameObject* figure = w.Box("Figure", {0.2f, 0, 0}, false, 1);
  w.Steps(5);
  // Five steps and one message: the collider is looked at again and again, but the report must not
  // fill the log.
  EXPECT_EQ(w.logs->Count("Collider on 'BrokenZone' has a negative size and is ignored"), 1u);
  EXPECT_TRUE(PhysicsWorld::Of(figure).events.empty());
  EXPECT_FALSE(w.world.system<PhysicsSystem>().Raycast({0, 5, 0}, {0, -1, 0}, 10).has_value() &&
               w.world.system<PhysicsSystem>().Raycast({0, 5, 0}, {0, -1, 0}, 10)->collider->gameObject().name() ==
                   "BrokenZone");
  // Fixed data takes effect.
  zone->GetComponent<BoxCollider>()->size = Vec3(1.0f);
  w.Steps(1);
  EXPECT_EQ(PhysicsWorld::Of(figure).Count("enter:BrokenZone"), 1u);
}

// ---- 2D ----

TEST(Triggers2D, EnterAndExitInTheScreenPlane) {
  PhysicsWorld w;
  GameObject* zone = w.world.CreateObject("Zone");
  // In the plane the zone covers x from 80 to 120, and the pointer reaches 5 to each side of its
  // centre. At 84 it covers 79 to 89 and overlaps, although its z is 900.
  zone->transform().SetPosition({100, 50, 0});
  auto* zc = zone->AddComponent<BoxCollider2D>();
  zc->size = {40, 40};
  zc->isTrigger = true;
  zone->AddComponent<Contacts>();
  GameObject* pointer = w.world.CreateObject("Pointer");
  pointer->transform().SetPosition({0, 50, 0});
  pointer->AddComponent<BoxCollider2D>()->size = {10, 10};
  pointer->AddComponent<Contacts>();
  w.Steps(1);
  EXPECT_TRUE(PhysicsWorld::Of(pointer).events.empty());
  pointer->transform().SetPosition({74, 50, 0});  // edges 79 and 80: apart
  w.Steps(1);
  EXPECT_TRUE(PhysicsWorld::Of(pointer).events.empty());
  pointer->transform().SetPosition({84, 50, 900});  // depth does not matter
  // Two steps, yet one event on each side: the recorder takes no 2D stays, so the second step must
  // add neither a stay nor a repeated enter.
  w.Steps(2);
  EXPECT_EQ(PhysicsWorld::Of(pointer).events, std::vector<std::string>{"enter2d:Zone"});
  EXPECT_EQ(PhysicsWorld::Of(zone).events, std::vector<std::string>{"enter2d:Pointer"});
  zc->SetEnabled(false);
  w.Steps(1);
  EXPECT_EQ(PhysicsWorld::Of(pointer).events, (std::vector<std::string>{"enter2d:Zone", "exit2d:Zone"}));
  zc->SetEnabled(true);
  w.Steps(1);
  // The third way to end a pair here, after never having met and after being disabled: destroying
  // the object must also give the pointer one exit and nothing more.
  w.world.Destroy(zone);
  w.Steps(2);
  EXPECT_EQ(PhysicsWorld::Of(pointer).events,
            (std::vector<std::string>{"enter2d:Zone", "exit2d:Zone", "enter2d:Zone", "exit2d:Zone"}));
}

TEST(Registration, ComponentsLoadByNameWithTheirFields) {
  World world;
  // Has to come before the lookups, which find types by the names registered here. Data that
  // refers to a component or a field by name depends on these exact strings, so renaming one in
  // code has to be matched there.
  RegisterPhysicsComponents(world.registry());
  for (const char* name : {"Rigidbody", "BoxCollider", "SphereCollider", "CapsuleCollider", "BoxCollider2D"})
    EXPECT_NE(world.registry().Find(name), nullptr) << name;
  const TypeInfo* box = world.registry().Find("BoxCollider");
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->FindField("isTrigger"), nullptr);
  EXPECT_NE(box->FindField("size"), nullptr);
  const TypeInfo* rb = world.registry().Find("Rigidbody");
  ASSERT_NE(rb, nullptr);
  EXPECT_NE(rb->FindField("constraints"), nullptr);
}

}  // namespace
