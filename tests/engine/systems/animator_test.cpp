#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/animator.h"
#include "engine/facilities.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {

using engine::Animator;
using engine::AnimatorController;

// A figure-like controller: Idle -> Run on "Run", Any -> Fly on trigger "fly", Fly -> Idle at its
// end, Throw loops with an event at 0.25 s, Die on bool "Die" from Any.
constexpr const char* kController = R"({
  "parameters": [
    {"name": "Run", "type": "bool"}, {"name": "Die", "type": "bool"},
    {"name": "fly", "type": "trigger"}, {"name": "resetRun", "type": "trigger"},
    {"name": "count", "type": "int", "default": 0}, {"name": "blend", "type": "float"}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "length": 1.0},
    {"name": "Run", "clip": "RunClip", "length": 0.5},
    {"name": "Fly", "length": 1.0, "loop": false},
    {"name": "Throw", "length": 1.0},
    {"name": "Die", "length": 2.0, "loop": false},
    {"name": "Many", "length": 1.0}
  ],
  "transitions": [
    {"from": "Any", "to": "Die", "conditions": [{"parameter": "Die"}]},
    {"from": "Any", "to": "Fly", "conditions": [{"parameter": "fly"}]},
    {"from": "Idle", "to": "Run", "conditions": [{"parameter": "Run", "mode": "if"}]},
    {"from": "Run", "to": "Idle", "conditions": [{"parameter": "Run", "mode": "ifNot"}]},
    {"from": "Fly", "to": "Idle", "exitTime": 1.0},
    {"from": "Idle", "to": "Many", "conditions": [{"parameter": "count", "mode": "greater", "threshold": 2}]},
    {"from": "Many", "to": "Idle", "conditions": [{"parameter": "blend", "mode": "less", "threshold": -0.5}]}
  ],
  "events": [{"state": "Throw", "time": 0.25, "operation": "Hit"}]
})";

class EventCounter : public engine::Component {
 public:
  ENGINE_COMPONENT(EventCounter)
  static void Describe(engine::TypeBuilder<EventCounter>& t) { t.Operation("Hit", &EventCounter::Hit); }
  void Hit() {
    ++hits;
    if (animator) hitTimes.push_back(animator->NormalizedTime());
  }
  int hits = 0;
  Animator* animator = nullptr;
  std::vector<float> hitTimes;
};

std::shared_ptr<AnimatorController> Parse(const std::string& text) {
  std::string error;
  auto c = AnimatorController::FromJson(nlohmann::json::parse(text), &error);
  EXPECT_TRUE(c) << error;
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::RegisterSystemsComponents(world.registry());
    world.registry().Register<EventCounter>();
    world.log().ClearSinks();
    world.log().AddSink(log);
    obj = world.CreateObject("Figure");
    anim = obj->AddComponent<Animator>();
    counter = obj->AddComponent<EventCounter>();
    counter->animator = anim;
    anim->SetController(Parse(kController));
  }
  void Frames(int n, float dt = 0.1f) { world.RunFrames(n, dt); }

  engine::World world;
  std::shared_ptr<engine::MemorySink> log = std::make_shared<engine::MemorySink>();
  engine::GameObject* obj = nullptr;
  Animator* anim = nullptr;
  EventCounter* counter = nullptr;
};

TEST_F(AnimatorTest, StartsInDefaultStateAndFollowsBoolTransitions) {
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  anim->SetBool("Run", true);
  Frames(1);
  EXPECT_TRUE(anim->IsInState("Run"));
  EXPECT_EQ(anim->CurrentClipName(), "RunClip");
  anim->SetBool("Run", false);
  Frames(1);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
}

// Animators of one controller share its resolved tables; a controller made after the first one is
// gone (its memory may be reused) resolves its own names, here with the parameters in another order.
TEST_F(AnimatorTest, AnimatorsOfOneControllerShareItAndANewControllerResolvesItsOwnNames) {
  Animator* second = world.CreateObject("Second")->AddComponent<Animator>();
  second->SetController(Parse(kController));
  anim->SetController(Parse(kController));  // the first copy has no owner left
  second->SetBool("Run", true);
  Frames(1);
  EXPECT_TRUE(second->IsInState("Run"));
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  nlohmann::json swapped = nlohmann::json::parse(kController);
  std::swap(swapped["parameters"][0], swapped["parameters"][1]);  // "Die" first, then "Run"
  second->SetController(nullptr);
  anim->SetController(nullptr);
  Frames(1);  // both let go of their controllers
  Animator* third = world.CreateObject("Third")->AddComponent<Animator>();
  third->SetController(Parse(swapped.dump()));
  third->SetBool("Run", true);
  Frames(1);
  EXPECT_TRUE(third->IsInState("Run"));
}

TEST_F(AnimatorTest, NumericConditionsCompareWithThreshold) {
  struct Case {
    int count;
    bool moves;
  };
  for (const Case c : {Case{2, false}, Case{3, true}}) {
    anim->Play("Idle");
    anim->SetInteger("count", c.count);
    Frames(1);
    EXPECT_EQ(anim->IsInState("Many"), c.moves) << c.count;
  }
  anim->SetInteger("count", 0);
  anim->SetFloat("blend", -1.0f);
  Frames(1);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
}

TEST_F(AnimatorTest, TriggerIsConsumedOnceByItsTransition) {
  anim->SetTrigger("fly");
  Frames(1);
  ASSERT_EQ(anim->CurrentStateName(), "Fly");
  // Fly ends after 1 s and goes back to Idle; the consumed trigger must not send it to Fly again.
  Frames(12);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  // A trigger reset before the animator runs never fires.
  anim->SetTrigger("fly");
  anim->ResetTrigger("fly");
  Frames(2);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
}

TEST_F(AnimatorTest, AnyTransitionDoesNotRestartTheCurrentState) {
  anim->SetBool("Die", true);
  Frames(1);
  ASSERT_EQ(anim->CurrentStateName(), "Die");
  Frames(5);
  // Still the same Die, 0.5 s in: not re-entered every frame while "Die" holds.
  EXPECT_NEAR(anim->NormalizedTime(), 0.5f / 2.0f, 1e-4f);
}

TEST_F(AnimatorTest, PlayJumpsToStateByStateOrClipName) {
  struct Case {
    const char* name;
    const char* state;
  };
  for (const Case c : {Case{"Throw", "Throw"}, Case{"RunClip", "Run"}, Case{"Fly", "Fly"}}) {
    anim->Play(c.name);
    EXPECT_EQ(anim->CurrentStateName(), c.state) << c.name;
    EXPECT_FLOAT_EQ(anim->NormalizedTime(), 0.0f);
  }
  anim->Play("Idle", 0, 0.5f);
  EXPECT_FLOAT_EQ(anim->NormalizedTime(), 0.5f);
  // Playing the current state again without a time keeps its time; with a time it restarts.
  anim->Play("Idle");
  EXPECT_FLOAT_EQ(anim->NormalizedTime(), 0.5f);
  anim->Play("Idle", 0, 0.0f);
  EXPECT_FLOAT_EQ(anim->NormalizedTime(), 0.0f);
}

// A layer whose search found nothing is passed over until something the search reads changes: each
// change below comes after frames in which the figure stood still, and must still move it, with
// and without animation events in the controller.
TEST_F(AnimatorTest, AStillLayerMovesAgainWhenAParameterItsStateOrTheControllerChanges) {
  nlohmann::json withoutEvents = nlohmann::json::parse(kController);
  withoutEvents.erase("events");
  nlohmann::json runsAtOnce = withoutEvents;
  runsAtOnce["parameters"][0]["default"] = true;  // "Run"
  struct Case {
    const char* what;
    std::function<void()> before;
    std::function<void()> change;
    int frames;
    const char* state;
  };
  const std::vector<Case> cases = {
      {"bool", [] {}, [&] { anim->SetBool("Run", true); }, 1, "Run"},
      {"trigger", [] {}, [&] { anim->SetTrigger("fly"); }, 1, "Fly"},
      {"int", [] {}, [&] { anim->SetInteger("count", 3); }, 1, "Many"},
      {"float", [&] { anim->Play("Many"); }, [&] { anim->SetFloat("blend", -1.0f); }, 1, "Idle"},
      // Run goes back to Idle at once while "Run" is off.
      {"play", [] {}, [&] { anim->Play("Run"); }, 1, "Idle"},
      {"controller", [] {}, [&] { anim->SetController(Parse(runsAtOnce.dump())); }, 1, "Run"},
      // Fly waits for its exit time, frame after frame with nothing set.
      {"exit time", [&] { anim->SetTrigger("fly"); }, [] {}, 8, "Idle"},
  };
  for (const std::string& text : {std::string(kController), withoutEvents.dump()}) {
    for (const Case& c : cases) {
      anim->SetController(Parse(text));
      c.before();
      Frames(4);
      c.change();
      Frames(c.frames);
      EXPECT_EQ(anim->CurrentStateName(), c.state) << c.what << (text == kController ? "" : ", without events");
    }
  }
}

TEST_F(AnimatorTest, SpeedZeroFreezesTimeEventsAndTransitions) {
  anim->Play("Throw");
  Frames(1);
  const float t = anim->NormalizedTime();
  anim->speed = 0.0f;
  anim->SetBool("Die", true);
  Frames(10);
  EXPECT_EQ(anim->CurrentStateName(), "Throw");
  EXPECT_FLOAT_EQ(anim->NormalizedTime(), t);
  EXPECT_EQ(counter->hits, 0);
  anim->speed = 1.0f;
  Frames(1);
  EXPECT_EQ(anim->CurrentStateName(), "Die");
}

TEST_F(AnimatorTest, SpeedScalesStateTime) {
  anim->Play("Idle");
  anim->speed = 2.0f;
  Frames(2);  // 0.2 s at speed 2
  EXPECT_NEAR(anim->NormalizedTime(), 0.4f, 1e-5f);
}

TEST_F(AnimatorTest, AnimationEventFiresOncePerLoopAtItsTime) {
  anim->Play("Throw");
  struct Case {
    int frames;
    int hits;
  };
  // 0.1 s frames: the event at 0.25 s falls in the third frame of each 1 s loop.
  for (const Case c : {Case{2, 0}, Case{1, 1}, Case{7, 1}, Case{3, 2}, Case{10, 3}}) {
    Frames(c.frames);
    EXPECT_EQ(counter->hits, c.hits) << "after " << c.frames << " more frames";
  }
  for (float at : counter->hitTimes) EXPECT_NEAR(engine::Repeat(at, 1.0f), 0.3f, 1e-4f);
}

// Whether a step looks for events is decided by the controller bound: switching to one without
// events and back, each loop of Throw fires its event only while the one with events is bound,
// and time and transitions go on the same either way.
TEST_F(AnimatorTest, EventsFireOnlyWhileAControllerWithEventsIsBound) {
  nlohmann::json withoutEvents = nlohmann::json::parse(kController);
  withoutEvents.erase("events");
  struct Case {
    bool events;
    int hits;  // after one more loop of Throw
  };
  int loops = 0;
  for (const Case c : {Case{false, 0}, Case{true, 1}, Case{false, 1}, Case{true, 2}, Case{true, 3}}) {
    anim->SetController(Parse(c.events ? std::string(kController) : withoutEvents.dump()));
    anim->Play("Throw", 0, 0.0f);
    Frames(10);  // one 1 s loop, its event at 0.25 s
    ++loops;
    EXPECT_EQ(counter->hits, c.hits) << "loop " << loops << (c.events ? "" : ", without events");
    EXPECT_NEAR(anim->NormalizedTime(), 1.0f, 1e-4f);
    anim->SetBool("Die", true);
    Frames(1);
    EXPECT_EQ(anim->CurrentStateName(), "Die");
    anim->SetBool("Die", false);
  }
}

TEST_F(AnimatorTest, LongFrameFiresEveryLoopItCrosses) {
  anim->Play("Throw");
  world.time().maximumDeltaTime = 10.0f;
  Frames(1, 3.0f);  // loops 0, 1 and 2 each pass 0.25 s
  EXPECT_EQ(counter->hits, 3);
}

TEST_F(AnimatorTest, BadNamesAreReportedOnceWithTheObjectName) {
  struct Case {
    std::function<void()> act;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[&] { anim->Play("Nope"); }, "Figure: Animator: no state \"Nope\""},
      {[&] { anim->SetBool("Missing", true); }, "Figure: Animator: parameter \"Missing\" does not exist"},
      {[&] { anim->SetTrigger("Run"); }, "Figure: Animator: parameter \"Run\" is a bool, not a trigger"},
  };
  for (const Case& c : cases) {
    c.act();
    c.act();
    EXPECT_EQ(log->Count(c.line), 1u) << c.line;
  }
  EXPECT_EQ(anim->CurrentStateName(), "Idle");  // nothing changed
}

// An id names a parameter, not a place in one controller: it finds it in whichever controller is
// bound, by then or after a change, with the same answers and reports as the name.
TEST_F(AnimatorTest, ParameterIdsFindTheirParameterInWhicheverControllerIsBound) {
  constexpr engine::AnimatorParameterId kRunId("Run");
  constexpr engine::AnimatorParameterId kCountId("count");
  static_assert(kRunId.hash() == engine::AnimatorParameterId::Hash("Run"));
  nlohmann::json reordered = nlohmann::json::parse(kController);
  std::swap(reordered["parameters"][0], reordered["parameters"][4]);  // "count" first, "Run" fifth
  nlohmann::json withoutRun = nlohmann::json::parse(kController);
  withoutRun["parameters"].erase(0);
  struct Case {
    const char* what;
    std::string controller;
    bool runKnown;
  };
  const std::vector<Case> cases = {
      {"first controller", kController, true},
      {"parameters reordered", reordered.dump(), true},
      {"no \"Run\"", withoutRun.dump(), false},
      {"back to the first", kController, true},
  };
  for (const Case& c : cases) {
    anim->SetController(Parse(c.controller));
    anim->SetBool(kRunId, true);
    anim->SetInteger(kCountId, 5);
    EXPECT_EQ(anim->GetBool(kRunId), c.runKnown) << c.what;
    EXPECT_EQ(anim->GetBool("Run"), c.runKnown) << c.what;
    EXPECT_EQ(anim->GetInteger("count"), 5) << c.what;  // the id set "count", not whatever sits first
    EXPECT_FALSE(anim->GetBool("Die")) << c.what;
    Frames(1);
    EXPECT_EQ(anim->CurrentStateName(), c.runKnown ? "Run" : "Many") << c.what;
    anim->SetBool(kRunId, false);
    anim->SetInteger(kCountId, 0);
    anim->SetFloat("blend", -1.0f);  // Many's way back
    Frames(2);
    EXPECT_EQ(anim->CurrentStateName(), "Idle") << c.what;
  }
  EXPECT_EQ(log->Count("Figure: Animator: parameter \"Run\" does not exist"), 1u);
  // Unknown names and wrong types report as by name, once for both ways of asking.
  anim->SetBool(engine::AnimatorParameterId("Missing"), true);
  anim->SetBool("Missing", true);
  anim->SetTrigger(kRunId);
  anim->SetTrigger("Run");
  EXPECT_EQ(log->Count("Figure: Animator: parameter \"Missing\" does not exist"), 1u);
  EXPECT_EQ(log->Count("Figure: Animator: parameter \"Run\" is a bool, not a trigger"), 1u);
  EXPECT_FALSE(anim->GetBool(engine::AnimatorParameterId("Missing")));
  // Several at once set what one call after another would, and report the same.
  anim->SetBools({{kRunId, true}, {engine::AnimatorParameterId("Nope"), true}, {engine::AnimatorParameterId("Die"), true}});
  EXPECT_TRUE(anim->GetBool("Run"));
  EXPECT_TRUE(anim->GetBool("Die"));
  EXPECT_EQ(log->Count("Figure: Animator: parameter \"Nope\" does not exist"), 1u);
  anim->SetController(nullptr);
  anim->SetBools({{kRunId, false}});  // no controller: nothing to set, reported as by one call
  EXPECT_EQ(log->Count("Figure: Animator: no controller"), 1u);
}

// A kept list of bools is looked up once per controller: another controller, one with the names in
// other places or without one, or the same one bound again after none, sets the right parameters.
TEST_F(AnimatorTest, KeptBoolListsFollowTheBoundController) {
  static const engine::AnimatorBools kPose({{engine::AnimatorParameterId("Die"), false},
                                            {engine::AnimatorParameterId("Run"), true},
                                            {engine::AnimatorParameterId("Run"), false},
                                            {engine::AnimatorParameterId("Run"), true}});
  const engine::AnimatorBools other({{engine::AnimatorParameterId("Die"), true}});
  nlohmann::json reordered = nlohmann::json::parse(kController);
  std::swap(reordered["parameters"][0], reordered["parameters"][1]);  // "Die" first, "Run" second
  nlohmann::json withoutRun = nlohmann::json::parse(kController);
  withoutRun["parameters"].erase(0);
  const auto first = Parse(kController);
  struct Case {
    const char* what;
    std::shared_ptr<AnimatorController> controller;
    bool runKnown;
  };
  const std::vector<Case> cases = {
      {"first controller", first, true},
      {"parameters swapped", Parse(reordered.dump()), true},
      {"no \"Run\"", Parse(withoutRun.dump()), false},
      {"none", nullptr, false},
      {"the first again", first, true},
  };
  for (const Case& c : cases) {
    anim->SetController(c.controller);
    for (int round = 0; round < 2; ++round) {  // looked up, then by the kept indices
      anim->SetBools(other);
      anim->SetBools(kPose);
      EXPECT_EQ(anim->GetBool("Run"), c.runKnown) << c.what << " round " << round;
      EXPECT_FALSE(anim->GetBool("Die")) << c.what << " round " << round;
      anim->SetBool("Run", false);
    }
    anim->SetBools(kPose);
    Frames(1);
    EXPECT_EQ(anim->CurrentStateName(), c.controller ? (c.runKnown ? "Run" : "Idle") : "") << c.what;
  }
  EXPECT_EQ(log->Count("Figure: Animator: parameter \"Run\" does not exist"), 1u);
}

TEST_F(AnimatorTest, ControllerProblemsReportedOnceAndSkipped) {
  auto bad = Parse(R"({"parameters":[{"name":"go","type":"trigger"}],
    "states":[{"name":"A"},{"name":"B"}],
    "transitions":[{"from":"A","to":"Ghost","conditions":[{"parameter":"go"}]},
                   {"from":"A","to":"B","conditions":[{"parameter":"go"}]}],
    "events":[{"state":"A","time":0.0,"operation":"NoSuchOp"}]})");
  anim->SetController(bad);
  anim->SetTrigger("go");
  Frames(3);
  EXPECT_EQ(anim->CurrentStateName(), "B");  // the bad transition is skipped, the next one fires
  EXPECT_EQ(log->Count("Figure: Animator: layer \"Base\": transition to unknown state \"Ghost\""), 1u);
  EXPECT_EQ(log->Count("Figure: Animator: animation event \"NoSuchOp\" in state \"A\": no component has it"), 1u);
}

TEST(AnimatorControllerJson, MalformedDataGivesAnError) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"([])", "an animator controller must be a JSON object"},
      {R"({"parameters":[{"name":"x","type":"vector"}]})", "parameter 0: unknown type \"vector\" (bool, trigger, int, float)"},
      {R"({"parameters":[{"name":"x","type":"bool"},{"name":"x","type":"int"}]})", "parameter 1: parameter \"x\" declared twice"},
      {R"({"states":[{"clip":"a"}]})", "layer 0: state 0: missing string \"name\""},
      {R"({"states":[{"name":"a","length":-1}]})", "layer 0: state 0: \"length\" must not be negative"},
      {R"({"transitions":[{"from":"a","to":"b","conditions":[{"parameter":"p","mode":"maybe"}]}]})",
       "layer 0: transition 0: unknown condition mode \"maybe\""},
      {R"({"stats":[]})", "unknown field \"stats\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(AnimatorController::FromJson(nlohmann::json::parse(c.json), &error), nullptr) << c.json;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace

// The animator system steps animators in the order a search of the scene by type lists them
// (objects by creation, then components by attach), however they were added, disabled or
// deactivated meanwhile; disabled ones and those on inactive objects do not advance.
class StepOrderProbe : public engine::Component {
 public:
  ENGINE_COMPONENT(StepOrderProbe)
  static void Describe(engine::TypeBuilder<StepOrderProbe>& t) { t.Operation("Hit", &StepOrderProbe::Hit); }
  void Hit() { order->push_back(gameObject().name()); }
  std::vector<std::string>* order = nullptr;
};

TEST(AnimatorSystemOrder, StepsInSceneSearchOrder) {
  engine::World world;
  engine::RegisterSystemsComponents(world.registry());
  world.registry().Register<StepOrderProbe>();
  world.log().ClearSinks();
  const auto controller = Parse(R"({"parameters":[],"states":[{"name":"S","length":1.0}],
    "events":[{"state":"S","time":0.05,"operation":"Hit"}]})");
  std::vector<std::string> order;
  std::vector<engine::GameObject*> objs;
  for (const char* name : {"a", "b", "c", "d"}) {
    objs.push_back(world.CreateObject(name));
    objs.back()->AddComponent<StepOrderProbe>()->order = &order;
  }
  // Animators attached out of order, one toggled off and on again, one on an object that goes inactive.
  for (int i : {2, 0, 3, 1}) objs[static_cast<size_t>(i)]->AddComponent<Animator>()->SetController(controller);
  objs[0]->GetComponent<Animator>()->SetEnabled(false);
  objs[0]->GetComponent<Animator>()->SetEnabled(true);
  objs[1]->SetActive(false);
  objs[3]->GetComponent<Animator>()->SetEnabled(false);
  world.Frame(0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
  std::vector<std::string> searched;
  for (Animator* a : world.FindObjectsOfType<Animator>())
    if (a->enabled()) searched.push_back(a->gameObject().name());
  EXPECT_EQ(searched, order);

  order.clear();
  objs[1]->SetActive(true);
  objs[3]->GetComponent<Animator>()->SetEnabled(true);
  world.Destroy(objs[2]);
  world.time().maximumDeltaTime = 10.0f;
  world.Frame(1.0f);  // a whole loop: each running animator's event fires once
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "d"}));
}
