/*
 * Checks which callbacks components get, how often and in what order, as objects are created,
 * switched, ticked and destroyed. Tests step a World frame by frame; callbacks append entries to
 * the shared Journal, which Take reads and empties while CountOf leaves it as it was. Within a
 * frame, Start comes before the fixed steps, then Update, then LateUpdate, and destroyed objects
 * go at the end. Many frames last 0.001 s, well under the 0.02 s fixed step, to keep FixedUpdate
 * out of the expected lists.
 */
#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::CountOf;
using coretest::Journal;
using coretest::Recorder;
using coretest::WorldFixture;
using engine::GameObject;

// Swapping hands over the entries and empties the journal at once, so the next comparison sees
// only what came after.
std::vector<std::string> Take() {
  std::vector<std::string> out;
  out.swap(Journal());
  return out;
}

TEST(Lifecycle, OrderFromCreationToDestroy) {
  WorldFixture f;
  GameObject* g = f.world.CreateObject("a");
  g->AddComponent<Recorder>();  // Awake and OnEnable run inside AddComponent
  EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));

  f.world.Frame(0.02f);  // exactly one fixed step
  EXPECT_EQ(Take(), (std::vector<std::string>{"r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));

  f.world.Frame(0.02f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));

  f.world.Destroy(g);
  EXPECT_TRUE(Take().empty()) << "destroy waits for the end of the frame";
  EXPECT_NE(engine::Handle<GameObject>::From(g).Get(), nullptr);
  f.world.Frame(0.02f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
}

TEST(Lifecycle, DestroyCalledInUpdateStopsEverythingAfterIt) {
  struct SelfDestroyer : engine::Component {
    void Update() override {
      Journal().push_back("s.Update");
      // Only marks the object, so the rest of this Update may still use it; LateUpdate of the same
      // frame is already withheld.
      world().Destroy(&gameObject());
    }
    void LateUpdate() override { Journal().push_back("s.LateUpdate"); }
    void OnDestroy() override { Journal().push_back("s.OnDestroy"); }
  };
  WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  g->AddComponent<SelfDestroyer>();
  auto handle = engine::Handle<GameObject>::From(g);
  f.world.Frame(0.01f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"s.Update", "s.OnDestroy"}));
  EXPECT_FALSE(handle);
  f.world.RunFrames(3, 0.01f);
  EXPECT_TRUE(Take().empty());
}

TEST(Lifecycle, DestroyedSiblingGetsNoUpdateLaterInTheSamePass) {
  struct Killer : engine::Component {
    engine::Handle<GameObject> victim;
    void Update() override { world().Destroy(victim.Get()); }
  };
  WorldFixture f;
  Killer* killer = f.world.CreateObject("k")->AddComponent<Killer>();  // updates first
  killer->victim = engine::Handle<GameObject>::From(f.WithRecorder("v"));
  Take();
  f.world.Frame(0.001f);
  // The victim's Start ran before the Update pass began, so it is present. Its Update is missing
  // because the killer, created first, marked it ahead of its turn.
  EXPECT_EQ(Take(), (std::vector<std::string>{"v.Start", "v.OnDisable", "v.OnDestroy"}));
}

TEST(Lifecycle, ChildrenDieWithTheirParent) {
  WorldFixture f;
  GameObject* p = f.WithRecorder("p");
  GameObject* c = f.WithRecorder("c", p);
  f.WithRecorder("gc", c);
  auto hc = engine::Handle<GameObject>::From(c);
  f.world.Frame(0.001f);
  f.world.Destroy(p);
  f.world.Frame(0.001f);
  EXPECT_FALSE(hc);
  EXPECT_EQ(CountOf("gc.OnDestroy"), 1u);
  EXPECT_EQ(f.world.objectCount(), 0u);
}

TEST(Lifecycle, DelayedDestroyWaitsScaledSeconds) {
  WorldFixture f;
  GameObject* g = f.WithRecorder("g");
  auto h = engine::Handle<GameObject>::From(g);
  f.world.Destroy(g, 0.5f);
  f.world.RunFrames(4, 0.1f);  // t = 0.4
  EXPECT_TRUE(h);
  f.world.RunFrames(2, 0.1f);  // t = 0.6
  EXPECT_FALSE(h);
}

TEST(Lifecycle, InactiveObjectAwakesWhenFirstActivated) {
  WorldFixture f;
  GameObject* parent = f.world.CreateObject("parent");
  // Switched off before the child exists, so the child is inactive through its parent and its
  // Awake has to wait.
  parent->SetActive(false);
  GameObject* child = f.WithRecorder("c", parent);
  f.world.Frame(0.001f);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  f.world.Frame(0.001f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.Start", "c.Update", "c.LateUpdate"}));
  parent->SetActive(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
  f.world.Frame(0.001f);
  EXPECT_TRUE(Take().empty());
  parent->SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnEnable"})) << "Awake and Start run once only";
}

TEST(Lifecycle, DisabledComponentStartsWhenEnabled) {
  WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  Recorder* r = g->AddComponent<Recorder>();
  r->SetEnabled(false);
  Take();
  f.world.RunFrames(2, 0.01f);
  EXPECT_TRUE(Take().empty());
  r->SetEnabled(true);
  f.world.Frame(0.01f);
  // The two disabled frames used up one 0.02 s step. This frame adds only 0.01 s, so no
  // FixedUpdate is listed.
  EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST(Lifecycle, CreationBatchHoldsAwakeUntilFieldsAreSet) {
  WorldFixture f;
  {
    // Its destructor, at the closing brace, releases the held Awake and OnEnable; by then label is
    // set, so the entries carry the new name.
    engine::CreationBatch batch(f.world);
    GameObject* g = f.world.CreateObject("g");
    g->AddComponent<Recorder>()->label = "set";
    EXPECT_TRUE(Journal().empty());
  }
  EXPECT_EQ(Take(), (std::vector<std::string>{"set.Awake", "set.OnEnable"}));
}

struct FixedCase {
  float frameDt;
  int frames;
  int expectedSteps;  // total over all frames
  int maxPerFrame;
};

class FixedSteps : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, CountPerFrameFollowsTheAccumulator) {
  const FixedCase c = GetParam();
  WorldFixture f;
  f.WithRecorder("r");
  f.world.Frame(0.0f);  // Start
  Take();
  int total = 0, most = 0;
  for (int i = 0; i < c.frames; ++i) {
    f.world.Frame(c.frameDt);
    const int n = static_cast<int>(CountOf("r.FixedUpdate"));
    EXPECT_EQ(CountOf("r.Update"), 1u);
    total += n;
    most = std::max(most, n);
    Take();
  }
  EXPECT_EQ(total, c.expectedSteps);
  EXPECT_EQ(most, c.maxPerFrame);
}

// One second holds 1 / 0.02 = 50 steps. A 1/30 s frame brings 1.67 steps' worth, so frames run one
// or two and the remainder is carried; at 1/300 s it takes six frames to fill a step. The hitch
// gives 0.333 / 0.02 = 16.67, cut to 16.
INSTANTIATE_TEST_SUITE_P(
    FrameTimes, FixedSteps,
    ::testing::Values(FixedCase{1.0f / 60.0f, 60, 50, 1},   // 1 s of play
                      FixedCase{1.0f / 30.0f, 30, 50, 2},   // 1 s
                      FixedCase{1.0f / 300.0f, 300, 50, 1}, // 1 s, most frames have none
                      FixedCase{0.1f, 10, 50, 5},           // 1 s
                      FixedCase{0.02f, 50, 50, 1},
                      // A 2 s hitch counts as maximumDeltaTime (1/3 s): 16 steps, not 100.
                      FixedCase{2.0f, 1, 16, 16}));

TEST(Lifecycle, TimeScaleSlowsGameTimeAndFixedSteps) {
  WorldFixture f;
  f.WithRecorder("r");
  f.world.time().timeScale = 0.5f;
  Take();
  f.world.RunFrames(10, 0.1f);
  // 10 x 0.1 s at half speed is 0.5 s of game time, which holds 25 steps; unscaledTime ignores the
  // scale.
  EXPECT_NEAR(f.world.time().time, 0.5f, 1e-5f);
  EXPECT_NEAR(f.world.time().unscaledTime, 1.0f, 1e-5f);
  EXPECT_EQ(CountOf("r.FixedUpdate"), 25u);
  f.world.time().timeScale = 100.0f;  // 1/3 s x 100 would be 1666 steps
  Take();
  // The frame is cut to 1/3 s before scaling, and the steps are then limited to 50 in one frame.
  f.world.Frame(1.0f);
  EXPECT_EQ(CountOf("r.FixedUpdate"), 50u);
  f.world.time().timeScale = 0.0f;
  Take();
  f.world.RunFrames(5, 0.1f);
  EXPECT_EQ(CountOf("r.FixedUpdate"), 0u);
  EXPECT_EQ(CountOf("r.Update"), 5u) << "Update still runs when paused";
}

TEST(Lifecycle, DeltaTimeInsideFixedUpdateIsTheFixedStep) {
  struct Probe : engine::Component {
    float seenFixed = 0, seenUpdate = 0;
    void FixedUpdate() override { seenFixed = world().time().deltaTime; }
    void Update() override { seenUpdate = world().time().deltaTime; }
  };
  WorldFixture f;
  Probe* p = f.world.CreateObject("p")->AddComponent<Probe>();
  f.world.Frame(0.0f);
  // Long enough for two fixed steps. deltaTime reads 0.02 during them and must be back at the
  // frame's 0.05 by Update.
  f.world.Frame(0.05f);
  EXPECT_FLOAT_EQ(p->seenFixed, 0.02f);
  EXPECT_FLOAT_EQ(p->seenUpdate, 0.05f);
}

TEST(Lifecycle, ObjectCreatedDuringUpdateStartsNextFrame) {
  struct Spawner : engine::Component {
    bool done = false;
    void Update() override {
      if (done) return;
      done = true;
      GameObject* g = world().CreateObject("spawned");
      g->AddComponent<Recorder>()->label = "x";  // Awake already ran with label "r"
    }
  };
  WorldFixture f;
  f.world.CreateObject("s")->AddComponent<Spawner>();
  f.world.Frame(0.001f);
  // The newcomer misses even LateUpdate, although that pass begins after it was added.
  EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  f.world.Frame(0.001f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"x.Start", "x.Update", "x.LateUpdate"}));
}

TEST(Lifecycle, DestroyComponentKeepsItsObject) {
  WorldFixture f;
  GameObject* g = f.WithRecorder("g");
  auto* r = g->GetComponent<Recorder>();
  f.world.Frame(0.001f);
  // The component is only marked here: lookups skip it at once, while its callbacks and its
  // removal from components() wait for the frame's end.
  f.world.Destroy(r);
  EXPECT_EQ(g->GetComponent<Recorder>(), nullptr) << "searches skip a component being destroyed";
  Take();
  f.world.Frame(0.001f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"g.OnDisable", "g.OnDestroy"}));
  EXPECT_TRUE(g->components().empty());
  EXPECT_EQ(f.world.objectCount(), 1u);
}

TEST(Lifecycle, TeardownOfTheWorldCallsOnDestroy) {
  Journal().clear();
  {
    // The scope ends the world before the count; its destructor must tear down a component that
    // never saw a frame.
    engine::World w;
    w.log().ClearSinks();
    w.CreateObject("a")->AddComponent<Recorder>();
  }
  EXPECT_EQ(CountOf("r.OnDestroy"), 1u);
}

}  // namespace

namespace {
// Together with the two types below, this covers where an override can sit: protected here,
// inherited from a middle class in InheritsTick, and on LateUpdate alone in LateOnly. The passes
// have to find all three.
class ProtectedTick : public engine::Component {
 protected:
  void Update() override { Journal().push_back("protected.Update"); }
};
class InheritsTick : public coretest::Recorder {};
class LateOnly : public engine::Component {
 public:
  void LateUpdate() override { Journal().push_back("late.LateUpdate"); }
};

TEST(Lifecycle, PassesReachOverridesWhereverTheyAreDeclared) {
  WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  g->AddComponent<ProtectedTick>();
  g->AddComponent<InheritsTick>()->label = "inherited";
  g->AddComponent<LateOnly>();
  f.world.Frame(0.001f);
  EXPECT_EQ(CountOf("protected.Update"), 1u);
  EXPECT_EQ(CountOf("inherited.Update"), 1u);
  EXPECT_EQ(CountOf("inherited.LateUpdate"), 1u);
  EXPECT_EQ(CountOf("late.LateUpdate"), 1u);
}

TEST(Lifecycle, ManyDestroysKeepTheRestUpdating) {
  WorldFixture f;
  std::vector<GameObject*> objs;
  for (int i = 0; i < 40; ++i) objs.push_back(f.WithRecorder("n" + std::to_string(i)));
  f.world.Frame(0.001f);
  for (int i = 0; i < 40; i += 2) f.world.Destroy(objs[static_cast<size_t>(i)]);
  f.world.Frame(0.001f);  // holes close here
  Journal().clear();
  f.world.Frame(0.001f);
  // Odd numbers survive with exactly one Update: 0 would mean one skipped when the gaps closed, 2
  // one called twice.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(CountOf("n" + std::to_string(i) + ".Update"), i % 2 ? 1u : 0u) << i;
}
}  // namespace

namespace {
TEST(Lifecycle, ChildMovedOutOfADyingParentStillDiesOnce) {
  WorldFixture f;
  GameObject* parent = f.WithRecorder("p");
  GameObject* out = f.WithRecorder("out", parent);
  GameObject* in = f.WithRecorder("in");
  auto hOut = engine::Handle<GameObject>::From(out);
  auto hIn = engine::Handle<GameObject>::From(in);
  f.world.Frame(0.001f);
  // Marks the whole subtree now. Moving out away does not save it, and in, moved under the dying
  // parent afterwards, dies with it.
  f.world.Destroy(parent);
  out->transform().SetParent(nullptr);
  in->transform().SetParent(&parent->transform());
  f.world.Frame(0.001f);
  EXPECT_FALSE(hOut);
  EXPECT_FALSE(hIn);
  EXPECT_EQ(CountOf("out.OnDestroy"), 1u);
  EXPECT_EQ(CountOf("in.OnDestroy"), 1u);
  EXPECT_EQ(CountOf("out.Update"), 1u) << "no Update after the destroy call";
  EXPECT_EQ(f.world.objectCount(), 0u);
}
}  // namespace

namespace {
// OnDestroy adds a component to its dying object and a child under it; both go without a trace.
class LastWords : public engine::Component {
 public:
  void OnDestroy() override {
    // Both additions come when the object is already being torn down, so they must be freed with
    // it and never enter an update pass.
    gameObject().AddComponent<Recorder>()->label = "late";
    world().CreateObject("orphan", &gameObject())->AddComponent<Recorder>()->label = "orphan";
  }
};

TEST(Lifecycle, WhatALastCallbackAddsToADyingObjectIsFreedSafely) {
  WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  g->AddComponent<LastWords>();
  f.WithRecorder("bystander");
  f.world.Frame(0.001f);
  f.world.Destroy(g);
  f.world.RunFrames(3, 0.001f);  // would touch freed components if they stayed in the passes
  EXPECT_EQ(f.world.objectCount(), 1u);
  EXPECT_EQ(CountOf("bystander.Update"), 4u);
}
}  // namespace

namespace {
// Switched on again during a pass, a component is called in that pass only while its place in
// creation order is still ahead; switched off, it is skipped at once.
TEST(Lifecycle, SwitchedDuringAPassFollowsItsPlaceInTheOrder) {
  // Once armed, sets the target to on in each Update, through its object or through the component.
  // Repeating the same value in later frames changes nothing.
  struct Switcher : engine::Component {
    engine::Handle<engine::Component> target;
    bool armed = false;
    bool on = true;
    bool viaObject = false;
    void Update() override {
      engine::Component* t = target.Get();
      if (!armed || !t) return;
      if (viaObject) t->gameObject().SetActive(on);
      else t->SetEnabled(on);
    }
  };
  struct Case {
    bool switcherFirst;
    bool on;
    bool viaObject;
    size_t updates;
  };
  // Case 1: the switcher runs first and turns t on while t's turn is still ahead, so 1. Case 2:
  // t's turn has passed, so 0 until the next frame. Case 3: off before its turn, 0. Case 4: t had
  // already updated, 1. The last two repeat the switching on through SetActive.
  const Case cases[] = {
      {true, true, false, 1},  {false, true, false, 0}, {true, false, false, 0},
      {false, false, false, 1}, {true, true, true, 1},  {false, true, true, 0},
  };
  for (const Case& c : cases) {
    WorldFixture f;
    // Passes follow creation order, so creating the switcher before or after t decides who updates
    // first.
    Switcher* s = c.switcherFirst ? f.world.CreateObject("s")->AddComponent<Switcher>() : nullptr;
    GameObject* t = f.WithRecorder("t");
    if (!s) s = f.world.CreateObject("s")->AddComponent<Switcher>();
    s->target = engine::Handle<engine::Component>::From(t->GetComponent<Recorder>());
    s->on = c.on;
    s->viaObject = c.viaObject;
    f.world.Frame(0.001f);  // both start
    // Puts t in the opposite state first, so that the armed switch is a real change.
    if (c.viaObject) t->SetActive(!c.on);
    else t->GetComponent<Recorder>()->SetEnabled(!c.on);
    s->armed = true;
    Journal().clear();
    f.world.Frame(0.001f);
    EXPECT_EQ(CountOf("t.Update"), c.updates) << c.switcherFirst << c.on << c.viaObject;
    f.world.Frame(0.001f);
    EXPECT_EQ(CountOf("t.Update"), c.updates + (c.on ? 1u : 0u)) << "next frame follows the switch";
  }
}
}  // namespace
