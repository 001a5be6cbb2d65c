/*
 * These tests check how the figures behind the leader follow it in three situations: a fixed
 * column while waiting, a distance-dependent pull while running, and a tight column in the
 * level-end run. The tests of exact formulas place the figures by hand and step one frame, while
 * the settling test lets the whole chain run. Where the leader must not move, its handle is
 * cleared after Begin.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runner_world.h"

using runner_test::RunnerWorld;
using runner_test::WorldOptions;

namespace {

constexpr float kDt = 1.0f / 60.0f;

RunnerWorld Chain(int figures, bool playing) {
  WorldOptions o;
  o.placedFigures = figures;
  o.playing = playing;
  return RunnerWorld(o);
}

// Followers copy the leader's x and y and line up behind it wherever they stood before: the fourth
// figure ends at z = 5 - 0.6 = 4.4.
TEST(ChainWaiting, StraightColumnPointTwoApart) {
  RunnerWorld w = Chain(4, false);
  w.At(0)->transform().SetPosition({0.7f, 0.1f, 5.0f});
  w.At(2)->transform().SetPosition({-1.0f, 0.0f, -9.0f});
  w.Begin();
  w.Frames(1);
  for (size_t k = 1; k < 4; ++k) {
    const engine::Vec3 p = w.At(k)->transform().position();
    EXPECT_FLOAT_EQ(p.x, 0.7f);
    EXPECT_FLOAT_EQ(p.y, 0.1f);
    EXPECT_NEAR(p.z, 5.0f - 0.2f * static_cast<float>(k), 1e-5f);
  }
}

// The fraction is dt × gap / minDistance, limited to 0.21. A gap of 1 with 0.25 gives 4/60, about
// 0.067; 3.15 gives 12.6/60, just the limit; 6 would give 0.4 and is cut.
TEST(ChainSnake, PullFractionGrowsWithTheGapUpToTwentyOnePercent) {
  struct Case {
    float gap;
    float minDistance;
    float expectedT;
  } cases[] = {
      {0.25f, 0.25f, kDt},                 // about 0.0167
      {1.0f, 0.25f, kDt * 4.0f},
      {3.15f, 0.25f, 0.21f},               // the cap
      {6.0f, 0.25f, 0.21f},
      {0.25f, 0.055f, kDt * 0.25f / 0.055f},
  };
  for (const Case& c : cases) {
    RunnerWorld w = Chain(2, true);
    w.Begin();
    w.pm->mainCharacter.Reset();  // the leader stands still
    w.snake->minDistance = c.minDistance;
    w.At(0)->transform().SetPosition({0.0f, 0.0f, 10.0f + c.gap});
    w.At(1)->transform().SetPosition({0.0f, 0.0f, 10.0f});
    w.Frames(1);
    const float moved = w.At(1)->transform().position().z - 10.0f;
    // Both figures stand on the z axis, so the slerp changes nothing but the length, and the
    // distance moved divided by the gap is the fraction itself.
    EXPECT_NEAR(moved / c.gap, c.expectedT, 1e-4f) << "gap " << c.gap;
    EXPECT_NEAR(w.snake->dis, c.gap, 1e-4f);
  }
}

TEST(ChainSnake, FollowersTurnTowardTheLeaderAroundTheOrigin) {
  RunnerWorld w = Chain(2, true);
  w.Begin();
  w.pm->mainCharacter.Reset();
  w.At(0)->transform().SetPosition({1.0f, 0.0f, 10.0f});
  w.At(1)->transform().SetPosition({0.0f, 0.0f, 10.0f});
  w.Frames(1);
  // Position vectors are slerped: the length stays about 10, the follower moves sideways only.
  const engine::Vec3 p = w.At(1)->transform().position();
  EXPECT_GT(p.x, 0.0f);
  // The slerp gives a length of about 10.0033, while a straight blend of the two points would give
  // about 10.0002, so the tolerance of 0.001 tells them apart.
  EXPECT_NEAR(glm::length(p), 10.0f + (std::sqrt(101.0f) - 10.0f) * kDt * 4.0f, 1e-3f);
}

// Behind a leader at constant speed v every gap settles near sqrt(v × minDistance), measured before
// the follower's pull; at the end of a frame it is one frame's run (v × dt = 0.07) shorter.
TEST(ChainSnake, GapsSettleByTheSpeedAndMinDistance) {
  struct Case {
    float minDistance;
    float expectedGap;
  } cases[] = {{0.25f, 1.025f}, {0.055f, 0.48f}};
  for (const Case& c : cases) {
    RunnerWorld w = Chain(4, true);
    w.Begin();
    w.snake->minDistance = c.minDistance;
    w.Seconds(12.0f);
    for (size_t k = 1; k < 4; ++k) {
      const float gap = w.At(k - 1)->transform().position().z - w.At(k)->transform().position().z;
      EXPECT_NEAR(gap, c.expectedGap - 4.2f * kDt, 0.03f) << "minDistance " << c.minDistance << " gap " << k;
    }
  }
}

TEST(ChainColumn, LevelEndRunSnapsToPointThreeFiveAndFollowsSideways) {
  RunnerWorld w = Chain(3, true);
  w.Begin();
  w.Seconds(2.0f);
  w.pm->isLevelEnd = true;
  w.input->Down({540.0f, 500.0f});
  w.Frames(2);
  EXPECT_FALSE(w.snake->isSnakeMovement);
  for (size_t k = 1; k < 3; ++k)
    EXPECT_NEAR(w.At(k - 1)->transform().position().z - w.At(k)->transform().position().z, 0.35f, 1e-4f);
  // Sideways the follower closes 15 × dt, a quarter of the gap, in one frame: a jump of 1 moves it
  // by about 0.25.
  w.At(0)->transform().SetPosition(w.At(0)->transform().position() + engine::Vec3(1.0f, 0.0f, 0.0f));
  const float before = w.At(1)->transform().position().x;
  w.Frames(1);
  const float after = w.At(1)->transform().position().x;
  EXPECT_NEAR(after - before, (w.At(0)->transform().position().x - before) * 15.0f * kDt, 1e-3f);
}

TEST(ChainEdges, OneFigureOrDisabledChainMovesNoFollower) {
  RunnerWorld one = Chain(1, true);
  one.Begin();
  one.pm->mainCharacter.Reset();
  one.Frames(5);
  EXPECT_EQ(one.At(0)->transform().position(), engine::Vec3(0.0f));

  RunnerWorld w = Chain(3, true);
  w.Begin();
  w.Seconds(1.0f);
  // The leader keeps running here, so an unchanged follower shows that the chain component alone
  // moves it.
  w.snake->SetEnabled(false);
  const engine::Vec3 p = w.At(2)->transform().position();
  w.Seconds(1.0f);
  EXPECT_EQ(w.At(2)->transform().position(), p);
}

}  // namespace
