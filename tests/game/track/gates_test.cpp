#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/remind_manager.h"
#include "game/track/stage_gate.h"
#include "support/track_world.h"

using track_test::TrackWorld;

namespace {

engine::GameObject* Widget(TrackWorld& w) { return w.Spawn("RemindWidget"); }

std::string WidgetText() {
  auto* remind = game::RemindManager::instance.Get();
  auto* text = remind ? remind->addedAmountText.Get() : nullptr;
  return text && text->gameObject().activeSelf() ? text->text : "(hidden)";
}

TEST(GateLabel, SignAndThreeTimesTheAmount) {
  struct Case {
    bool red;
    int32_t n;
    const char* label;
  } cases[] = {{false, 2, "+6"}, {true, 2, "-6"}, {true, 0, "-0"}, {false, 0, "+0"}, {false, 10, "+30"}, {true, 7, "-21"}};
  for (const Case& c : cases) EXPECT_EQ(game::GateLabel(c.red, c.n), c.label) << c.red << " " << c.n;
}

// A gate passed by the leader: what the stack, the widget and the level end up with.
TEST(StageGate, PassingAGateChangesTheStackByItsAmount) {
  struct Case {
    const char* prefab;
    int32_t myNumber;
    int stack;
    int size;          // after the removals and the half-second check
    int32_t numberAfter;
    const char* widget;
    const char* label;
    bool failed;
  } cases[] = {
      {"PlusGate", 2, 6, 8, 2, "+2", "+6", false},
      {"MinusGate", 2, 6, 4, 2, "-2", "-6", false},
      {"MinusGate", 0, 6, 6, 0, "-0", "-0", false},
      {"MinusGate", 6, 6, 0, 6, "-6", "-18", true},
      {"MinusGate", 5, 3, 0, 3, "-5", "-15", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefab) + " " + std::to_string(c.myNumber) + " vs " + std::to_string(c.stack));
    TrackWorld w(c.stack);
    Widget(w);
    engine::GameObject* gate = w.Spawn(c.prefab, {0.0f, 0.0f, 5.0f});
    auto* logic = gate->GetComponent<game::StageGateBehaviour>();
    logic->MyNumber = c.myNumber;
    w.Frames(1);
    EXPECT_EQ(logic->MyText->text, c.label);

    logic->OnTriggerEnter(*w.Figure(0)->GetComponent<engine::BoxCollider>());
    w.Frames(2);
    EXPECT_EQ(WidgetText(), c.widget);
    EXPECT_EQ(logic->MyNumber, c.numberAfter);
    w.Seconds(0.6f);
    EXPECT_EQ(w.StackSize(), c.size);
    EXPECT_EQ(w.stack().stackmanCount, c.size);
    EXPECT_EQ(w.game().result == game::GameManager::Result::Failed, c.failed);
    // The empty list fails the level once, although the half-second check finds it empty again.
    EXPECT_EQ(w.calls().Count("LevelFailed"), c.failed ? 1u : 0u);
    EXPECT_FALSE(gate->GetComponent<engine::BoxCollider>()->enabled());
  }
}

// Figures come off the end of the list, the leader last.
TEST(StageGate, RemovesFromTheEndLeaderLast) {
  TrackWorld w(5);
  std::vector<engine::Handle<engine::GameObject>> before = w.stack().myStackList;
  engine::GameObject* gate = w.Spawn("MinusGate", {0.0f, 0.0f, 5.0f});
  auto* logic = gate->GetComponent<game::StageGateBehaviour>();
  logic->MyNumber = 2;
  w.Frames(1);
  logic->OnTriggerEnter(*w.Figure(0)->GetComponent<engine::BoxCollider>());
  ASSERT_EQ(w.StackSize(), 3);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(w.stack().myStackList[i], before[i]) << i;
  // The removed ones are gone at the end of their last frame; the kept ones stay.
  w.Frames(5);
  EXPECT_FALSE(before[3].Get());
  EXPECT_FALSE(before[4].Get());
  EXPECT_TRUE(before[2].Get());
}

// A stack that empties between removal and check fails at the check, not before.
TEST(StageGate, TheCheckHalfASecondLaterJudgesTheListThen) {
  TrackWorld v(3);
  auto* zero = v.Spawn("MinusGate", {0.0f, 0.0f, 5.0f})->GetComponent<game::StageGateBehaviour>();
  zero->MyNumber = 0;
  v.Frames(1);
  zero->OnTriggerEnter(*v.Figure(0)->GetComponent<engine::BoxCollider>());
  v.stack().myStackList.clear();  // as if every figure had been lost meanwhile
  v.Seconds(0.4f);
  EXPECT_EQ(v.game().result, game::GameManager::Result::None);
  v.Seconds(0.2f);
  EXPECT_EQ(v.game().result, game::GameManager::Result::Failed);
}

// Two gates side by side: the first contact spends the pair, through physics as in a run.
TEST(StageGate, PartnerGateIsDisabledByTheFirstContact) {
  TrackWorld w(4);
  engine::GameObject* left = w.Spawn("PlusGate", {-0.8f, 0.0f, 3.0f});
  engine::GameObject* right = w.Spawn("MinusGate", {0.8f, 0.0f, 3.0f});
  auto* plus = left->GetComponent<game::StageGateBehaviour>();
  auto* minus = right->GetComponent<game::StageGateBehaviour>();
  plus->MyNumber = 3;
  minus->MyNumber = 3;
  plus->otherGate = engine::Handle<engine::BoxCollider>::From(right->GetComponent<engine::BoxCollider>());
  minus->otherGate = engine::Handle<engine::BoxCollider>::From(left->GetComponent<engine::BoxCollider>());
  w.Frames(1);
  // Every figure walks into the left gate in the same step; then a second figure reaches the right one.
  for (auto& h : w.stack().myStackList) h.Get()->transform().SetPosition({-0.8f, 0.0f, 3.0f});
  w.Frames(3);
  EXPECT_EQ(w.StackSize(), 7);
  EXPECT_FALSE(left->GetComponent<engine::BoxCollider>()->enabled());
  EXPECT_FALSE(right->GetComponent<engine::BoxCollider>()->enabled());
  w.Figure(1)->transform().SetPosition({0.8f, 0.0f, 3.0f});
  w.Seconds(1.0f);
  EXPECT_EQ(w.StackSize(), 7);
  EXPECT_EQ(w.stack().stackmanCount, 7);
}

TEST(StageGate, OnlyFiguresPassGates) {
  TrackWorld w(4);
  engine::GameObject* gate = w.Spawn("PlusGate", {0.0f, 0.0f, 5.0f});
  gate->GetComponent<game::StageGateBehaviour>()->MyNumber = 2;
  w.Frames(1);
  engine::GameObject* stranger = w.world().CreateObject("Ball");
  auto* box = stranger->AddComponent<engine::BoxCollider>();
  gate->GetComponent<game::StageGateBehaviour>()->OnTriggerEnter(*box);
  w.Frames(2);
  EXPECT_EQ(w.StackSize(), 4);
  EXPECT_TRUE(gate->GetComponent<engine::BoxCollider>()->enabled());
}

TEST(Ring, ReleasesEveryPartButTheFirstOnce) {
  TrackWorld w(4);
  engine::GameObject* ringObj = w.Spawn("PlusRing", {0.0f, 0.0f, 4.0f});
  auto* ring = ringObj->GetComponent<game::RingBehaviour>();
  ring->MyNumber = 2;
  w.Frames(1);
  ASSERT_GE(ring->rigids.size(), 3u);
  EXPECT_EQ(ring->rigids[0].Get(), ringObj->GetComponent<engine::Rigidbody>());
  EXPECT_EQ(ring->MyText->text, "+6");
  std::vector<engine::Vec3> start;
  for (auto& rb : ring->rigids) start.push_back(rb->transform().position());

  ring->OnTriggerEnter(*w.Figure(0)->GetComponent<engine::BoxCollider>());
  EXPECT_TRUE(ring->once);
  EXPECT_FALSE(ring->MyText->enabled());
  EXPECT_TRUE(ring->rigids[0]->isKinematic);
  for (size_t i = 1; i < ring->rigids.size(); ++i) EXPECT_FALSE(ring->rigids[i]->isKinematic) << i;
  w.Seconds(0.5f);
  EXPECT_EQ(w.StackSize(), 6);
  EXPECT_EQ(ring->rigids[0]->transform().position(), start[0]);
  for (size_t i = 1; i < ring->rigids.size(); ++i) {
    // Pushed forward along the track by the 300 force, whatever the random sideways parts.
    EXPECT_GT(ring->rigids[i]->transform().position().z, start[i].z + 0.5f) << i;
  }
  // A second break is refused: a part made kinematic again stays so.
  ring->rigids[1]->isKinematic = true;
  ring->BreakAllParts();
  EXPECT_TRUE(ring->rigids[1]->isKinematic);
}

}  // namespace
