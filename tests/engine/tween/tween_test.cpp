/*
 * Steps tweens through world frames of chosen length and compares what they write with values
 * worked out by hand. The fixture owns one world with one object and one Holder; a test starts
 * tweens on them, moves the clock with Run or Frame, then reads back the value, the callback
 * counts and the handle state. Since a tween reads its start only when it begins to play, the
 * order of assignments, tween creation and frames matters throughout. The last two tests make
 * their own worlds to check handle lifetime and the separation between worlds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/material.h"
#include "engine/tween.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::TweenHandle;
using engine::Vec3;

// A component whose plain fields are tweened, like game managers do with their own values.
class Holder : public engine::Component {
 public:
  ENGINE_COMPONENT(Holder)
  float value = 0.0f;
  // Target of the whole-number tweens, which need an int getter and setter.
  int rainbowFloat = 0;
};

class TweenTest : public ::testing::Test {
 protected:
  // Frames of exactly representable length keep the tween clock free of rounding.
  void Run(float seconds, float dt = 0.125f) {
    // Rounds to the nearest whole number of frames, so Run(0.5f) is 0.5 / 0.125 = 4 frames. A span
    // that is not a multiple of dt is not run exactly, which is why the tests use multiples of
    // 0.125 or call Frame themselves.
    const int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) world.Frame(dt);
  }
  // Linear easing makes expected values plain proportions: from 0 to 10 over 1 s is 2.5 after 0.25
  // s. The target is the component, so killing by holder or destroying it ends the tween. The
  // returned handle can be chained further.
  TweenHandle FloatTween(float to, float duration) {
    return engine::To<float>([this] { return holder->value; }, [this](float v) { holder->value = v; }, to, duration)
        .SetTarget(holder)
        .SetEase(Ease::Linear);
  }
  engine::TweenSystem& tweens() { return world.system<engine::TweenSystem>(); }

  // The order of these three members matters: each initializer uses the member declared above it.
  engine::World world;
  engine::GameObject* object = world.CreateObject("subject");
  Holder* holder = object->AddComponent<Holder>();
};

TEST_F(TweenTest, UnnamedEasingIsOutQuadAndStartValueIsReadWhenPlayBegins) {
  // A start captured at creation would show up below: from 2 the halfway value would be 2 + 8 *
  // 0.75 = 8, not 7.5.
  holder->value = 2.0f;
  engine::To<float>([this] { return holder->value; }, [this](float v) { holder->value = v; }, 10.0f, 1.0f)
      .SetTarget(holder);
  holder->value = 0.0f;  // changed before the first update: this is the start
  Run(0.5f);
  EXPECT_FLOAT_EQ(holder->value, 7.5f);  // OutQuad(0.5) = 0.75
  Run(0.5f);
  // Compared exactly: the last write has to be the end value itself, with no interpolation error
  // left in it.
  EXPECT_EQ(holder->value, 10.0f);
  EXPECT_EQ(tweens().activeCount(), 0u);
}

struct LoopCase {
  const char* name;
  int loops;
  LoopType type;
  std::vector<std::pair<float, float>> samples;  // (seconds since start, value) in time order
  // False for the rows with -1 loops, which run until killed and never call OnComplete.
  bool completes;
};

TEST_F(TweenTest, LoopsRestartOrGoBackAndForthAndCompleteOnlyWhenCounted) {
  // In "yoyo x2" at 1.25 s the second pass is 0.25 s into its way back, so 10 - 2.5 = 7.5. A pass
  // boundary belongs to the next pass while one is left: "restart forever" reads 0 at 30 s, but
  // "restart x2" stays at 10 when its last pass ends at 2 s. In "yoyo forever", 41 s opens a
  // backward pass and so reads 10.
  const std::vector<LoopCase> cases = {
      {"once", 1, LoopType::Restart, {{0.5f, 5.0f}, {1.0f, 10.0f}}, true},
      {"zero means once", 0, LoopType::Yoyo, {{1.0f, 10.0f}}, true},
      {"restart x2", 2, LoopType::Restart, {{0.5f, 5.0f}, {1.25f, 2.5f}, {1.75f, 7.5f}, {2.0f, 10.0f}}, true},
      {"yoyo x2", 2, LoopType::Yoyo, {{0.5f, 5.0f}, {1.25f, 7.5f}, {1.75f, 2.5f}, {2.0f, 0.0f}}, true},
      {"yoyo x3", 3, LoopType::Yoyo, {{1.5f, 5.0f}, {2.25f, 2.5f}, {3.0f, 10.0f}}, true},
      {"restart forever", -1, LoopType::Restart, {{0.75f, 7.5f}, {10.25f, 2.5f}, {30.0f, 0.0f}}, false},
      {"yoyo forever", -1, LoopType::Yoyo, {{3.25f, 7.5f}, {20.5f, 5.0f}, {41.0f, 10.0f}}, false},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row leaves its own end value behind, and the next tween would take that as its
    // start.
    holder->value = 0.0f;
    int completed = 0;
    TweenHandle h = FloatTween(10.0f, 1.0f).SetLoops(c.loops, c.type).OnComplete([&] { ++completed; });
    float now = 0.0f;
    for (const auto& [at, expected] : c.samples) {
      // Sample times count from the start of the tween, so only the gap since the last sample is
      // run.
      Run(at - now);
      now = at;
      EXPECT_NEAR(holder->value, expected, 1e-4f) << "at " << at;
    }
    Run(1.0f);  // a counted loop stays finished
    EXPECT_EQ(completed, c.completes ? 1 : 0);
    EXPECT_EQ(h.IsActive(), !c.completes);
    // Endless rows are still playing here and would go on writing to holder during the next row.
    h.Kill();
  }
}

TEST_F(TweenTest, DelayHoldsTheStartAndCarriesOverTheRestOfTheFrame) {
  holder->value = 1.0f;
  int completed = 0;
  FloatTween(10.0f, 1.0f).SetDelay(0.5f).OnComplete([&] { ++completed; });
  Run(0.25f);
  EXPECT_EQ(holder->value, 1.0f);
  // A tween that is still waiting out its delay already counts as tweening its target.
  EXPECT_TRUE(tweens().IsTweening(holder));
  holder->value = 2.0f;  // still waiting: the tween will start from here
  // This frame uses up the last 0.25 s of the delay exactly, leaving no time to play, so the value
  // stays at the new start.
  world.Frame(0.25f);
  EXPECT_FLOAT_EQ(holder->value, 2.0f);
  // Half of the way from 2 to 10 is 2 + 8 * 0.5 = 6.
  Run(0.5f);
  EXPECT_FLOAT_EQ(holder->value, 6.0f);
  Run(0.5f);
  EXPECT_EQ(holder->value, 10.0f);
  EXPECT_EQ(completed, 1);

  // The part of a frame left after the delay already plays.
  holder->value = 0.0f;
  FloatTween(10.0f, 1.0f).SetDelay(0.125f);
  // 0.25 s less the 0.125 s delay leaves 0.125 s of play, hence 10 * 0.125 = 1.25. Dropping the
  // remainder would make every delayed tween late by up to a frame.
  world.Frame(0.25f);
  EXPECT_FLOAT_EQ(holder->value, 1.25f);
}

TEST_F(TweenTest, KillLeavesTheValueAndKillWithCompleteJumpsToTheEndOnce) {
  int completed = 0;
  TweenHandle h = FloatTween(10.0f, 1.0f).OnComplete([&] { ++completed; });
  Run(0.25f);
  h.Kill();
  EXPECT_FALSE(h.IsActive());
  // Long enough for the tween to have finished, so a kill that only paused it would be noticed.
  Run(1.0f);
  EXPECT_FLOAT_EQ(holder->value, 2.5f);
  EXPECT_EQ(completed, 0);

  // Starts from the 2.5 that the killed tween left behind.
  h = FloatTween(-4.0f, 1.0f).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completed; });
  Run(0.25f);
  // The value is now 2.5 - 6.5 * 0.25 = 0.875. Completing jumps to the end of the last loop, not
  // of the current pass, which would be -4.
  h.Kill(true);
  EXPECT_EQ(holder->value, 2.5f);  // a Yoyo with two loops ends where it began
  EXPECT_EQ(completed, 1);
  h.Complete();  // stale: nothing happens again
  EXPECT_EQ(completed, 1);

  // Completing a tween that never played still reads its start and writes its end.
  holder->value = 3.0f;
  // Complete does not wait for the 5 s delay.
  FloatTween(8.0f, 1.0f).SetDelay(5.0f).OnComplete([&] { ++completed; }).Complete();
  EXPECT_EQ(holder->value, 8.0f);
  EXPECT_EQ(completed, 2);
}

TEST_F(TweenTest, StaleHandleDoesNotReachTheTweenThatReusedItsSlot) {
  TweenHandle old = FloatTween(10.0f, 0.25f);
  Run(0.25f);
  ASSERT_FALSE(old.IsActive());
  TweenHandle fresh = FloatTween(0.0f, 1.0f);
  // If the old handle reached the new tween, this would jump the value to 0 and the delay below
  // would hold it back. Both calls must do nothing.
  old.Kill(true);
  old.SetLoops(-1).SetDelay(3.0f);
  EXPECT_TRUE(fresh.IsActive());
  // The new tween runs from 10 to 0, so halfway it is at 5 only if it was left undisturbed.
  Run(0.5f);
  EXPECT_FLOAT_EQ(holder->value, 5.0f);
  EXPECT_NE(old, fresh);
}

// The floating warning fades its text in over 0.01 s and out over 1 s in one step; the fade out must
// start from the faded-in value whichever free slots the two tweens land in.
TEST_F(TweenTest, TweensMadeInOneFrameRunInTheOrderMadeWhateverSlotsTheyReuse) {
  struct Case {
    const char* name;
    bool killFirstFirst;  // which of two earlier tweens frees its slot first
    // When false, no earlier tweens are made and killFirstFirst has no effect.
    bool reuse;
  };
  for (const Case c : {Case{"new slots", true, false}, Case{"freed in order", true, true},
                       Case{"freed backwards", false, true}}) {
    holder->value = 0.0f;
    if (c.reuse) {
      // These two never get a frame, so they write nothing; they exist only to free their slots in
      // a chosen order.
      TweenHandle a = FloatTween(5.0f, 10.0f);
      TweenHandle b = FloatTween(5.0f, 10.0f);
      (c.killFirstFirst ? a : b).Kill();
      (c.killFirstFirst ? b : a).Kill();
    }
    FloatTween(1.0f, 0.01f);  // to opaque at once
    FloatTween(0.0f, 1.0f);   // then out
    // In the first frame the short tween ends and writes 1, then the fade out reads 1 as its start
    // and is at 0.5 after 0.5 s. In the opposite order the fade out would start from 0, and the
    // value would read 0 here.
    Run(0.5f);
    EXPECT_NEAR(holder->value, 0.5f, 0.07f) << c.name;
    Run(0.5f);
    EXPECT_EQ(holder->value, 0.0f) << c.name;
    EXPECT_EQ(tweens().activeCount(), 0u) << c.name;
  }
  // Between frames too: a tween made after the ones in higher slots still writes after them.
  std::vector<int> writes;
  // The setters record their index instead of a value, so writes shows the order in which tweens
  // are run.
  for (int i = 0; i < 4; ++i)
    engine::To<float>([] { return 0.0f; }, [&writes, i](float) { writes.push_back(i); }, 1.0f, 10.0f).SetTarget(holder);
  tweens().KillAll();  // the slots come back last-freed first
  // The indices are deliberately not ascending: the expected 2, 0, 1 matches creation order, but
  // neither a sorted order nor its reverse.
  for (int i : {2, 0, 1})
    engine::To<float>([] { return 0.0f; }, [&writes, i](float) { writes.push_back(i); }, 1.0f, 10.0f).SetTarget(holder);
  // Keeps only the writes of the single frame that follows.
  writes.clear();
  world.Frame(0.125f);
  EXPECT_EQ(writes, (std::vector<int>{2, 0, 1}));
}

TEST_F(TweenTest, KillByTargetTouchesOnlyThatTarget) {
  engine::GameObject* other = world.CreateObject("other");
  engine::Transform& a = object->transform();
  engine::Transform& b = other->transform();
  int completedA = 0;
  engine::DoMoveX(a, 5.0f, 1.0f).OnComplete([&] { ++completedA; });
  engine::DoScale(a, 2.0f, 1.0f).OnComplete([&] { ++completedA; });
  engine::DoMoveX(b, 5.0f, 1.0f);
  FloatTween(10.0f, 1.0f);  // the component is a target of its own

  EXPECT_TRUE(tweens().IsTweening(a));
  EXPECT_FALSE(tweens().IsTweening(object));  // the object itself is not tweened
  // Passing true completes both tweens before removing them, so both callbacks run and the
  // position and scale land on their ends without a frame having run.
  EXPECT_EQ(tweens().KillTweensOf(a, true), 2);
  EXPECT_EQ(completedA, 2);
  EXPECT_EQ(a.position().x, 5.0f);
  EXPECT_EQ(a.localScale(), Vec3(2.0f));
  EXPECT_FALSE(tweens().IsTweening(a));
  EXPECT_TRUE(tweens().IsTweening(b));
  EXPECT_TRUE(tweens().IsTweening(holder));
  // An empty target matches nothing, rather than acting as a wildcard; the tweens on b and holder
  // survive it.
  EXPECT_EQ(tweens().KillTweensOf(engine::TweenTarget{}), 0);

  // A transform can be named by address as well as by reference. Without the complete flag nothing
  // is written, so b stays where it was.
  EXPECT_EQ(tweens().KillTweensOf(&b), 1);
  EXPECT_EQ(b.position().x, 0.0f);
  EXPECT_EQ(tweens().activeCount(), 1u);
}

TEST_F(TweenTest, DestroyedTargetStopsSilently) {
  engine::GameObject* doomed = world.CreateObject("doomed");
  int updates = 0;
  int completed = 0;
  // The target here is the transform of an object that is destroyed as a whole, while the tween
  // below loses only its component.
  engine::DoScale(doomed->transform(), 0.0f, 0.5f)
      .OnUpdate([&] { ++updates; })
      .OnComplete([&] { ++completed; });
  FloatTween(10.0f, 0.5f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completed; });
  world.Frame(0.125f);
  // Proves that both tweens were really running before their targets go away.
  ASSERT_EQ(updates, 2);

  world.Destroy(doomed);
  // The getter and setter go through holder, so one more run of this tween would touch a destroyed
  // component.
  world.Destroy(holder);
  Run(1.0f);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(tweens().activeCount(), 0u);
}

// Destroys its own object in Update, before the tweens of that frame run.
class Killer : public engine::Component {
 public:
  ENGINE_COMPONENT(Killer)
  void Update() override { world().Destroy(&gameObject()); }
};

TEST_F(TweenTest, DestroyCalledThisFrameStopsTheTweenBeforeItWritesAgain) {
  // A tween finishing in the frame its object is destroyed must not call back into it.
  engine::GameObject* doomed = world.CreateObject("doomed");
  int completed = 0;
  // The duration equals the single frame below, so without the destruction this tween would
  // complete in that very frame.
  engine::DoMoveY(doomed->transform(), 3.0f, 0.125f).OnComplete([&] { ++completed; });
  doomed->AddComponent<Killer>();
  world.Frame(0.125f);
  EXPECT_EQ(completed, 0);
}

TEST_F(TweenTest, SceneLoadStopsTweensOfTheOldSceneButNotOfKeptObjects) {
  // A loader that builds nothing, so only the effect of leaving the old scene is seen.
  world.SetSceneLoader([](engine::World&, const std::string&) {});
  engine::GameObject* kept = world.CreateObject("kept");
  world.DontDestroyOnLoad(kept);
  int completed = 0;
  int keptCompleted = 0;
  engine::DoMoveX(object->transform(), 1.0f, 0.5f).OnComplete([&] { ++completed; });
  engine::DoMoveX(kept->transform(), 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++keptCompleted; });
  world.LoadScene("Game");
  // Twice the tween length: a tween that survived the load would have completed by now.
  Run(1.0f);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(keptCompleted, 1);
  EXPECT_EQ(kept->transform().position().x, 1.0f);
  EXPECT_EQ(tweens().activeCount(), 0u);
}

TEST_F(TweenTest, PunchScaleSwingsOnlyOutwardWithoutElasticityAndEndsAtTheStart) {
  engine::Transform& t = object->transform();
  const Vec3 rest(0.5f, 1.0f, 2.0f);
  t.SetLocalScale(rest);
  // The punch on x is 0.5 * 0.4 = 0.2, which is the upper bound checked below. Zero elasticity
  // means no swing may go below the resting scale.
  engine::DoPunchScale(t, rest * 0.4f, 0.4f, 2, 0.0f);
  float largest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    world.Frame(0.01f);
    const Vec3 s = t.localScale();
    EXPECT_GE(s.x, rest.x - 1e-6f);
    largest = std::max(largest, s.x - rest.x);
  }
  // Forty steps of 0.01 s only add up to about 0.4 s in float, so one extra frame makes sure the
  // tween has ended.
  world.Frame(0.01f);
  EXPECT_EQ(t.localScale(), rest);
  EXPECT_GT(largest, 0.05f);
  EXPECT_LE(largest, 0.2f + 1e-6f);
  EXPECT_FALSE(tweens().IsTweening(t));

  // With elasticity the swings also pass below the start, and still end on it.
  engine::DoPunchScale(t, Vec3(1.0f), 1.0f, 3, 1.0f).SetEase(Ease::Linear);
  float lowest = 1.0f;
  // Eight frames of 0.125 s are exactly 1 s, so no extra frame is needed here.
  for (int i = 0; i < 8; ++i) {
    world.Frame(0.125f);
    lowest = std::min(lowest, t.localScale().x - rest.x);
  }
  EXPECT_LT(lowest, -0.1f);
  EXPECT_EQ(t.localScale(), rest);
}

TEST_F(TweenTest, JumpPeaksAboveTheLineAndLandsExactlyOnTheTarget) {
  engine::Transform& t = object->transform();
  t.SetPosition(Vec3(0.0f, 1.0f, 0.0f));
  const Vec3 target(4.0f, 1.0f, 2.0f);
  // One hop peaks halfway: x is at 4 / 2 = 2 and y at 1 + 3 = 4.
  engine::DoJump(t, target, 3.0f, 1, 1.0f).SetEase(Ease::Linear);
  Run(0.5f);
  EXPECT_NEAR(t.position().x, 2.0f, 1e-5f);
  EXPECT_NEAR(t.position().y, 4.0f, 1e-5f);
  Run(0.5f);
  EXPECT_EQ(t.position(), target);

  // Two hops land between them; the local form moves in the parent's space.
  engine::GameObject* parent = world.CreateObject("parent");
  parent->transform().SetPosition(Vec3(10.0f, 0.0f, 0.0f));
  t.SetParent(&parent->transform(), false);
  // Set after parenting, so the start does not depend on what SetParent does with the position.
  t.SetLocalPosition(Vec3(0.0f));
  // Two hops in 1 s take 0.5 s each: the first peak is at 0.25 s, and the landing at 0.5 s is
  // halfway along z, at 4.
  engine::DoLocalJump(t, Vec3(0.0f, 0.0f, 8.0f), 15.0f, 2, 1.0f).SetEase(Ease::Linear);
  Run(0.25f);
  EXPECT_NEAR(t.localPosition().y, 15.0f, 1e-4f);
  Run(0.25f);
  EXPECT_NEAR(t.localPosition().y, 0.0f, 1e-4f);
  EXPECT_NEAR(t.localPosition().z, 4.0f, 1e-4f);
  Run(0.5f);
  EXPECT_EQ(t.localPosition(), Vec3(0.0f, 0.0f, 8.0f));
  // The parent's x of 10 shows up in world space only; the local x stayed 0 throughout.
  EXPECT_NEAR(t.position().x, 10.0f, 1e-5f);
}

TEST_F(TweenTest, IntTweenRoundsHalvesToEven) {
  struct Case {
    int to;
    int atHalf;
  };
  // Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2, 3.5 gives 4 and -1.5
  // gives -2. Rounding away from zero would give 1 and 3 for the first and third rows, and
  // truncation would give 1 for the second. The last row has no half and serves as a control.
  for (const Case c : {Case{1, 0}, Case{3, 2}, Case{5, 2}, Case{7, 4}, Case{-3, -2}, Case{4, 2}}) {
    holder->rainbowFloat = 0;
    engine::To<int>([this] { return holder->rainbowFloat; }, [this](int v) { holder->rainbowFloat = v; }, c.to, 1.0f)
        .SetTarget(holder)
        .SetEase(Ease::Linear);
    // Two frames of 0.25 s bring progress to exactly 0.5, which a true half depends on.
    world.Frame(0.25f);
    world.Frame(0.25f);
    EXPECT_EQ(holder->rainbowFloat, c.atHalf) << "to " << c.to;
    // Stops the half-played tween from writing into the next row.
    tweens().KillAll();
  }
}

TEST_F(TweenTest, IntTweenOvershootingTheIntRangeSaturates) {
  int v = 0;
  engine::To<int>([&] { return v; }, [&](int x) { v = x; }, 2147483647, 1.0f).SetEase(Ease::OutBack);
  world.Frame(0.25f);
  world.Frame(0.25f);  // OutBack(0.5) is about 1.09: past the largest int
  // This is 2^31 - 128, the largest float below 2^31. The largest int itself becomes 2^31 as a
  // float, which no longer fits an int, so the limit has to be this lower value.
  EXPECT_EQ(v, 2147483520);
  EXPECT_GT(v, 0);
}

// The hue cycle: 0 -> 360 over 8 s Linear, then to 0 over 0 s, then again, chained by OnComplete.
class RainbowLoop : public engine::Component {
 public:
  ENGINE_COMPONENT(RainbowLoop)
  void Start() override { Up(); }
  // Each completion starts the next tween, so the cycle needs no Update and has one tween alive at
  // a time. The lambdas capture this, and with the component as target, destroying it ends the
  // chain.
  void Up() {
    engine::To<int>([this] { return rainbowFloat; }, [this](int v) { rainbowFloat = v; }, 360, 8.0f)
        .SetEase(Ease::Linear)
        .SetTarget(this)
        .OnComplete([this] {
          // A tween made in a completion callback first runs in the next frame, so 360 is visible
          // for a frame before this one writes 0.
          engine::To<int>([this] { return rainbowFloat; }, [this](int v) { rainbowFloat = v; }, 0, 0.0f)
              .SetEase(Ease::Linear)
              .SetTarget(this)
              .OnComplete([this] { Up(); });
        });
  }
  int rainbowFloat = 0;
};

TEST_F(TweenTest, RainbowIntLoopClimbsThroughEveryDegreeAndStartsOver) {
  auto* loop = object->AddComponent<RainbowLoop>();
  std::set<int> seen;
  std::vector<int> trace;
  const float dt = 0.02f;
  // 420 frames are 8.4 s: one full climb of 400 frames and a short stretch of the second, which at
  // 45 degrees a second stays below 40.
  for (int i = 0; i < 420; ++i) {
    world.Frame(dt);
    trace.push_back(loop->rainbowFloat);
    seen.insert(loop->rainbowFloat);
  }
  // Climbs by 0.9 a frame, never skipping a degree, until the drop back to 0 after 8 s.
  size_t drop = 1;
  while (drop < trace.size() && trace[drop] >= trace[drop - 1]) ++drop;
  // Stops here if no drop was found, since trace[drop] would then be out of range.
  ASSERT_LT(drop, trace.size());
  EXPECT_EQ(trace[drop - 1], 360);
  EXPECT_EQ(trace[drop], 0);
  // The margin of 2.5 frames covers the frame spent on the drop and the rounding of 0.02 s steps.
  EXPECT_NEAR(static_cast<float>(drop) * dt, 8.0f, 2.5f * dt);
  for (int deg = 0; deg <= 360; ++deg) EXPECT_TRUE(seen.count(deg)) << deg;
  // And up again.
  EXPECT_GT(trace.back(), 0);
  EXPECT_LT(trace.back(), 40);
  const int at = trace.back();
  world.Frame(dt);
  EXPECT_GT(loop->rainbowFloat, at);
  EXPECT_EQ(tweens().activeCount(), 1u);
}

TEST_F(TweenTest, RotationTakesTheShortestWay) {
  engine::Transform& t = object->transform();
  // 350 degrees is the same as -10, so the short way passes -5 at the half; the long way would
  // pass 175.
  engine::DoRotate(t, Vec3(0.0f, 350.0f, 0.0f), 1.0f).SetEase(Ease::Linear);
  Run(0.5f);
  // Compares by the angle between rotations, because different Euler angles can describe the same
  // one.
  EXPECT_NEAR(engine::Angle(t.rotation(), engine::EulerDeg(Vec3(0.0f, -5.0f, 0.0f))), 0.0f, 0.05f);
  Run(0.5f);
  EXPECT_NEAR(engine::Angle(t.rotation(), engine::EulerDeg(Vec3(0.0f, 350.0f, 0.0f))), 0.0f, 0.05f);

  engine::DoLocalRotate(t, Vec3(90.0f, 0.0f, 0.0f), 1.0f).SetEase(Ease::InCubic);
  Run(1.0f);
  EXPECT_NEAR(engine::Angle(t.localRotation(), engine::EulerDeg(Vec3(90.0f, 0.0f, 0.0f))), 0.0f, 0.05f);
}

TEST_F(TweenTest, AxisTweensOfOneTransformCombine) {
  engine::Transform& t = object->transform();
  t.SetLocalScale(Vec3(1.0f, 2.0f, 3.0f));
  engine::DoScaleZ(t, 0.0f, 1.0f).SetEase(Ease::Linear);
  engine::DoScaleX(t, 0.0f, 0.5f).SetEase(Ease::Linear);
  engine::DoMoveX(t, 4.0f, 1.0f).SetEase(Ease::Linear);
  engine::DoMoveZ(t, -4.0f, 1.0f).SetEase(Ease::Linear);
  // By now scale x has finished at 0, scale z is halfway from 3 to 1.5, and y keeps its 2. Each
  // tween may change only its own axis: writing back a whole vector remembered from its start
  // would undo the others.
  Run(0.5f);
  EXPECT_EQ(t.localScale(), Vec3(0.0f, 2.0f, 1.5f));
  EXPECT_EQ(t.position(), Vec3(2.0f, 0.0f, -2.0f));
}

TEST_F(TweenTest, UnscaledTweensIgnoreTimeScale) {
  // With scaled time at a standstill, ordinary tweens make no progress at all.
  world.time().timeScale = 0.0f;
  engine::Transform& t = object->transform();
  engine::DoMoveY(t, 1.0f, 1.0f).SetEase(Ease::Linear);
  // SetUpdate(true) puts this tween on unscaled time, so it reaches 10 * 0.5 = 5 as usual.
  FloatTween(10.0f, 1.0f).SetUpdate(true);
  Run(0.5f);
  EXPECT_EQ(t.position().y, 0.0f);
  EXPECT_FLOAT_EQ(holder->value, 5.0f);
}

TEST_F(TweenTest, ColorAndVectorTweensInterpolateEveryChannel) {
  engine::Color c{1.0f, 0.0f, 0.0f, 1.0f};
  // The colour is a plain local variable and no engine object, so its address serves as the target
  // key.
  engine::To<engine::Color>([&] { return c; }, [&](engine::Color v) { c = v; }, engine::Color{0.0f, 1.0f, 0.5f, 0.0f},
                            1.0f)
      .SetTarget(engine::TweenTarget::Opaque(&c))
      .SetEase(Ease::Linear);
  engine::Vec2 anchored{591.0f, 0.0f};
  engine::To<engine::Vec2>([&] { return anchored; }, [&](engine::Vec2 v) { anchored = v; }, engine::Vec2{0.0f, 10.0f},
                           1.0f)
      .SetEase(Ease::Linear);
  // Halfway, red goes 1 to 0.5, green 0 to 0.5, blue 0 to 0.25 and alpha 1 to 0.5; the vector's x
  // is 591 / 2 = 295.5.
  Run(0.5f);
  EXPECT_TRUE(engine::ColorEquals(c, engine::Color{0.5f, 0.5f, 0.25f, 0.5f}));
  EXPECT_EQ(anchored, engine::Vec2(295.5f, 5.0f));
  EXPECT_TRUE(tweens().IsTweening(engine::TweenTarget::Opaque(&c)));
}

TEST_F(TweenTest, MaterialTweensKeepTheMaterialAliveAndAreKilledByIt) {
  // Observes the material without owning it. Once shared goes out of scope, only the tweens keep
  // it alive.
  std::weak_ptr<engine::Material> watch;
  {
    engine::MaterialPtr shared = engine::Material::Create("toony", engine::Color{1.0f, 1.0f, 1.0f, 1.0f});
    watch = shared;
    engine::DoFloat(shared, "_Outline", 12.0f, 0.8f).SetEase(Ease::Linear);
    engine::DoColor(shared, engine::Color{0.0f, 0.0f, 1.0f, 1.0f}, 0.1f);
  }
  // This equals the 0.1 s colour tween, which therefore ends in this frame, while the outline is
  // at 12 * 0.1 / 0.8 = 1.5.
  world.Frame(0.4f / 4.0f);
  ASSERT_FALSE(watch.expired());
  EXPECT_TRUE(engine::ColorEquals(watch.lock()->color(), engine::Color{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(watch.lock()->GetFloat("_Outline"), 1.5f);
  // The key is just an address and holds no reference, so the material can still die with its last
  // tween.
  const engine::TweenTarget key = engine::TweenTarget::Opaque(watch.lock().get());
  EXPECT_TRUE(tweens().IsTweening(key));
  // One, not two: the colour tween has already finished.
  EXPECT_EQ(tweens().KillTweensOf(key, true), 1);
  EXPECT_TRUE(watch.expired());
  // A null material gives an inactive handle instead of a tween.
  EXPECT_FALSE(engine::DoFloat(nullptr, "_Outline", 0.0f, 1.0f).IsActive());
}

TEST_F(TweenTest, CallbacksMayChainAndKillTheirOwnTween) {
  engine::Transform& t = object->transform();
  TweenHandle second;
  TweenHandle self;
  int updates = 0;
  engine::DoMoveX(t, 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([&] {
    second = engine::DoMoveX(t, 0.0f, 0.25f).SetEase(Ease::Linear);
  });
  // The callback captures self by reference, and self is assigned before the first frame runs, so
  // the kill does reach this tween.
  self = FloatTween(10.0f, 1.0f).OnUpdate([&] {
    ++updates;
    self.Kill();
  });
  world.Frame(0.25f);
  EXPECT_EQ(t.position().x, 1.0f);  // the chained tween waits for the next frame
  EXPECT_TRUE(second.IsActive());
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(self.IsActive());
  // Half of the chained tween's 0.25 s, going from 1 back to 0.
  world.Frame(0.125f);
  EXPECT_FLOAT_EQ(t.position().x, 0.5f);
  EXPECT_EQ(updates, 1);
}

TEST(TweenHandleLifetime, HandleOutlivingItsWorldReadsInactive) {
  TweenHandle h;
  // Declared outside the block, like the handle, so that both outlive the world.
  float v = 0.0f;
  {
    engine::World w;
    h = engine::To<float>([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
    EXPECT_TRUE(h.IsActive());
  }
  EXPECT_FALSE(h.IsActive());
  // Had this still reached the tween, completing it would have written 1 to v.
  h.Kill(true);
  h.SetEase(Ease::InExpo);
  EXPECT_EQ(v, 0.0f);
}

}  // namespace

// Each world keeps its own tweens: nothing process-wide links them.
TEST(TweenWorlds, EachWorldAdvancesAndKillsOnlyItsOwnTweens) {
  float a = 0.0f;
  float b = 0.0f;
  auto first = std::make_unique<engine::World>();
  engine::TweenSystem& firstTweens = first->system<engine::TweenSystem>();
  // Made through the system itself, which names the world that owns the tween.
  TweenHandle ha = firstTweens.To<float>([&] { return a; }, [&](float v) { a = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
  engine::World second;
  engine::TweenSystem& secondTweens = second.system<engine::TweenSystem>();
  TweenHandle hb = secondTweens.To<float>([&] { return b; }, [&](float v) { b = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
  // Advances this one system directly, without a world frame, so only a may move.
  firstTweens.Advance(0.5f, 0.5f);
  EXPECT_EQ(a, 0.5f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(secondTweens.KillAll(), 1);
  EXPECT_TRUE(ha.IsActive());
  EXPECT_FALSE(hb.IsActive());
  first.reset();
  EXPECT_FALSE(ha.IsActive());
  // Each handle belongs to the first tween of its own world, so equality must tell the worlds
  // apart as well.
  EXPECT_FALSE(ha == hb);
}
