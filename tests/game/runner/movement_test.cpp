/*
 * These tests cover the leader's steering and forward run, the speed changes, and the volumes that
 * cause them. Input goes in through the fake touch, the world is stepped at 60 frames per second,
 * and the outcome is read from the leader's position or from the shared speed and minDistance
 * values. The three modes differ in when the leader runs, how fast, and how far it may go
 * sideways. Remote values are applied by Begin, so options must be chosen before it, while
 * isLevelEnd is set after it.
 */
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "runner_world.h"

using runner_test::RunnerWorld;
using runner_test::WorldOptions;

namespace {

constexpr float kDt = 1.0f / 60.0f;

enum class Mode { Normal, HoldToRun, LevelEnd };

// LevelEnd gives the same world as Normal; the caller has to set isLevelEnd itself after Begin.
RunnerWorld MakeWorld(Mode mode, float swerveSpeed = 0.25f) {
  WorldOptions o;
  o.oribelInput = mode == Mode::HoldToRun;
  o.swerveSpeed = swerveSpeed;
  return RunnerWorld(o);
}

// One finger down, then one frame moved by dx pixels; returns the leader's x after the move.
float DragOnce(RunnerWorld& w, float dx) {
  w.input->Down({540.0f, 500.0f});
  // The touch needs a frame of its own as begun, because steering reacts to a moved touch and not
  // to the first contact.
  w.Frames(1);
  w.input->Move({540.0f + dx, 500.0f});
  w.Frames(1);
  return w.At(0)->transform().position().x;
}

// A drag of 4000 pixels would give 4000 / 60 × 0.25, about 16.7, far past either bound. The small
// drags all come to 1.0 in size, below both bounds, so they test the factor and not the clamp. In
// the last row the remote factor 0.5 would give 2.0 and end at 1.179, so reaching 1.0 proves that
// the fixed factor is used.
TEST(PlayerMovementSwerve, LimitsAndFactorPerMode) {
  struct Case {
    Mode mode;
    float swerveSpeed;
    float dx;
    float expectedX;
  } cases[] = {
      {Mode::Normal, 0.25f, 4000.0f, 1.369f},       // far past the edge: exactly the normal bound
      {Mode::Normal, 0.25f, -4000.0f, -1.369f},
      {Mode::HoldToRun, 0.25f, 4000.0f, 1.179f},    // the same drag stops earlier
      {Mode::HoldToRun, 0.25f, -4000.0f, -1.179f},
      {Mode::LevelEnd, 0.25f, 4000.0f, 1.179f},
      {Mode::Normal, 0.25f, 240.0f, 240.0f * kDt * 0.25f},   // pixels × frame time × factor
      {Mode::Normal, 0.5f, 120.0f, 120.0f * kDt * 0.5f},     // the remote factor counts
      {Mode::HoldToRun, 0.5f, -120.0f, -120.0f * kDt * 0.5f},
      {Mode::LevelEnd, 0.5f, 240.0f, 240.0f * kDt * 0.25f},  // level-end run: fixed factor 0.25
  };
  for (const Case& c : cases) {
    RunnerWorld w = MakeWorld(c.mode, c.swerveSpeed);
    w.Begin();
    if (c.mode == Mode::LevelEnd) w.pm->isLevelEnd = true;
    EXPECT_NEAR(DragOnce(w, c.dx), c.expectedX, 1e-4f) << static_cast<int>(c.mode) << " dx " << c.dx;
    EXPECT_TRUE(w.log->Contains("moved"));
  }
}

TEST(PlayerMovementSwerve, OnlyAMovedTouchSteers) {
  RunnerWorld w;
  w.Begin();
  w.input->Down({540.0f, 500.0f});
  w.Frames(5);  // began, then stationary
  EXPECT_FLOAT_EQ(w.At(0)->transform().position().x, 0.0f);
  EXPECT_FALSE(w.log->Contains("moved"));
}

TEST(PlayerMovementForward, PerModeWithAndWithoutFinger) {
  struct Case {
    Mode mode;
    bool finger;
    float expectedPerFrame;
  } cases[] = {
      {Mode::Normal, false, 4.2f * kDt},        // advances without a finger
      {Mode::Normal, true, 4.2f * kDt},
      {Mode::HoldToRun, false, 0.0f},           // stands while the finger is up
      {Mode::HoldToRun, true, 4.2f * kDt},
      {Mode::LevelEnd, false, 0.0f},
      {Mode::LevelEnd, true, 4.2f * 1.4f * kDt},  // 1.4 times faster
  };
  for (const Case& c : cases) {
    RunnerWorld w = MakeWorld(c.mode);
    w.Begin();
    if (c.mode == Mode::LevelEnd) w.pm->isLevelEnd = true;
    if (c.finger) w.input->Down({540.0f, 500.0f});
    // The first frame of the touch is left out of the measurement. The ten frames after it cover
    // 0.7 at normal speed and 0.98 in the level-end run.
    w.Frames(1);
    const float z0 = w.At(0)->transform().position().z;
    w.Frames(10);
    EXPECT_NEAR(w.At(0)->transform().position().z - z0, 10.0f * c.expectedPerFrame, 1e-4f)
        << static_cast<int>(c.mode) << " finger " << c.finger;
  }
}

// The two conditions are tested one after the other: first a leader without a run, then a run
// without a leader.
TEST(PlayerMovementForward, NothingMovesBeforeTheRunOrWithoutLeader) {
  WorldOptions o;
  o.playing = false;
  RunnerWorld w(o);
  w.Begin();
  w.Frames(10);
  EXPECT_FLOAT_EQ(w.At(0)->transform().position().z, 0.0f);
  w.gm->isPlaying = true;
  w.pm->mainCharacter.Reset();
  w.Frames(10);
  EXPECT_FLOAT_EQ(w.At(0)->transform().position().z, 0.0f);
}

TEST(PlayerMovementHoldToRun, LiftStopsChainAndFreezesSneakTouchRestores) {
  WorldOptions o;
  o.oribelInput = true;
  o.placedFigures = 3;
  RunnerWorld w(o);
  w.Begin();
  w.input->Down({540.0f, 500.0f});
  w.Frames(30);
  EXPECT_TRUE(w.snake->enabled());
  game::PlacementBehaviour* pb = w.Pb(1);
  pb->SetAnimToSneak();
  // The animator needs frames to reach the state, and the test is pointless unless the figure is
  // sneaking when the finger lifts.
  w.Frames(2);
  ASSERT_TRUE(pb->myAnimator->IsInState("Sneak"));

  w.input->Up({540.0f, 500.0f});
  w.Frames(2);  // ended, then no touch
  EXPECT_FALSE(w.snake->enabled());
  const engine::Vec3 leader = w.At(0)->transform().position();
  const engine::Vec3 follower = w.At(2)->transform().position();
  w.Frames(20);
  EXPECT_EQ(w.At(0)->transform().position(), leader);
  EXPECT_EQ(w.At(2)->transform().position(), follower);
  EXPECT_TRUE(w.log->Contains("HIDINGGGGGGGGGGGG"));
  // The figure freezes in its pose: waitIdle is set, yet at speed 0 the animator stays in Sneak.
  EXPECT_EQ(pb->myAnimator->speed, 0.0f);
  EXPECT_TRUE(pb->myAnimator->GetBool("waitIdle"));
  EXPECT_TRUE(pb->myAnimator->IsInState("Sneak"));

  w.input->Down({540.0f, 500.0f});
  // A single frame of touch must bring back the animator's speed, the chain and the forward run
  // together.
  w.Frames(1);
  EXPECT_EQ(pb->myAnimator->speed, 1.0f);
  EXPECT_TRUE(w.snake->enabled());
  EXPECT_TRUE(pb->myAnimator->GetBool("Run"));
  EXPECT_GT(w.At(0)->transform().position().z, leader.z);
}

TEST(PlayerMovementInput, DisabledForASecondSidewaysOnly) {
  RunnerWorld w;
  w.Begin();
  w.pm->StartRoutine(w.pm->DisableEnableInputForASecond());
  // No frame has passed yet, so the routine must switch the input off as soon as it starts and not
  // on the next update.
  EXPECT_EQ(w.pm->inputActivator, 0.0f);
  const float z0 = w.At(0)->transform().position().z;
  // The same drag moves the leader by 1.0 when input is on. Only steering is blocked; the z check
  // below shows that the run goes on.
  EXPECT_FLOAT_EQ(DragOnce(w, 240.0f), 0.0f);
  EXPECT_GT(w.At(0)->transform().position().z, z0);
  w.Seconds(1.0f);
  EXPECT_EQ(w.pm->inputActivator, 1.0f);
}

TEST(PlayerMovementSpeed, BoostThenStandardAndEndsEarlyWithItsFigure) {
  RunnerWorld w;
  w.Begin();
  w.pm->mainCharacter.Reset();  // keep the leader still; only the speed matters here
  game::PlacementBehaviour* pb = w.Pb(0);
  // The routine is started on the figure and not on the movement component, which ties its life to
  // that figure.
  pb->StartRoutine(w.pm->BoostMe());
  w.Seconds(0.15f);
  EXPECT_NEAR(w.pm->speed, 4.2f * 1.24f, 1e-4f);
  w.pm->ColorAreaSpeed();  // a preset applied meanwhile is overwritten at the end
  w.Seconds(0.2f);
  EXPECT_FLOAT_EQ(w.pm->speed, 4.2f);

  pb->StartRoutine(w.pm->BoostMe());
  w.Seconds(0.15f);
  // Destroying the figure ends its routine before the step that restores the speed, so the boosted
  // 5.208 stays in force. Code that removes a boosted figure has to reckon with this.
  w.world.Destroy(&pb->gameObject());
  w.Seconds(0.5f);
  EXPECT_NEAR(w.pm->speed, 4.2f * 1.24f, 1e-4f);
}

TEST(SpeedVolumes, ReactOnlyToFiguresAndOnlyOnce) {
  RunnerWorld w;
  w.Begin();
  auto* slowObj = w.Volume("Untagged", {0, 0, 5});
  auto* slow = slowObj->gameObject().AddComponent<game::SpeedChanger>();
  slow->slowMode = true;
  auto* fastObj = w.Volume("Untagged", {0, 0, 6});
  auto* fast = fastObj->gameObject().AddComponent<game::SpeedChanger>();
  auto* tight = w.Volume("Untagged", {0, 0, 7})->gameObject().AddComponent<game::SlowDownBehaviour>();
  engine::Collider* other = w.Volume("obstacle", {3, 0, 0});
  engine::Collider* figure = w.At(0)->GetComponent<engine::Collider>();

  // The obstacle goes first, while both volumes are unused: had it counted as a touch, speed or
  // minDistance would already differ.
  slow->OnTriggerEnter(*other);
  tight->OnTriggerEnter(*other);
  EXPECT_FLOAT_EQ(w.pm->speed, 4.2f);
  EXPECT_FLOAT_EQ(w.snake->minDistance, 0.25f);

  slow->OnTriggerEnter(*figure);
  EXPECT_FLOAT_EQ(w.pm->speed, 2.45f);
  EXPECT_FALSE(slowObj->enabled());
  // The fast volume sets the speed to the starting value of 4.2, so its effect is visible only
  // because the slow one came before it.
  fast->OnTriggerEnter(*figure);
  EXPECT_FLOAT_EQ(w.pm->speed, 4.2f);
  EXPECT_FALSE(fastObj->enabled());
  tight->OnTriggerEnter(*figure);
  EXPECT_FLOAT_EQ(w.snake->minDistance, 0.055f);
}

TEST(SpeedVolumes, TheRunningLeaderTriggersThemThroughPhysics) {
  RunnerWorld w;
  w.Begin();
  auto* slow = w.Volume("Untagged", {0, 0.2f, 3})->gameObject().AddComponent<game::SpeedChanger>();
  slow->slowMode = true;
  w.Seconds(1.0f);
  EXPECT_FLOAT_EQ(w.pm->speed, 2.45f);
  // The speed is put back by hand so that a second reaction of the same volume would show as a
  // drop to 2.45.
  w.pm->StandartSpeed();
  w.Seconds(2.0f);  // the volume is spent: later figures and frames leave the speed alone
  EXPECT_FLOAT_EQ(w.pm->speed, 4.2f);
}

}  // namespace
