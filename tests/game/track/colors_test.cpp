/*
 * Tests colour lanes, turrets, gates and figure groups by spawning prefabs, then either calling
 * trigger handlers directly or moving figures into colliders. A figure that enters a lane of
 * another colour joins the KillManager's list, which the turrets work through from the front;
 * entering a lane of its own colour or passing the group's exit empties that list. KillManager,
 * ColorManager and FailEventManager are reached through static instances, so TrackManagers is
 * spawned before they are used. The last tests cover the colour-blind symbols, whose switch is
 * stored in the prefs and whose kept answer must follow each change there.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <set>

#include "engine/haptics.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/store.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/color_blind.h"
#include "game/track/color_system.h"
#include "game/track/remind_manager.h"
#include "game/track/stack_group.h"
#include "game/track/turrets.h"
#include "game/levelend/levelend_world.h"
#include "game/core/remote_manager.h"
#include "game/runner/player_movement.h"
#include "support/temp_dir.h"
#include "support/track_world.h"

using track_test::TrackWorld;

namespace {

// Gives null for a null parent or a name that is not found. Callers use the result at once, so the
// path has to match the prefab.
engine::GameObject* Child(engine::GameObject* g, const char* path) {
  engine::Transform* t = g ? g->transform().Find(path) : nullptr;
  return t ? &t->gameObject() : nullptr;
}

// Dereferences without a check: the object must exist and carry a BoxCollider.
engine::BoxCollider& Box(engine::GameObject* g) { return *g->GetComponent<engine::BoxCollider>(); }

// Bullets are the only capsules on the track.
size_t BulletsInFlight(engine::World& w) {
  size_t n = 0;
  // Goes by mesh name alone, so any other object with a capsule mesh in the scene would be counted
  // as a bullet.
  for (auto* r : w.FindObjectsOfType<engine::MeshRenderer>())
    if (r->mesh == "capsule") ++n;
  return n;
}

TEST(ColorTable, FiveColoursByCrowdColour) {
  TrackWorld w(1);
  w.Spawn("TrackManagers");
  auto* cm = game::ColorManager::instance.Get();
  ASSERT_NE(cm, nullptr);
  using C = game::CrowdManager::colors;
  struct Case {
    // Cast to the enum as it is, so 5 and -1 test the values just past both ends of the table,
    // where null is expected.
    int32_t index;
    bool some;
    engine::Color color;
  } cases[] = {
      {0, true, {0.9f, 0.2f, 0.2f, 1.0f}},     {1, true, {0.157f, 0.478f, 0.996f, 1.0f}},
      {2, true, {1.0f, 0.85f, 0.15f, 1.0f}},   {3, true, {0.25f, 0.8f, 0.3f, 1.0f}},
      {4, true, {1.0f, 0.45f, 0.75f, 1.0f}},   {5, false, {}},
      {-1, false, {}},
  };
  for (const Case& c : cases) {
    engine::MaterialPtr m = cm->ReturnCorrectColorMaterial(static_cast<C>(c.index));
    ASSERT_EQ(m != nullptr, c.some) << c.index;
    if (!m) continue;
    // Compares pointers: the caller gets the table's own material, not a copy of the same colour.
    EXPECT_EQ(m, cm->stickMats[static_cast<size_t>(c.index)].get()) << c.index;
    EXPECT_TRUE(engine::ColorEquals(m->color(), c.color)) << c.index;
  }
  // The table's outlines grow to 12 in 0.8 s from the manager's creation.
  w.Seconds(0.4f);
  // Halfway through the 0.8 s growth the outline must be strictly between its ends, which rules
  // out a jump; by 0.9 s it has arrived.
  const float mid = cm->stickMats[4].get()->GetFloat("_Outline");
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 12.0f);
  w.Seconds(0.5f);
  for (auto& m : cm->stickMats) EXPECT_FLOAT_EQ(m.get()->GetFloat("_Outline"), 12.0f);
}

// The lane rules, step by step: who waits to be shot after each entry and exit.
TEST(KillQueue, OrderAndDuplicatesAcrossOverlappingLanes) {
  TrackWorld w(5);
  w.Spawn("TrackManagers");
  // Both groups stand on the same spot, so a figure can be in lanes of both at once. redA and redB
  // are two separate red lanes.
  engine::GameObject* two = w.Spawn("ColorGroup2", {0.0f, 0.0f, 20.0f});
  engine::GameObject* three = w.Spawn("ColorGroup3", {0.0f, 0.0f, 20.0f});
  w.Frames(1);
  engine::GameObject* redA = Child(two, "LaneRed");
  engine::GameObject* redB = Child(three, "LaneRed");
  engine::GameObject* yellow = Child(three, "LaneYellow");
  engine::GameObject* blue = Child(two, "LaneBlue");
  auto* km = game::KillManager::instance.Get();
  km->period = 1000.0f;  // nobody is shot while the rules are checked

  struct Step {
    size_t figure;
    engine::GameObject* lane;
    bool enter;
    // Expected list after the step, as figure indexes in shooting order. A figure is listed once
    // however many wrong lanes it is in, so leaving one of them is enough: when figure 1 leaves
    // redA, {1, 2, 3} becomes {2, 3}, although it has not left redB.
    std::vector<size_t> queue;
    // Expected flag of the step's own figure. It turns true on leaving a lane of the right colour,
    // not on entering it: figure 4 still has false after entering blue and true after the exit.
    bool lastAreaIsRight;
  } steps[] = {
      {1, redA, true, {1}, false},
      {2, redA, true, {1, 2}, false},
      {1, redB, true, {1, 2}, false},       // a second wrong lane over the first: kept once, in place
      {3, yellow, true, {1, 2, 3}, false},
      {1, redA, false, {2, 3}, false},      // left in time: spared
      {2, redB, true, {2, 3}, false},
      {4, blue, true, {}, false},           // its own colour cancels every pending kill
      {4, blue, false, {}, true},
      {3, yellow, true, {3}, false},
  };
  std::vector<game::PlacementBehaviour*> figures;
  // Taken once at the start, so that an index means the same figure through all the steps.
  for (size_t i = 0; i < 5; ++i) figures.push_back(w.Figure(i));
  for (size_t s = 0; s < std::size(steps); ++s) {
    const Step& st = steps[s];
    game::PlacementBehaviour* f = figures[st.figure];
    // The handlers are called without physics, so positions play no part and each step is exactly
    // one event.
    if (st.enter) f->OnTriggerEnter(Box(st.lane));
    else f->OnTriggerExit(Box(st.lane));
    // Turns the queue back into figure indexes, keeping its order; an entry that matches no figure
    // would simply not appear.
    std::vector<size_t> got;
    for (auto& h : km->killList)
      for (size_t i = 0; i < figures.size(); ++i)
        if (h.Get() == figures[i]) got.push_back(i);
    EXPECT_EQ(got, st.queue) << "step " << s;
    EXPECT_EQ(f->lastAreaIsRight, st.lastAreaIsRight) << "step " << s;
  }
}

// Spawns the managers and a two-colour group, and runs a frame so that the components have
// started. The turrets are then switched on by setting the flag, so no figure has to reach the
// activator first.
engine::GameObject* ArmedGroup(TrackWorld& w) {
  w.Spawn("TrackManagers");
  engine::GameObject* g = w.Spawn("ColorGroup2", {0.0f, 0.0f, 20.0f});
  w.Frames(1);
  Child(g, "TurretActivator")->GetComponent<game::TurretActivator>()->isOwnTurretsActive = true;
  return g;
}

TEST(Turrets, ShootTheQueueOneByOneAndStopWhenItEmpties) {
  TrackWorld w(5);
  engine::GameObject* group = ArmedGroup(w);
  auto* left = Child(group, "TurretLeft")->GetComponent<game::TurretBehaviour>();
  auto* right = Child(group, "TurretRight")->GetComponent<game::TurretBehaviour>();
  engine::GameObject* red = Child(group, "LaneRed");
  std::vector<engine::Handle<engine::GameObject>> doomed;
  // Queued out of stack order, so the kills can match only if the turrets follow the queue and not
  // the list position.
  for (size_t i : {3u, 1u, 4u}) {
    w.Figure(i)->OnTriggerEnter(Box(red));
    doomed.push_back(engine::Handle<engine::GameObject>::From(&w.Figure(i)->gameObject()));
  }
  // The turret kills its first figure at the next step, then one every 0.1 s, in queue order.
  std::vector<uint64_t> deaths;
  size_t bullets = 0;
  // Stops after 60 frames even if the turrets stall; the count of deaths below then fails instead
  // of the loop running on.
  for (int frame = 0; frame < 60 && deaths.size() < doomed.size(); ++frame) {
    w.Frames(1);
    // Looks only at the next figure that is due and stops at the first one alive, so a death out
    // of turn is not recorded early. Two deaths in one frame would get the same frame number and
    // fail the spacing check.
    for (size_t k = deaths.size(); k < doomed.size(); ++k) {
      // The tag change marks the kill; the object itself may still exist.
      if (!doomed[k]->CompareTag("Untagged")) break;
      deaths.push_back(w.world().time().frameCount);
      EXPECT_EQ(left->mainTarget, doomed[k]) << k;
      EXPECT_EQ(right->mainTarget, doomed[k]) << k;
      // The sign is up while anyone waits; the frame that empties the queue takes it down.
      EXPECT_EQ(left->WarningSign->activeSelf(), k + 1 < doomed.size()) << k;
      bullets = std::max(bullets, BulletsInFlight(w.world()));
    }
  }
  ASSERT_EQ(deaths.size(), 3u);
  // 0.1 s apart at 60 frames a second: the countdown reaches zero, the next frame shoots.
  for (size_t k = 1; k < deaths.size(); ++k) {
    // 0.1 s is 6 frames at 60 a second; the frame that shoots after the countdown, and rounding,
    // can bring it to 8.
    EXPECT_GE(deaths[k] - deaths[k - 1], 6u);
    EXPECT_LE(deaths[k] - deaths[k - 1], 8u);
  }
  EXPECT_EQ(w.StackSize(), 2);
  EXPECT_EQ(w.stack().stackmanCount, 2);
  EXPECT_TRUE(game::KillManager::instance->killList.empty());
  // Bullets fly and are gone; the turret is back in search with its sign down.
  w.Seconds(0.3f);
  EXPECT_GE(bullets, 2u);  // both turrets fire at each figure
  EXPECT_EQ(BulletsInFlight(w.world()), 0u);
  EXPECT_FALSE(left->WarningSign->activeSelf());
  // With the queue empty, turrets that are still armed must not shoot the two figures left.
  w.Seconds(1.0f);
  EXPECT_EQ(w.StackSize(), 2);
}

TEST(Turrets, AFigureThatLeavesInTimeIsNotShot) {
  TrackWorld w(4);
  engine::GameObject* group = ArmedGroup(w);
  engine::GameObject* red = Child(group, "LaneRed");
  game::PlacementBehaviour* first = w.Figure(1);
  game::PlacementBehaviour* second = w.Figure(2);
  game::KillManager::instance->period = 0.1f;
  first->OnTriggerEnter(Box(red));
  second->OnTriggerEnter(Box(red));
  // Leaves before any frame has run, so it is off the queue by the time a turret first looks.
  second->OnTriggerExit(Box(red));
  w.Seconds(0.5f);
  EXPECT_TRUE(first->gameObject().CompareTag("Untagged"));
  EXPECT_TRUE(second->gameObject().CompareTag("StackMan"));
  // Four figures less the one shot.
  EXPECT_EQ(w.StackSize(), 3);
}

TEST(Turrets, ADestroyedHeadBlocksTheQueueUntilItIsEmptied) {
  TrackWorld w(4);
  engine::GameObject* group = ArmedGroup(w);
  engine::GameObject* red = Child(group, "LaneRed");
  engine::GameObject* blue = Child(group, "LaneBlue");
  game::PlacementBehaviour* gone = w.Figure(1);
  game::PlacementBehaviour* waiting = w.Figure(2);
  gone->OnTriggerEnter(Box(red));
  waiting->OnTriggerEnter(Box(red));
  // Leaves the stack and is destroyed without leaving the lane, so its entry stays at the front of
  // the kill list.
  w.stack().RemoveKilled(&gone->gameObject());
  w.world().Destroy(&gone->gameObject());
  w.Seconds(0.5f);
  // Turrets serve only the front entry. While that one is dead, nothing is shot and nothing is
  // dropped, so the figure behind it lives on.
  EXPECT_EQ(game::KillManager::instance->killList.size(), 2u);
  EXPECT_TRUE(waiting->gameObject().CompareTag("StackMan"));
  // Entering its own colour clears the whole list, the dead entry included.
  w.Figure(0)->OnTriggerEnter(Box(blue));
  EXPECT_TRUE(game::KillManager::instance->killList.empty());
}

// The exit of a colour group: the reward doubles the stack only for a leader whose last lane was right.
TEST(GroupExit, DoublesTheStackOnceUnlessTold) {
  struct Case {
    bool lastAreaIsRight;
    bool dontReward;
    int size;
    // Text of the reward widget: 7 figures doubled to 14 show the 7 that were added. Without a
    // reward the widget stays hidden.
    const char* widget;
  } cases[] = {{true, false, 14, "+7"}, {true, true, 7, "(hidden)"}, {false, false, 7, "(hidden)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lastAreaIsRight) + std::to_string(c.dontReward));
    TrackWorld w(7);
    w.Spawn("RemindWidget");
    engine::GameObject* group = ArmedGroup(w);
    engine::GameObject* exitObj = Child(group, "Exit");
    auto* exit = exitObj->GetComponent<game::AreaColliderDisabler>();
    exit->dontReward = c.dontReward;
    // Puts a figure on the kill list so that the exit has something to clear. No frame runs before
    // the exit is triggered, so the turrets cannot shoot it first and the size stays 7 in the
    // cases without a reward.
    w.Figure(3)->OnTriggerEnter(Box(Child(group, "LaneRed")));
    game::PlacementBehaviour* leader = w.Figure(0);
    // Set by hand in place of a run through a lane; the exit reads it from the figure that touches
    // it.
    leader->lastAreaIsRight = c.lastAreaIsRight;
    exit->OnTriggerEnter(Box(&leader->gameObject()));
    w.Frames(2);
    EXPECT_EQ(w.StackSize(), c.size);
    EXPECT_EQ(w.stack().stackmanCount, c.size);
    auto* text = game::RemindManager::instance->addedAmountText.Get();
    EXPECT_EQ(text->gameObject().activeSelf() ? text->text : "(hidden)", c.widget);
    EXPECT_TRUE(game::KillManager::instance->killList.empty());
    EXPECT_FALSE(Child(group, "TurretActivator")->GetComponent<game::TurretActivator>()->isOwnTurretsActive);
    EXPECT_FALSE(Box(Child(group, "LaneRed")).enabled());
    EXPECT_FALSE(Box(exitObj).enabled());
    EXPECT_EQ(w.log().Count("disabled all gate colliders."), 1u);
    // Another figure at the exit changes nothing more.
    exit->OnTriggerEnter(Box(&w.Figure(1)->gameObject()));
    // Gives a second reward time to appear; the exit acts on the first contact only.
    w.Frames(2);
    EXPECT_EQ(w.StackSize(), c.size);
    EXPECT_EQ(w.log().Count("disabled all gate colliders."), 1u);
  }
}

// A chain that runs through a group's lanes at the lanes' speed: the leader has left its lane when it
// reaches the exit, so a run through its own colour is rewarded and one through the other is not.
TEST(GroupExit, AChainRunThroughItsOwnLaneDoublesTheStack) {
  struct Case {
    // Side of the track on which the chain runs: 0.8 goes through the figures' own colour, -0.8
    // through the other one.
    float x;
    bool doubled;
  } cases[] = {{0.8f, true}, {-0.8f, false}};
  for (const Case& c : cases) {
    // This world moves the chain by itself, so lanes, turrets and exit are met through physics
    // instead of direct calls.
    levelend_test::LevelEndWorld w(6);
    for (size_t i = 0; i < w.sm->myStackList.size(); ++i)
      w.At(i)->transform().SetPosition({c.x, 0.0f, -0.3f * static_cast<float>(i)});
    w.Prefab("prefabs/TrackManagers");
    engine::GameObject* group = w.Prefab("prefabs/ColorGroup2", {0.0f, 0.0f, 4.0f});
    w.Begin();
    auto* exit = Child(group, "Exit")->GetComponent<game::AreaColliderDisabler>();
    // Runs for at most 6 s at 60 frames a second, and ends early once the exit has been touched or
    // no figure is left.
    for (int i = 0; i < 60 * 6 && !exit->once && w.Live() > 0; ++i) w.Frames(1);
    w.Frames(2);
    if (c.doubled) {
      ASSERT_TRUE(exit->once);
      // All 6 arrived and were doubled; a single loss on the way would give less than 12.
      EXPECT_EQ(w.Live(), 12u);
    } else {
      EXPECT_LT(w.Live(), 6u) << "the turrets shoot the other colour";
    }
  }
}

// A figure that dies in a lane must not rejoin the stack when the group switches the lane off.
TEST(GroupExit, FiguresKilledInALaneStayDead) {
  TrackWorld w(4);
  engine::GameObject* group = ArmedGroup(w);
  engine::GameObject* red = Child(group, "LaneRed");
  game::PlacementBehaviour* doomed = w.Figure(3);
  // Placed inside the lane so that physics makes the contact, and the body is still in there when
  // the exit switches the lane's collider off.
  doomed->transform().SetPosition(red->transform().position());
  w.Seconds(0.5f);
  ASSERT_TRUE(doomed->gameObject().CompareTag("Untagged"));
  game::PlacementBehaviour* leader = w.Figure(0);
  leader->lastAreaIsRight = true;
  Child(group, "Exit")->GetComponent<game::AreaColliderDisabler>()->OnTriggerEnter(Box(&leader->gameObject()));
  w.Frames(3);
  EXPECT_TRUE(doomed->gameObject().CompareTag("Untagged"));
  // 4 figures less the killed one are 3, and the reward doubles them to 6.
  EXPECT_EQ(w.StackSize(), 6);
  // The next rebuild of the list must not find it either.
  w.stack().CreateStacks(1);
  w.Frames(2);
  // One new figure on top of 6 gives 7; a dead figure found by the rebuild would make it 8.
  EXPECT_EQ(w.StackSize(), 7);
  EXPECT_EQ(w.stack().stackmanCount, 7);
}

TEST(PaintGate, ActsOnTheFirstFigureOnly) {
  TrackWorld w(4);
  int rigid = 0;
  // Registered before the figures reach the gate, so that each impact is counted.
  w.world().system<engine::HapticsSystem>().AddObserver([&](engine::HapticType t) {
    if (t == engine::HapticType::RigidImpact) ++rigid;
  });
  engine::GameObject* gate = w.Spawn("PaintGate", {0.0f, 0.9f, 6.0f});
  w.Frames(1);
  auto* paint = gate->GetComponent<game::PaintGateBehaviour>();
  EXPECT_TRUE(engine::ColorEquals(paint->myColor, {0.9f, 0.2f, 0.2f, 1.0f}));
  // All four figures enter at once, so a gate that acted per figure would raise more than one
  // haptic.
  for (auto& h : w.stack().myStackList) h->transform().SetPosition({0.0f, 0.0f, 6.0f});
  w.Seconds(0.3f);
  EXPECT_EQ(rigid, 1);
  EXPECT_FALSE(Box(gate).enabled());
  // The shared material recoloured the whole stack.
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(engine::ColorEquals(w.Figure(i)->RefreshColor(), paint->myColor)) << i;
}

TEST(StackGroups, OwnColourAddsOtherColourKills) {
  struct Case {
    const char* group;
    // Stack size after the contact: GroupTwo adds 3 to the 4 figures, GroupOne costs the leader
    // and leaves 3.
    int size;
    bool leaderDies;
  } cases[] = {{"GroupTwo", 7, false}, {"GroupOne", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    TrackWorld w(4);
    w.Spawn("RemindWidget");
    engine::GameObject* obstacle = w.Spawn("StackGroupObstacle", {0.0f, 0.0f, 8.0f});
    engine::GameObject* target = Child(obstacle, c.group);
    engine::GameObject* leader = &w.Figure(0)->gameObject();
    // The leader dies in one of the cases, and a handle can still be asked about it afterwards
    // where a raw pointer could not.
    const auto leaderHandle = engine::Handle<engine::GameObject>::From(leader);
    // Inert for its first 0.4 s: a figure passing then gets nothing.
    leader->transform().SetPosition(target->transform().position());
    w.Seconds(0.25f);
    // Moved away at 0.25 s, before the group wakes at 0.4 s. The next 0.3 s bring the time to 0.55
    // s, so the second visit meets an active group.
    leader->transform().SetPosition({0.0f, 0.0f, 0.0f});
    w.Seconds(0.3f);
    EXPECT_EQ(w.StackSize(), 4);
    EXPECT_TRUE(target->activeSelf());

    leader->transform().SetPosition(target->transform().position());
    w.Seconds(0.1f);
    EXPECT_EQ(w.StackSize(), c.size);
    EXPECT_EQ(w.stack().stackmanCount, c.size);
    // Counts as dead whether the object is already gone or only marked for destruction.
    EXPECT_EQ(!leaderHandle.Get() || leaderHandle->isDestroying(), c.leaderDies);
    w.Seconds(0.25f);
    // One contact uses up the whole obstacle: the group that was not touched goes off too.
    EXPECT_FALSE(Child(obstacle, "GroupOne")->activeSelf());
    EXPECT_FALSE(Child(obstacle, "GroupTwo")->activeSelf());
  }
}

TEST(TurretArea, VariantByLevel) {
  struct Case {
    // 15 and 16 lie on both sides of the switch: the three-colour group appears from 16, the
    // two-colour one below.
    int level;
    bool three;
  } cases[] = {{15, false}, {16, true}, {1, false}};
  for (const Case& c : cases) {
    TrackWorld w(1);
    // Stored before the area is spawned, because the level decides which variant it shows.
    engine::PlayerPrefs::SetInt("SceneSaved", c.level);
    engine::GameObject* area = w.Spawn("TurretArea");
    w.Frames(1);
    EXPECT_EQ(Child(area, "ColorGroup3")->activeSelf(), c.three) << c.level;
    EXPECT_EQ(Child(area, "ColorGroup2")->activeSelf(), !c.three) << c.level;
  }
}

TEST(FailEvents, TheLastEventAreaIsReportedUntilAnObstacleClearsIt) {
  TrackWorld w(3);
  w.Spawn("TrackManagers");
  engine::GameObject* group = w.Spawn("ColorGroup2", {0.0f, 0.0f, 20.0f});
  w.Frames(1);
  auto* fail = game::FailEventManager::instance.Get();
  // No area has been entered yet, so nothing may be sent.
  fail->TriggerFailAreaEvent();
  EXPECT_EQ(w.calls().Count("Event"), 0u);
  engine::GameObject* area = Child(group, "EventArea");
  // Makes this area the current one and switches its collider off, so it cannot be entered a
  // second time.
  w.Figure(0)->OnTriggerEnter(Box(area));
  EXPECT_FALSE(Box(area).enabled());
  fail->TriggerFailAreaEvent();
  EXPECT_TRUE(w.log().Contains("ColorGroup2_fail"));
  ASSERT_EQ(w.calls().Count("Event"), 1u);
  EXPECT_EQ(w.calls().Calls("Event")[0].args.dump().find("ColorGroup2_fail") != std::string::npos, true);

  // A bare object is enough here: the tag and a collider are what the figure's trigger handler is
  // given to go by.
  engine::GameObject* rock = w.world().CreateObject("Rock");
  rock->SetTag("obstacle");
  auto* box = rock->AddComponent<engine::BoxCollider>();
  // Another figure than the one that entered the area clears it, so the current area belongs to
  // the whole run and not to a figure.
  w.Figure(1)->OnTriggerEnter(*box);
  EXPECT_FALSE(fail->currentColorArea.Get());
}

TEST(ColorBlindHelp, SymbolsFollowTheStoredSwitchAndTheColour) {
  TrackWorld w(2);
  w.Spawn("TrackManagers");
  engine::GameObject* group = w.Spawn("ColorGroup2", {0.0f, 0.0f, 20.0f});
  engine::GameObject* gate = w.Spawn("PaintGate", {0.0f, 0.9f, 40.0f});
  engine::GameObject* button = w.world().CreateObject("ColorBlindButton");
  auto* toggle = button->AddComponent<game::ColorBlindToggle>();
  w.Frames(2);
  // Tells a missing symbol, (none), from one that exists but is switched off, (off), so that the
  // checks also prove the symbols were created.
  auto glyph = [](engine::GameObject* g) -> std::string {
    engine::Transform* t = g->transform().Find("ColorGlyph");
    if (!t) return "(none)";
    auto* text = t->gameObject().GetComponent<engine::TextMesh>();
    return text->enabled() ? text->text : "(off)";
  };
  engine::GameObject* figure = &w.Figure(0)->gameObject();
  // Getting the default of -1 back shows that the key has not been written: the symbols are off
  // before the switch is first used.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("ColorBlindHelp", -1), -1);
  EXPECT_EQ(glyph(figure), "(off)");
  EXPECT_EQ(glyph(Child(group, "LaneRed")), "(off)");

  toggle->Toggle();
  w.Frames(1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("ColorBlindHelp", -1), 1);
  EXPECT_EQ(glyph(figure), "B");
  EXPECT_EQ(glyph(Child(group, "LaneRed")), "R");
  EXPECT_EQ(glyph(Child(group, "LaneBlue")), "B");
  EXPECT_EQ(glyph(gate), "R");
  // Painted red, the figures say so.
  engine::DoColor(w.Figure(0)->myMaterial, {0.9f, 0.2f, 0.2f, 1.0f}, 0.1f);
  // Outlasts the 0.1 s colour change; the symbol has to follow the material's present colour, not
  // the one at the start.
  w.Seconds(0.2f);
  EXPECT_EQ(glyph(figure), "R");

  toggle->Toggle();
  w.Frames(1);
  // Switching off stores 0 and does not delete the key, or the default of -1 would come back.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("ColorBlindHelp", -1), 0);
  EXPECT_EQ(glyph(figure), "(off)");
}

// The switch is read once per prefs change, not once per symbol and frame: after each change below
// it must say what a fresh read of the prefs says.
struct HelpCase {
  // Describes the change, names the test case and labels a failure, so it has to stay unique.
  const char* change;
  bool expected;
  // Reads the switch (so a kept answer exists), then makes the change; given a store in a fresh folder.
  std::function<void(engine::Store&)> run;
};

class ColorBlindHelpKeptTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(ColorBlindHelpKeptTest, FollowsEveryChangeOfThePrefs) {
  // Declared in this order so that they are destroyed in reverse: the world before the store, and
  // the store before the folder it uses.
  testing_support::TempDir dir;
  engine::StoreOptions options;
  options.directory = dir.path();
  engine::Store store(options);
  engine::World world;
  GetParam().run(store);
  // The first check may be answered from the kept value, while the second reads the prefs afresh.
  // If a change went unnoticed, the two would disagree.
  EXPECT_EQ(game::ColorBlindHelpOn(), GetParam().expected) << GetParam().change;
  EXPECT_EQ(engine::PlayerPrefs::GetInt(game::kColorBlindHelpKey, 0) != 0, GetParam().expected) << GetParam().change;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ColorBlindHelpKeptTest,
    ::testing::Values(
        HelpCase{"switched on", true, [](engine::Store&) {
                   // This read makes the kept answer false, so a change that failed to renew it
                   // would show.
                   game::ColorBlindHelpOn();
                   game::SetColorBlindHelp(true);
                 }},
        HelpCase{"set by key", true, [](engine::Store&) {
                   game::ColorBlindHelpOn();
                   // Any value other than 0 counts as on, so 3 does as well as 1.
                   engine::PlayerPrefs::SetInt(game::kColorBlindHelpKey, 3);
                 }},
        HelpCase{"key deleted", false, [](engine::Store&) {
                   game::SetColorBlindHelp(true);
                   game::ColorBlindHelpOn();
                   // A missing key reads as off.
                   engine::PlayerPrefs::DeleteKey(game::kColorBlindHelpKey);
                 }},
        HelpCase{"table cleared", false, [](engine::Store&) {
                   game::SetColorBlindHelp(true);
                   game::ColorBlindHelpOn();
                   engine::PlayerPrefs::DeleteAll();
                 }},
        HelpCase{"store bound holding it on", true, [](engine::Store& store) {
                   // Written before the store is bound, so the read that follows still sees the
                   // world's own table and gets off. Binding alone has to bring the change.
                   store.SetInt(game::kColorBlindHelpKey, 1);
                   game::ColorBlindHelpOn();
                   engine::PlayerPrefs::Bind(&store);
                 }},
        HelpCase{"bound store written directly", true, [](engine::Store& store) {
                   engine::PlayerPrefs::Bind(&store);
                   game::ColorBlindHelpOn();
                   // Goes past PlayerPrefs, so the kept answer has to notice writes made on the
                   // bound store itself.
                   store.SetInt(game::kColorBlindHelpKey, 1);
                 }},
        HelpCase{"bound store's key deleted", false, [](engine::Store& store) {
                   engine::PlayerPrefs::Bind(&store);
                   game::SetColorBlindHelp(true);
                   game::ColorBlindHelpOn();
                   store.DeleteKey(game::kColorBlindHelpKey);
                 }},
        HelpCase{"store unbound", false, [](engine::Store& store) {
                   engine::PlayerPrefs::Bind(&store);
                   // Stored in the bound store and not in the world's own table, so unbinding
                   // leaves nothing that says on.
                   game::SetColorBlindHelp(true);
                   game::ColorBlindHelpOn();
                   engine::PlayerPrefs::Bind(nullptr);
                 }},
        HelpCase{"another world ended", true, [](engine::Store&) {
                   // Stored with the outer world. The inner one reads off and leaves that as the
                   // last answer, which must not outlive it.
                   game::SetColorBlindHelp(true);
                   {
                     engine::World inner;  // current while it lives, with a table of its own
                     EXPECT_FALSE(game::ColorBlindHelpOn());
                   }
                 }},
        HelpCase{"world replaced by a new one", false, [](engine::Store&) {
                   // Takes over from the test's own world until it ends.
                   auto first = std::make_unique<engine::World>();
                   game::SetColorBlindHelp(true);
                   EXPECT_TRUE(game::ColorBlindHelpOn());
                   first.reset();
                   // If the address is the same, a kept answer matched by address alone would
                   // still say on from the first world.
                   auto second = std::make_unique<engine::World>();  // may take the same address
                   EXPECT_FALSE(game::ColorBlindHelpOn());
                   // Leaves on as the last stored value, so that the final check, back in the
                   // test's own world, must read off anew.
                   game::SetColorBlindHelp(true);
                   second.reset();
                 }}),
    [](const ::testing::TestParamInfo<HelpCase>& p) {
      // Test names may hold only letters, digits and underscores, so "bound store's key deleted"
      // becomes bound_store_s_key_deleted.
      std::string name = p.param.change;
      for (char& c : name)
        if (c == ' ' || c == '\'') c = '_';
      return name;
    });

TEST(ColorBlindHelp, NearestColourHasAToleranceAndDistinctSymbols) {
  using C = game::CrowdManager::colors;
  EXPECT_EQ(game::NearestCrowdColor({0.9f, 0.2f, 0.2f, 1.0f}), C::red);
  // Red and green are each 0.05 off and alpha is halved, and it still counts as red.
  EXPECT_EQ(game::NearestCrowdColor({0.95f, 0.25f, 0.2f, 0.5f}), C::red);
  // Grey is too far from all the crowd colours, and the result is empty instead of the least
  // distant one.
  EXPECT_FALSE(game::NearestCrowdColor({0.5f, 0.5f, 0.5f, 1.0f}).has_value());
  // A set drops duplicates, so a size of 5 means that no two colours share a symbol.
  std::set<std::string> symbols;
  for (int i = 0; i < game::kCrowdColorCount; ++i) symbols.insert(game::ColorSymbol(static_cast<C>(i)));
  EXPECT_EQ(symbols.size(), 5u);
}

}  // namespace
