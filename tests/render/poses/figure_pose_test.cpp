// Figure poses seen as a player sees them: motion without jerks, shapes that read a few pixels tall.

#include "render/src/figure_pose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace render;
using namespace render::detail;

Vec3 Point(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1)); }
Vec3 At(const FigurePartTransforms& t, FigurePart part, Vec3 p) { return Point(t.local[static_cast<std::size_t>(part)], p); }
Vec3 Hand(const FigurePartTransforms& t, FigurePart lowerArm) { return At(t, lowerArm, {0, -FigureDims::lowerArm, 0}); }
Vec3 Foot(const FigurePartTransforms& t, FigurePart shin) { return At(t, shin, {0, -FigureDims::shin, 0}); }
Vec3 HeadCentre(const FigurePartTransforms& t) { return At(t, FigurePart::Head, {0, 0, 0}); }

// The largest second difference of any body point over a loop, per second squared: a kink in a curve
// (a clamp, an absolute value) shows up as a spike that grows as the step shrinks.
float Jerkiness(FigureState state, float seconds) {
  const float h = 1.0f / 960.0f;
  const Vec3 probes[] = {{0.03f, -0.1f, 0.02f}, {0, -0.15f, 0}};
  float worst = 0;
  for (float t = h; t < seconds; t += h) {
    const auto a = PoseFigure({state, t - h}), b = PoseFigure({state, t}), c = PoseFigure({state, t + h});
    for (std::size_t p = 0; p < kFigurePartCount; ++p)
      for (const Vec3& off : probes) {
        const Vec3 d = Point(a.local[p], off) - 2.0f * Point(b.local[p], off) + Point(c.local[p], off);
        worst = std::max(worst, glm::length(d) / (h * h));
      }
  }
  return worst;
}

TEST(FigurePoseMotion, LoopingStatesMoveWithoutJerks) {
  const struct {
    FigureState state;
    float seconds;
  } cases[] = {{FigureState::Run, 1.0f}, {FigureState::Hang, 1.6f}, {FigureState::Idle, 2.6f}};
  for (const auto& c : cases) {
    // A smooth stride peaks near 250 units/s^2 here; a clamped knee, an absolute-value bounce or a hard
    // switch of the supporting foot gives thousands.
    EXPECT_LT(Jerkiness(c.state, c.seconds), 500.0f) << static_cast<int>(c.state);
  }
}

TEST(FigurePoseShapes, VictoryThrowsTheArmsUpInAWideV) {
  for (float t : {0.0f, 0.2f, 0.45f}) {
    const auto p = PoseFigure({FigureState::Victory, t});
    const Vec3 l = Hand(p, FigurePart::LowerArmL), r = Hand(p, FigurePart::LowerArmR);
    EXPECT_GT(l.y, HeadCentre(p).y) << t;
    EXPECT_GT(r.y, HeadCentre(p).y) << t;
    // Hands well outside the shoulders: the V shows against the sky from behind.
    EXPECT_LT(l.x, -(FigureDims::shoulderX + 0.08f)) << t;
    EXPECT_GT(r.x, FigureDims::shoulderX + 0.08f) << t;
  }
}

TEST(FigurePoseShapes, TheSwordArmRisesAboveTheHeadAndStrikesDown) {
  float highest = -1, lowest = 2;
  for (float t = 0; t < 0.55f; t += 0.01f) {
    const auto p = PoseFigure({FigureState::Attack, t});
    const float rel = Hand(p, FigurePart::LowerArmR).y - HeadCentre(p).y;
    highest = std::max(highest, rel);
    lowest = std::min(lowest, rel);
  }
  EXPECT_GT(highest, 0.1f) << "raised clear above the head";
  EXPECT_LT(lowest, -0.3f) << "brought down below the chest";
}

TEST(FigurePoseShapes, AHangingFigureSwingsBelowItsHands) {
  Vec3 handMin(10), handMax(-10), footMin(10), footMax(-10);
  for (float t = 0; t < 1.6f; t += 0.02f) {
    const auto p = PoseFigure({FigureState::Hang, t});
    const Vec3 hand = (Hand(p, FigurePart::LowerArmL) + Hand(p, FigurePart::LowerArmR)) * 0.5f;
    const Vec3 foot = (Foot(p, FigurePart::ShinL) + Foot(p, FigurePart::ShinR)) * 0.5f;
    handMin = glm::min(handMin, hand);
    handMax = glm::max(handMax, hand);
    footMin = glm::min(footMin, foot);
    footMax = glm::max(footMax, foot);
    EXPECT_GT(hand.y, HeadCentre(p).y + 0.1f) << t;
  }
  EXPECT_LT(glm::length(handMax - handMin), 0.03f) << "the grip stays on the bar";
  EXPECT_GT(footMax.z - footMin.z, 0.15f) << "the legs swing";
}

TEST(FigurePoseShapes, TheDeadLieSpreadOut) {
  const auto p = PoseFigure({FigureState::Die, 2.0f});
  EXPECT_GT(Hand(p, FigurePart::LowerArmR).x - Hand(p, FigurePart::LowerArmL).x, 0.6f) << "arms out";
  EXPECT_GT(Foot(p, FigurePart::ShinR).x - Foot(p, FigurePart::ShinL).x, 0.2f) << "legs apart";
  // The fall has a little bounce as the back lands, and ends at rest.
  const float landed = HeadCentre(PoseFigure({FigureState::Die, 0.45f})).y;
  const float bounce = HeadCentre(PoseFigure({FigureState::Die, 0.6f})).y;
  EXPECT_GT(bounce, landed + 0.02f);
  EXPECT_NEAR(HeadCentre(PoseFigure({FigureState::Die, 1.0f})).y, HeadCentre(p).y, 1e-5f);
}

}  // namespace
