// Moving obstacles, read at game times: where their parts are at each moment of a cycle, and what
// they do to the figures that run into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/autopilot.h"
#include "engine/haptics.h"
#include "engine/object.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/kinetic_obstacles.h"
#include "game/track/kinetic_props.h"
#include "support/track_world.h"

using track_test::TrackWorld;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Degrees between two rotations.
float AngleBetween(engine::Quat a, engine::Quat b) {
  const float d = std::min(1.0f, std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w));
  return 2.0f * std::acos(d) * 57.2957795f;
}

float AngleTo(engine::GameObject& g, float z) { return AngleBetween(g.transform().rotation(), engine::EulerDeg({0, 0, z})); }

// Runs the world up to game time t (seconds since the first frame of the test).
class Clock {
 public:
  explicit Clock(engine::World& w) : w_(w) {}
  void To(float t) {
    while (now_ + 0.5f * kFrame < t) {
      w_.Frame(kFrame);
      now_ += kFrame;
    }
  }
  float now() const { return now_; }

 private:
  engine::World& w_;
  float now_ = 0.0f;
};

// A hammer swings from its rest at -90 to its smash angle with an elastic wind-up, rests 2 s
// with its effect played, returns in 1 s and rests 2 s: 5.8 s a cycle.
TEST(Hammer, SwingsRestsReturnsAndRestsAtGameTimes) {
  struct Case {
    const char* prefab;
    float smash;
    const char* effect;
  } cases[] = {{"Hammer", 0.0f, "SmashDust"}, {"HammerLeft", -180.0f, "LeftDust"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefab);
    TrackWorld w(1);
    engine::GameObject* root = w.Spawn(c.prefab, {0, 0, 30});
    auto* hammer = root->GetComponent<game::HammerBehaviour>();
    engine::GameObject* head = hammer->hammerHead.Get();
    ASSERT_NE(head, nullptr);
    EXPECT_LT(AngleTo(*head, -90.0f), 0.5f);
    engine::ParticleSystem* fx = (c.smash == 0.0f ? hammer->smashEffect : hammer->leftEffect).Get();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->gameObject().name(), c.effect);
    Clock clock(w.world());
    // The wind-up first turns the head further from its target than the rest.
    float farthest = 0.0f;
    while (clock.now() < 0.6f) {
      clock.To(clock.now() + kFrame);
      farthest = std::max(farthest, AngleTo(*head, c.smash) - 90.0f);
    }
    EXPECT_GT(farthest, 0.05f);
    EXPECT_FALSE(fx->isPlaying());
    clock.To(0.85f);
    EXPECT_LT(AngleTo(*head, c.smash), 0.5f);
    EXPECT_TRUE(fx->isPlaying());
    clock.To(2.75f);
    EXPECT_LT(AngleTo(*head, c.smash), 0.5f) << "rests 2 s down";
    clock.To(3.35f);
    EXPECT_NEAR(AngleTo(*head, c.smash), 45.0f, 4.0f) << "returns at an even pace";
    clock.To(3.9f);
    EXPECT_LT(AngleTo(*head, -90.0f), 0.5f);
    clock.To(5.75f);
    EXPECT_LT(AngleTo(*head, -90.0f), 0.5f) << "rests 2 s up";
    clock.To(6.75f);
    EXPECT_LT(AngleTo(*head, c.smash), 0.5f) << "the next cycle has swung";
  }
}

// The blades drop in turn, 4 s per blade; the first is the one the level data's order selects.
TEST(Guillotine, BladesDropInTurnFromTheOrderGiven) {
  for (int32_t order : {0, 1}) {
    SCOPED_TRACE(order);
    TrackWorld w(1);
    engine::GameObject* root = w.Spawn("Guillotine", {0, 0, 30});
    auto* g = root->GetComponent<game::GiotingBehaviour>();
    g->order = order;  // before its first frame: Start reads it
    engine::GameObject* first = (order == 0 ? g->gioOne : g->gioTwo).Get();
    engine::GameObject* second = (order == 0 ? g->gioTwo : g->gioOne).Get();
    const float up1 = first->transform().position().y;
    const float up2 = second->transform().position().y;
    Clock clock(w.world());
    clock.To(1.1f);
    EXPECT_NEAR(first->transform().position().y, up1 - 1.0f, 1e-3f);
    EXPECT_NEAR(second->transform().position().y, up2, 1e-5f);
    clock.To(2.9f);
    EXPECT_NEAR(first->transform().position().y, up1 - 1.0f, 1e-3f) << "holds 2 s";
    clock.To(4.1f);
    EXPECT_NEAR(first->transform().position().y, up1, 1e-3f);
    EXPECT_EQ(g->order, order == 0 ? 1 : 0);
    clock.To(5.2f);
    EXPECT_NEAR(first->transform().position().y, up1, 1e-5f);
    EXPECT_NEAR(second->transform().position().y, up2 - 1.0f, 1e-3f);
    clock.To(8.2f);
    EXPECT_NEAR(second->transform().position().y, up2, 1e-3f);
    EXPECT_EQ(g->order, order);
  }
}

// Only the lowered blade kills: a figure under the second blade lives while the first one drops.
TEST(Guillotine, AFigureUnderTheRaisedBladeLives) {
  TrackWorld w(1);
  engine::GameObject* root = w.Spawn("Guillotine", {0, 0, 0});
  auto* g = root->GetComponent<game::GiotingBehaviour>();
  w.Figure(0)->transform().SetPosition(g->gioTwo.Get()->transform().position() * engine::Vec3(1, 0, 1));
  Clock clock(w.world());
  clock.To(3.5f);
  EXPECT_EQ(w.StackSize(), 1);
  clock.To(6.0f);
  EXPECT_EQ(w.StackSize(), 0);
  EXPECT_EQ(w.game().result, game::GameManager::Result::Failed);
}

// One punch: out to local z -0.738 in 1 s (slow start, fast end), back to 0.121 in 1 s.
TEST(PunchBlock, PunchesOutAndBackEveryTwoSeconds) {
  TrackWorld w(1);
  engine::GameObject* root = w.Spawn("PunchBlock", {1.75f, 0, 30});
  engine::GameObject* punch = root->GetComponent<game::PunchObstacleBehaviour>()->punchObj.Get();
  Clock clock(w.world());
  const auto z = [&] { return punch->transform().localPosition().z; };
  clock.To(0.5f);
  EXPECT_GT(z(), 0.09f) << "an exponential start hardly moves";
  clock.To(1.02f);
  EXPECT_NEAR(z(), -0.738f, 0.02f);
  clock.To(2.05f);
  EXPECT_NEAR(z(), 0.121f, 0.02f);
  clock.To(3.05f);
  EXPECT_NEAR(z(), -0.738f, 0.05f);
  // The root is turned so the punch runs across the track, towards -x from the right edge.
  EXPECT_NEAR(punch->transform().position().x, 1.75f - 0.738f, 0.06f);
}

// One spike is up at a time; the wave steps every 0.4 s and wraps to spike 0.
TEST(SpikeWave, RaisesOneSpikeAfterAnotherAndWraps) {
  struct Case {
    int32_t spineIndex;
    std::vector<int> order;  // the spikes in the order they reach the top
  } cases[] = {{0, {1, 2, 3, 0, 1}}, {2, {0, 1, 2, 3, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spineIndex);
    TrackWorld w(1);
    engine::GameObject* root = w.world().CreateObject("Wave");
    std::vector<engine::GameObject*> spikes;
    game::SpineObstacleBehaviour* wave = nullptr;
    {
      engine::CreationBatch batch(w.world());
      wave = root->AddComponent<game::SpineObstacleBehaviour>();
      for (int k = 0; k < 4; ++k) {
        engine::GameObject* s = w.world().CreateObject("Spike" + std::to_string(k));
        s->transform().SetPosition({static_cast<float>(k), k == c.spineIndex ? 0.46f : 0.0f, 20});
        spikes.push_back(s);
        wave->SpineList.push_back(engine::Handle<engine::GameObject>::From(s));
      }
      wave->spineIndex = c.spineIndex;
    }
    std::vector<int> seen;
    std::vector<float> at;
    Clock clock(w.world());
    while (seen.size() < c.order.size() && clock.now() < 4.0f) {
      clock.To(clock.now() + kFrame);
      int up = -1;
      int count = 0;
      for (int k = 0; k < 4; ++k)
        if (spikes[static_cast<size_t>(k)]->transform().position().y > 0.4599f) up = k, ++count;
      EXPECT_LE(count, 1);
      if (up >= 0 && (seen.empty() || seen.back() != up)) {
        seen.push_back(up);
        at.push_back(clock.now());
      }
    }
    EXPECT_EQ(seen, c.order);
    for (size_t k = 0; k < at.size(); ++k)
      EXPECT_NEAR(at[k], 0.4f * static_cast<float>(k + 1), 0.02f * static_cast<float>(k + 1)) << "step " << k;
    EXPECT_EQ(wave->currentSpine, 2);
    for (engine::GameObject* s : spikes) {
      const float y = s->transform().position().y;
      EXPECT_TRUE(y > -0.001f && y < 0.461f) << "a spike never leaves its two heights: " << y;
    }
  }
}

// A wave with too few spikes or an index outside its list stands still instead of reading past it.
TEST(SpikeWave, ShortListsAndBadIndicesDoNotMove) {
  struct Case {
    int spikes;
    int32_t spineIndex;
  } cases[] = {{0, 0}, {1, 0}, {3, 5}, {3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spikes) + " " + std::to_string(c.spineIndex));
    TrackWorld w(1);
    std::vector<engine::GameObject*> spikes;
    {
      engine::CreationBatch batch(w.world());
      auto* wave = w.world().CreateObject("Wave")->AddComponent<game::SpineObstacleBehaviour>();
      for (int k = 0; k < c.spikes; ++k) {
        spikes.push_back(w.world().CreateObject("Spike"));
        wave->SpineList.push_back(engine::Handle<engine::GameObject>::From(spikes.back()));
      }
      wave->spineIndex = c.spineIndex;
    }
    w.Seconds(2.0f);
    for (engine::GameObject* s : spikes) EXPECT_GE(s->transform().position().y, -0.461f);
  }
}

// The sliding block turns at the bounds: at or past one it heads back, between them it keeps on.
TEST(SlidingBlock, TurnsAtTheBoundsOnItsFirstFrame) {
  struct Case {
    float x;
    bool isLeft;
    bool leftAfter;
  } cases[] = {{2.0f, false, true},   {-1.68f, true, false}, {1.68f, false, true},
               {0.0f, true, true},    {0.0f, false, false},  {-2.5f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + (c.isLeft ? " left" : " right"));
    TrackWorld w(1);
    engine::GameObject* block = w.Spawn("SlidingBlock", {c.x, 0, 30});
    auto* slide = block->GetComponent<game::MovingObstacleBehaviour>();
    slide->isLeft = c.isLeft;
    w.world().Frame(kFrame);
    EXPECT_EQ(slide->isLeft, c.leftAfter);
    const float step = block->transform().position().x - c.x;
    EXPECT_NEAR(step, (c.leftAfter ? -1.0f : 1.0f) * slide->speed * kFrame, 1e-4f);
    EXPECT_NEAR(block->transform().position().z, 30.0f, 1e-4f);
  }
}

// The tweened slider goes to 0.8, then back and forth between 0.8 and -0.8, 2 s a leg.
TEST(SlidingBar, GoesBackAndForthOnItsLegs) {
  TrackWorld w(1);
  engine::GameObject* bar = w.Spawn("SlidingBar", {0, 0, 30});
  Clock clock(w.world());
  const auto x = [&] { return bar->transform().position().x; };
  clock.To(1.0f);
  EXPECT_NEAR(x(), 0.4f, 0.02f);
  clock.To(2.0f);
  EXPECT_NEAR(x(), 0.8f, 0.02f);
  clock.To(3.0f);
  EXPECT_NEAR(x(), 0.0f, 0.05f);
  clock.To(4.05f);
  EXPECT_NEAR(x(), -0.8f, 0.05f);
  clock.To(6.05f);
  EXPECT_NEAR(x(), 0.8f, 0.05f);
}

// A spinner turns about its own up axis, also when it stands tilted.
TEST(Spinner, TurnsAboutItsOwnUpAxis) {
  TrackWorld w(1);
  engine::GameObject* spinner = w.Spawn("Spinner", {0, 0, 30});
  spinner->transform().SetRotation(engine::EulerDeg({30, 0, 0}));
  const engine::Vec3 up = spinner->transform().up();
  const engine::Vec3 right = spinner->transform().right();
  Clock clock(w.world());
  clock.To(0.45f);  // 200 degrees a second: 90 degrees
  EXPECT_NEAR(glm::dot(spinner->transform().up(), up), 1.0f, 1e-4f);
  EXPECT_NEAR(glm::dot(spinner->transform().right(), right), 0.0f, 0.02f);
}

// The random turn is drawn from the world's generator: a seed replays it.
TEST(Boulder, RandomTurnRepeatsWithTheSeed) {
  std::vector<engine::Quat> turns;
  for (int run = 0; run < 2; ++run) {
    TrackWorld w(1);
    w.world().random().Seed(7);
    engine::GameObject* b = w.Spawn("Boulder", {2, 0, 30});
    const engine::Quat start = b->transform().rotation();
    w.Seconds(1.1f);
    turns.push_back(b->transform().rotation());
    EXPECT_GT(AngleBetween(start, turns.back()), 1.0f);
    w.Seconds(1.0f);
    EXPECT_LT(AngleBetween(turns.back(), b->transform().rotation()), 1e-3f) << "keeps its turn";
  }
  EXPECT_LT(AngleBetween(turns[0], turns[1]), 1e-3f);
}

// The ramp lifts the leader 1 unit in 0.6 s, then drops it to the lower track's height; it acts once.
TEST(Ramp, LiftsTheLeaderOnceThenDropsItToTheLowerTrack) {
  TrackWorld w(3);
  int rigid = 0;
  w.world().system<engine::HapticsSystem>().AddObserver([&](engine::HapticType t) {
    if (t == engine::HapticType::RigidImpact) ++rigid;
  });
  engine::GameObject* ramp = w.Spawn("Ramp", {0, 0, 30});
  engine::GameObject* leader = &w.Figure(0)->gameObject();
  engine::GameObject* second = &w.Figure(1)->gameObject();
  engine::GameObject* third = &w.Figure(2)->gameObject();
  second->transform().SetPosition({0, 0, 30});  // any figure on the ramp throws the leader
  Clock clock(w.world());
  clock.To(0.03f);
  EXPECT_EQ(rigid, 1);
  EXPECT_FALSE(ramp->GetComponent<engine::BoxCollider>()->enabled());
  const float start = clock.now();
  clock.To(start + 0.6f);
  EXPECT_NEAR(leader->transform().position().y, 1.0f, 0.02f);
  third->transform().SetPosition({0.2f, 0, 30});
  clock.To(start + 1.25f);
  EXPECT_EQ(rigid, 1) << "a second figure changes nothing";
  EXPECT_NEAR(leader->transform().position().y, -0.7910268f, 1e-4f);
  EXPECT_NEAR(second->transform().position().y, 0.0f, 1e-5f);
  EXPECT_NEAR(third->transform().position().y, 0.0f, 1e-5f);
}

TEST(Ramp, IgnoresAnythingButAFigure) {
  TrackWorld w(1);
  engine::GameObject* ramp = w.Spawn("Ramp", {0, 0, 30});
  engine::GameObject* rock = w.world().CreateObject("Rock");
  auto* box = rock->AddComponent<engine::BoxCollider>();
  ramp->GetComponent<game::RampBehaviour>()->OnTriggerEnter(*box);
  EXPECT_TRUE(ramp->GetComponent<engine::BoxCollider>()->enabled());
}

// The crowd's spike row: success switches its colliders off at once and raises the spikes after
// 1.5 s, 0.25 s apart; failure keeps the colliders and raises them after 1 s, 0.2 s apart.
TEST(PickerSpikes, RiseOneAfterAnotherAfterTheirWait) {
  struct Case {
    bool win;
    float wait;
    float step;
  } cases[] = {{true, 1.5f, 0.25f}, {false, 1.0f, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win ? "success" : "fail");
    TrackWorld w(1);
    engine::GameObject* row = w.Spawn("PickerSpikes", {0, 0, 30});
    auto* area = row->GetComponent<game::PickerSpineArea>();
    engine::GameObject* extra = w.world().CreateObject("Extra");
    extra->transform().SetParent(&row->transform(), false);
    extra->AddComponent<engine::BoxCollider>();
    if (c.win) area->StartSpineSuccess();
    else area->StartSpineFail();
    EXPECT_EQ(row->GetComponent<engine::BoxCollider>()->enabled(), !c.win);
    EXPECT_EQ(extra->GetComponent<engine::BoxCollider>()->enabled(), !c.win);
    Clock clock(w.world());
    const size_t n = area->spineList.size();
    ASSERT_EQ(n, 5u);
    const auto y = [&](size_t k) { return area->spineList[k].Get()->transform().localPosition().y; };
    clock.To(c.wait - 0.05f);
    for (size_t k = 0; k < n; ++k) EXPECT_FLOAT_EQ(y(k), -0.2f) << "spike " << k << " waits";
    for (size_t k = 0; k < n; ++k) {
      clock.To(c.wait + c.step * (static_cast<float>(k) + 0.8f));
      EXPECT_GT(y(k), 0.15f) << "spike " << k << " is rising";
      if (k + 1 < n) {
        EXPECT_FLOAT_EQ(y(k + 1), -0.2f) << "spike " << k + 1 << " has not started";
      }
    }
    clock.To(c.wait + c.step * static_cast<float>(n) + 0.1f);
    for (size_t k = 0; k < n; ++k) EXPECT_NEAR(y(k), 0.26f, 1e-4f) << "spike " << k;
  }
}

// A figure that runs into a moving part dies and takes that part's collider with it, so the part
// kills once; the chain's other figures pass.
TEST(Hammer, KillsTheFirstFigureUnderItAndNoMore) {
  TrackWorld w(2);
  engine::GameObject* hammer = w.Spawn("Hammer", {0, 0, 0});
  for (size_t k = 0; k < 2; ++k) w.Figure(k)->transform().SetPosition({0, 0, 0.05f * static_cast<float>(k)});
  w.Seconds(1.5f);
  EXPECT_EQ(w.StackSize(), 1);
  w.Seconds(6.0f);
  EXPECT_EQ(w.StackSize(), 1);
  size_t killing = 0;  // the strike zone's collider stays: it only shakes the camera
  for (engine::Collider* c : hammer->GetComponentsInChildren<engine::Collider>()) killing += c->gameObject().CompareTag("obstacle");
  EXPECT_EQ(killing, 0u);
}

// The watch keeps the search for an object's colliders below it only while the hierarchy stands:
// a child with a collider added, or one switched off, is seen at the next asking.
TEST(AutopilotReading, CollidersBelowFollowTheHierarchy) {
  engine::World world;
  engine::GameObject* root = world.CreateObject("Gate");
  root->AddComponent<engine::BoxCollider>();
  app::KineticWatch watch;
  EXPECT_EQ(watch.CollidersBelow(*root).size(), 1u);
  engine::GameObject* child = world.CreateObject("Post", root);
  child->AddComponent<engine::BoxCollider>();
  EXPECT_EQ(watch.CollidersBelow(*root).size(), 2u) << "child added";
  child->SetActive(false);
  EXPECT_EQ(watch.CollidersBelow(*root).size(), 1u) << "child switched off";
  child->SetActive(true);
  child->AddComponent<engine::SphereCollider>();
  EXPECT_EQ(watch.CollidersBelow(*root).size(), 3u) << "second volume on the child";
}

// A killing part's footprint, as the watch reads it.
std::vector<float> FootprintOf(const engine::Collider& c) {
  const engine::Bounds b = c.bounds();
  return {b.min().x, b.max().x, b.min().y, b.max().y, b.min().z, b.max().z};
}

// The watch keeps which obstacles a kinetic component moves, and their colliders, while the
// hierarchy stands, and reuses what it observed for a look in the same frame: after each change
// the parts ahead are the spinner's enabled killing colliders where they are now, both right after
// observing and in a later frame not observed.
TEST(AutopilotReading, KineticPartsFollowTheHierarchy) {
  struct Case {
    const char* change;
    std::function<void(TrackWorld&, engine::GameObject& spinner)> apply;
  } cases[] = {
      {"none", [](TrackWorld&, engine::GameObject&) {}},
      {"destroyed", [](TrackWorld& w, engine::GameObject& s) { w.world().Destroy(&s); }},
      {"part destroyed",
       [](TrackWorld& w, engine::GameObject& s) { w.world().Destroy(&s.transform().Find("ArmLeft")->gameObject()); }},
      {"moved", [](TrackWorld&, engine::GameObject& s) { s.transform().SetPosition({0.8f, 0.0f, 4.0f}); }},
      {"deactivated", [](TrackWorld&, engine::GameObject& s) { s.SetActive(false); }},
      {"part switched off",
       [](TrackWorld&, engine::GameObject& s) {
         s.transform().Find("ArmRight")->gameObject().GetComponent<engine::Collider>()->SetEnabled(false);
       }},
      {"still part re-parented under it",
       [](TrackWorld& w, engine::GameObject& s) {
         engine::GameObject* block = w.world().CreateObject("Block");
         block->SetTag("obstacle");
         block->AddComponent<engine::BoxCollider>();
         block->transform().SetPosition({-0.9f, 0.2f, 4.5f});
         block->transform().SetParent(&s.transform());
       }},
      {"part re-parented away",
       [](TrackWorld& w, engine::GameObject& s) {
         engine::GameObject* still = w.world().CreateObject("Still");
         s.transform().Find("Post")->SetParent(&still->transform());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TrackWorld w(1);
    engine::GameObject* spinner = w.Spawn("Spinner", {0, 0, 4});
    const engine::Handle<engine::GameObject> alive = engine::Handle<engine::GameObject>::From(spinner);
    app::KineticWatch watch;
    Clock clock(w.world());
    auto expected = [&] {
      std::vector<std::vector<float>> out;
      if (engine::GameObject* s = alive.Get(); s && s->activeInHierarchy())
        for (engine::Collider* col : s->GetComponentsInChildren<engine::Collider>())
          if (col->enabled() && col->gameObject().CompareTag("obstacle")) out.push_back(FootprintOf(*col));
      std::sort(out.begin(), out.end());
      return out;
    };
    auto ahead = [&] {
      std::vector<std::vector<float>> out;
      for (const app::KineticWatch::Part& p : watch.Ahead(w.world(), -1.0f, 20.0f, 4.2f, 0.25f))
        out.push_back({p.now.minX, p.now.maxX, p.now.minY, p.now.maxY, p.now.minZ, p.now.maxZ});
      std::sort(out.begin(), out.end());
      return out;
    };
    for (int i = 0; i < 30; ++i) {
      watch.Observe(w.world(), clock.now());
      EXPECT_EQ(ahead().size(), 3u);
      clock.To(clock.now() + kFrame);
    }
    c.apply(w, *spinner);
    clock.To(clock.now() + kFrame);  // destruction happens at the end of the frame
    watch.Observe(w.world(), clock.now());
    EXPECT_EQ(ahead(), expected()) << "right after observing";
    clock.To(clock.now() + kFrame);
    EXPECT_EQ(ahead(), expected()) << "a frame later, not observed";
  }
}

// The searches of the scene the watch keeps while the hierarchy stands choose the lane a fresh
// search chooses, after each change to what lies ahead.
TEST(AutopilotReading, KeptSearchesFollowTheHierarchy) {
  struct Case {
    const char* change;
    std::function<void(TrackWorld&, engine::GameObject& block)> apply;
  } cases[] = {
      {"none", [](TrackWorld&, engine::GameObject&) {}},
      {"destroyed", [](TrackWorld& w, engine::GameObject& b) { w.world().Destroy(&b); }},
      {"moved", [](TrackWorld&, engine::GameObject& b) { b.transform().SetPosition({0.9f, 0.0f, 3.0f}); }},
      {"deactivated", [](TrackWorld&, engine::GameObject& b) { b.SetActive(false); }},
      {"re-parented under an inactive object",
       [](TrackWorld& w, engine::GameObject& b) {
         engine::GameObject* off = w.world().CreateObject("Off");
         off->SetActive(false);
         b.transform().SetParent(&off->transform());
       }},
      {"untagged", [](TrackWorld&, engine::GameObject& b) { b.SetTag("Untagged"); }},
      {"another one added",
       [](TrackWorld& w, engine::GameObject&) {
         engine::GameObject* more = w.world().CreateObject("More");
         more->SetTag("obstacle");
         more->AddComponent<engine::BoxCollider>();
         more->transform().SetPosition({-0.6f, 0.0f, 2.0f});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TrackWorld w(1);
    engine::GameObject* block = w.world().CreateObject("Block");
    block->SetTag("obstacle");
    block->AddComponent<engine::BoxCollider>();
    block->transform().SetPosition({0.0f, 0.0f, 3.0f});
    block->transform().SetLocalScale({0.8f, 1.0f, 1.0f});
    app::KineticWatch watch;
    auto lane = [&](const app::KineticWatch* kept) {
      return app::Autopilot::ChooseLane(w.world(), engine::Vec3(0.0f), 9.0f, 0.0f, false, kept);
    };
    w.Frames(1);
    const float before = lane(&watch);
    EXPECT_GT(std::abs(before), 0.5f) << "the block in the middle is avoided";
    c.apply(w, *block);
    w.Frames(1);
    EXPECT_EQ(lane(&watch), lane(nullptr));
  }
}

// A kept search stays in place while searches for other tags are added after it.
TEST(AutopilotReading, AKeptSearchStaysWhileOthersAreAdded) {
  engine::World world;
  engine::GameObject* gate = world.CreateObject("Gate");
  gate->SetTag("GATE");
  app::KineticWatch watch;
  const std::vector<engine::GameObject*>& gates = watch.Tagged(world, "GATE");
  static const std::vector<std::string> others = [] {
    std::vector<std::string> tags;
    for (int i = 0; i < 40; ++i) tags.push_back("Tag" + std::to_string(i));
    return tags;
  }();
  for (const std::string& t : others) EXPECT_TRUE(watch.Tagged(world, t).empty());
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(gates.front(), gate);
}

// The autopilot reads a guillotine as a person does: after watching a whole cycle it steers to the
// side whose blade will be up when the leader gets there, although both blades are up now.
TEST(AutopilotReading, SteersToTheBladeThatWillBeUpOnArrival) {
  struct Case {
    float at;         // game time of the decision; the leader arrives 2 s later
    bool goesRight;   // gioOne (left) falls on arrival: go right, else left
  } cases[] = {{8.5f, true}, {12.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    TrackWorld w(1);
    engine::GameObject* root = w.Spawn("Guillotine", {0, 0, 8.4f});
    auto* g = root->GetComponent<game::GiotingBehaviour>();
    app::KineticWatch watch;
    Clock clock(w.world());
    while (clock.now() < c.at) {
      watch.Observe(w.world(), clock.now());
      clock.To(clock.now() + kFrame);
    }
    watch.Observe(w.world(), clock.now());
    const float upOne = g->gioOne.Get()->transform().position().y;
    const float upTwo = g->gioTwo.Get()->transform().position().y;
    EXPECT_GT(std::min(upOne, upTwo), 1.3f) << "both blades still read as up now";
    const float x = app::Autopilot::ChooseLane(w.world(), engine::Vec3(0.0f), 9.0f, 0.0f, false, &watch);
    if (c.goesRight) {
      EXPECT_GT(x, 0.15f) << "clear of the falling blade";
    } else {
      EXPECT_LT(x, -0.15f) << "clear of the falling blade";
    }
  }
}

}  // namespace
