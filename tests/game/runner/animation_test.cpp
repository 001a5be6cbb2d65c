/*
 * Checks how a figure's named animation operations, its death and its knitting move change the
 * animators, the tag, the stack and the scale. The animation tests build a RunnerWorld, call
 * Begin, and then use Make to hang a second animator below the figure, which reveals whether an
 * operation reaches only the figure's own animator or the children too. Bools can be read straight
 * after a call, while state changes and triggers need at least one frame. The death tests step
 * through game time around each delay to pin down when a body shrinks or disappears.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/animator.h"
#include "runner_world.h"

using runner_test::RunnerWorld;
using runner_test::WorldOptions;

namespace {

const char* const kBools[] = {"Run", "Hide", "go", "Die", "waitIdle", "Hang"};

// The figure at index 0 seen from both sides. Own and child keep separate parameter values, so any
// difference between them after an operation shows which animators it addressed.
struct Figure {
  game::PlacementBehaviour* pb = nullptr;
  engine::Animator* own = nullptr;
  engine::Animator* child = nullptr;  // an extra animated part
};

// Call it after Begin, as the tests do, because the figure's animator handle is dereferenced here.
// The new part shares the figure's controller, so both know the same parameters and states.
Figure Make(RunnerWorld& w) {
  Figure f;
  f.pb = w.Pb(0);
  f.own = f.pb->myAnimator.Get();
  engine::GameObject* part = w.world.CreateObject("Part", w.At(0));
  f.child = part->AddComponent<engine::Animator>();
  f.child->SetController(f.own->controller.get());
  return f;
}

void SetAll(engine::Animator& a, bool v) {
  for (const char* b : kBools) a.SetBool(b, v);
}

using Bools = std::map<std::string, bool>;

// Looks only at the names listed in expected. A bool that a case leaves out is not checked at all.
void Expect(engine::Animator& a, const Bools& expected, const std::string& what) {
  for (const auto& [name, v] : expected) EXPECT_EQ(a.GetBool(name), v) << what << " " << name;
}

TEST(FigureAnimation, StateOperationsOnOwnAndChildAnimators) {
  struct Case {
    const char* op;
    // Chosen so that a change can be seen: operations that mainly clear bools start from true, and
    // those that mainly set them start from false.
    bool start;       // every bool starts at this value
    Bools own;
    Bools child;      // untouched names keep the start value
  } cases[] = {
      {"SetAnimToWaitingIdle", false, {{"waitIdle", true}, {"Run", false}}, {{"waitIdle", false}}},
      {"SetAnimToIdle", false, {{"Hide", true}, {"Run", false}}, {{"Hide", true}, {"Run", false}}},
      {"SetAnimToDie", true, {{"Run", false}, {"Hide", false}, {"go", false}, {"Die", true}},
       {{"Run", false}, {"Hide", false}, {"go", false}, {"Die", true}}},
      {"SetAnimToRun", true, {{"Hide", false}, {"go", false}, {"Die", false}, {"Run", true}, {"waitIdle", false}},
       {{"Hide", false}, {"go", false}, {"Die", false}, {"Run", true}, {"waitIdle", true}}},
      {"SetAnimToHang", true, {{"Hang", true}, {"Run", false}, {"Hide", false}}, {{"Hang", true}, {"Run", true}}},
  };
  for (const Case& c : cases) {
    // A new world for each case, so no bool set by one operation can leak into the next.
    RunnerWorld w;
    w.Begin();
    Figure f = Make(w);
    SetAll(*f.own, c.start);
    SetAll(*f.child, c.start);
    // Operations are called by name, and a false return stops the test before the bools are
    // compared. Two differ between the animators: SetAnimToRun clears waitIdle only on the own
    // one, and SetAnimToHang clears Run only there.
    ASSERT_TRUE(f.pb->CallOperation(c.op)) << c.op;
    Expect(*f.own, c.own, std::string(c.op) + " own");
    Expect(*f.child, c.child, std::string(c.op) + " child");
  }
}

TEST(FigureAnimation, TriggersReachTheirStates) {
  struct Case {
    const char* op;
    const char* state;
  } cases[] = {{"SetAnimToSneak", "Sneak"}, {"SetAnimToFly", "Fly"}};
  for (const Case& c : cases) {
    WorldOptions o;
    // With play off, the figure does not start running by itself, which would otherwise set the
    // Run bool while the triggers are being tested.
    o.playing = false;
    RunnerWorld w(o);
    w.Begin();
    Figure f = Make(w);
    f.pb->CallOperation(c.op);
    // A trigger is only a request until the animator next updates, so a frame must pass before the
    // state can be read.
    w.Frames(1);
    EXPECT_TRUE(f.own->IsInState(c.state)) << c.op;
    EXPECT_TRUE(f.child->IsInState(c.state)) << c.op;
    f.pb->SetAnimResetFly();
    w.Frames(1);
    EXPECT_TRUE(f.own->IsInState("Run")) << c.op;
  }
}

TEST(FigureAnimation, ResetRunClearsAPendingSneakOnlyOnTheOwnAnimator) {
  WorldOptions o;
  o.playing = false;
  RunnerWorld w(o);
  w.Begin();
  Figure f = Make(w);
  f.own->SetTrigger("sneak");
  f.child->SetTrigger("sneak");
  // No frame has run since the triggers were set, so both are still pending. The reset withdraws
  // the figure's own, while the child's survives and fires in the next frame.
  f.pb->SetAnimToResetRun();
  w.Frames(1);
  EXPECT_FALSE(f.own->IsInState("Sneak"));
  EXPECT_TRUE(f.child->IsInState("Sneak"));
}

// The field once works as a latch: it stays false while play is off, and the first playing frame
// sets it together with Run on both animators.
TEST(FigureAnimation, RunStartsOnceWhenThePlayBegins) {
  WorldOptions o;
  o.playing = false;
  RunnerWorld w(o);
  w.Begin();
  Figure f = Make(w);
  w.Frames(2);
  EXPECT_FALSE(f.pb->once);
  EXPECT_FALSE(f.own->GetBool("Run"));
  w.gm->isPlaying = true;
  w.Frames(1);
  EXPECT_TRUE(f.pb->once);
  EXPECT_TRUE(f.own->GetBool("Run"));
  EXPECT_TRUE(f.child->GetBool("Run"));
  // Cleared by hand to see whether the next playing frame sets it again. It must not, because once
  // is already true.
  f.own->SetBool("Run", false);
  w.Frames(1);
  EXPECT_FALSE(f.own->GetBool("Run"));  // only the first time
}

TEST(FigureAnimation, NewFigureJoinsTheLeaderInStep) {
  RunnerWorld w;
  w.Begin();
  w.pm->mainCharacter.Reset();
  w.Frames(2);
  // The leader has to be in Run beforehand, or the check on the new figure would prove nothing
  // about matching it.
  ASSERT_TRUE(w.Pb(0)->myAnimator->IsInState("Run"));
  w.sm->CreateStacks(1);
  w.Frames(1);
  EXPECT_EQ(w.Pb(1)->myAnimator->CurrentStateName(), "Run");
}

TEST(FigureDeath, KillMeTimingAndEffects) {
  WorldOptions o;
  o.placedFigures = 2;
  RunnerWorld w(o);
  w.Begin();
  w.pm->mainCharacter.Reset();
  engine::GameObject* fig = w.At(1);
  // The raw pointer fig dangles once the body is destroyed, so the handle is what tells whether it
  // still exists.
  auto h = engine::Handle<engine::GameObject>::From(fig);
  game::PlacementBehaviour* pb = w.Pb(1);
  // Tag, haptic, list, count and the Die bool all change within this call, before any frame. Only
  // the Die state and the removal come later.
  pb->KillMe();
  EXPECT_EQ(fig->tag(), "Untagged");
  EXPECT_EQ(w.HapticCount(engine::HapticType::SoftImpact), 1u);
  EXPECT_EQ(w.sm->myStackList.size(), 1u);
  EXPECT_EQ(w.sm->stackmanCount, 1);
  EXPECT_TRUE(pb->myAnimator->GetBool("Die"));
  w.Frames(2);
  EXPECT_TRUE(pb->myAnimator->IsInState("Die"));
  w.sm->CreateListAgain();
  EXPECT_EQ(w.sm->myStackList.size(), 1u);  // untagged: no rebuild finds it again
  // The body is still there after two frames and 3.8 s, and gone 0.3 s later, which places its
  // removal at about 4 s.
  w.Seconds(3.8f);
  EXPECT_TRUE(h);
  w.Seconds(0.3f);
  EXPECT_FALSE(h);
}

TEST(FigureDeath, DroneVerdicts) {
  struct Case {
    bool shouldDie;
    const char* line;
    int countAfter;
    const char* tag;
  } cases[] = {{false, "live", 2, "StackMan"}, {true, "die", 1, "Untagged"}};
  for (const Case& c : cases) {
    RunnerWorld w;
    w.Begin();
    game::PlacementBehaviour* pb = w.Pb(0);
    pb->shouldDie = c.shouldDie;
    // Counted beforehand so that only the change matters: a death adds one particle system and a
    // survival adds none.
    const size_t splashes = w.world.FindObjectsOfType<engine::ParticleSystem>().size();
    pb->CheckIfRightArea();
    EXPECT_TRUE(w.log->Contains(c.line));
    EXPECT_EQ(w.sm->stackmanCount, c.countAfter);
    EXPECT_EQ(w.At(0)->tag(), c.tag);
    EXPECT_EQ(pb->myAnimator->GetBool("Die"), c.shouldDie);
    EXPECT_EQ(w.world.FindObjectsOfType<engine::ParticleSystem>().size(), splashes + (c.shouldDie ? 1u : 0u));
  }
}

// The same figure is judged twice. First it survives and is given its sword and shield without a
// haptic, then shouldDie is set and the second call kills it.
TEST(FigureDeath, LevelEndVerdicts) {
  RunnerWorld w;
  w.Begin();
  w.pm->mainCharacter.Reset();
  game::PlacementBehaviour* pb = w.Pb(0);
  auto* sword = w.world.CreateObject("Sword");
  auto* shield = w.world.CreateObject("Shield");
  sword->SetActive(false);
  shield->SetActive(false);
  pb->sword = engine::Handle<engine::GameObject>::From(sword);
  pb->shiled = engine::Handle<engine::GameObject>::From(shield);
  pb->CheckLevelEndStatus();
  EXPECT_TRUE(sword->activeSelf());
  EXPECT_TRUE(shield->activeSelf());
  EXPECT_TRUE(w.haptics.empty());

  pb->shouldDie = true;
  pb->CheckLevelEndStatus();
  EXPECT_EQ(w.HapticCount(engine::HapticType::SoftImpact), 1u);
  EXPECT_EQ(w.At(0)->tag(), "Untagged");
  EXPECT_TRUE(pb->myAnimator->GetBool("Die"));
  // Still at full size at 0.9 s, since the shrinking waits for 1 s. By 2.1 s the wait and the 1 s
  // of shrinking are both over.
  w.Seconds(0.9f);
  EXPECT_FLOAT_EQ(w.At(0)->transform().localScale().x, game::kFigureRestScale);
  w.Seconds(1.2f);  // DoScaleZero after 1 s, shrinking over 1 s
  EXPECT_NEAR(w.At(0)->transform().localScale().x, 0.0f, 1e-6f);
}

TEST(FigureDeath, BloodSplashTakesTheFigureColourAndGoesAway) {
  RunnerWorld w;
  w.Begin();
  w.pm->mainCharacter.Reset();
  w.At(0)->transform().SetPosition({0.5f, 0.0f, 2.0f});
  w.Pb(0)->BloodSplash();
  auto splashes = w.world.FindObjectsOfType<engine::ParticleSystem>();
  ASSERT_EQ(splashes.size(), 1u);
  // The splash keeps the figure's x and z but appears 0.3 above it, so a figure at height 0 gives
  // y 0.3.
  EXPECT_EQ(splashes[0]->transform().position(), engine::Vec3(0.5f, 0.3f, 2.0f));
  EXPECT_TRUE(engine::ColorEquals(splashes[0]->startColor, runner_test::FigureColor(w)));
  w.Seconds(2.0f);
  EXPECT_TRUE(w.world.FindObjectsOfType<engine::ParticleSystem>().empty());
}

TEST(FigureKnit, ChildrenTwoAndThreeSwapSides) {
  RunnerWorld w;
  w.Begin();
  // The loop below tops the figure up to four children, because DoKnit moves those at index 2 and
  // 3.
  engine::GameObject* fig = w.At(0);
  while (fig->transform().childCount() < 4) w.world.CreateObject("Knit", fig);
  game::PlacementBehaviour* pb = w.Pb(0);
  pb->DoKnit();
  w.Seconds(0.5f);
  EXPECT_FLOAT_EQ(fig->transform().GetChild(2)->localPosition().x, -3.5f);
  EXPECT_FLOAT_EQ(fig->transform().GetChild(3)->localPosition().x, 3.5f);
  // The second call sends each child back across, so the sides alternate with every call. The half
  // second lets the first move finish before the next begins.
  pb->DoKnit();
  w.Seconds(0.5f);
  EXPECT_FLOAT_EQ(fig->transform().GetChild(2)->localPosition().x, 3.5f);
  EXPECT_FLOAT_EQ(fig->transform().GetChild(3)->localPosition().x, -3.5f);
}

}  // namespace
