// The disc solver alone: the edge cases a scene can hardly set up.
#include "engine/src/physics/planar_bodies.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::physics_detail::Disc;
using engine::physics_detail::DiscContact;
using engine::physics_detail::DiscSolver;

Disc At(float x, float z, float vx = 0.0f, float w = 1.0f) {
  Disc d;
  d.x = x;
  d.z = z;
  d.r = 0.5f;
  d.lo = 0.0f;
  d.hi = 2.0f;
  d.w = w;
  d.vx = vx;
  return d;
}

TEST(DiscSolver, DiscsOnOneSpotPartAlongXLowerIndexFirst) {
  std::vector<Disc> discs{At(1, 1), At(1, 1)};
  std::vector<DiscContact> contacts;
  DiscSolver().Solve(discs, 0.01f, contacts);
  EXPECT_FLOAT_EQ(discs[0].x, 0.5f);
  EXPECT_FLOAT_EQ(discs[1].x, 1.5f);
  EXPECT_EQ(discs[0].z, 1.0f);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_FLOAT_EQ(contacts[0].nx, -1.0f);  // from disc 1 towards disc 0
}

TEST(DiscSolver, ClosingSpeedGoesOpeningSpeedStays) {
  struct Case {
    float va, vb;
    float wantA, wantB;
  };
  for (const Case& c : {Case{2, -2, 0, 0}, Case{-1, 1, -1, 1}, Case{3, 1, 2, 2}}) {
    std::vector<Disc> discs{At(0, 0, c.va), At(0.9f, 0, c.vb)};
    std::vector<DiscContact> contacts;
    DiscSolver().Solve(discs, 0.01f, contacts);
    EXPECT_NEAR(discs[0].vx, c.wantA, 1e-5f) << c.va << " " << c.vb;
    EXPECT_NEAR(discs[1].vx, c.wantB, 1e-5f) << c.va << " " << c.vb;
  }
}

TEST(DiscSolver, ImmovableDiscsAndFarOnesAreLeftAlone) {
  std::vector<Disc> discs{At(0, 0, 1, 0), At(0.5f, 0, -1, 0), At(5, 5)};
  std::vector<DiscContact> contacts;
  DiscSolver().Solve(discs, 0.01f, contacts);
  EXPECT_EQ(discs[0].x, 0.0f);
  EXPECT_EQ(discs[1].x, 0.5f);
  EXPECT_EQ(discs[0].vx, 1.0f);
  EXPECT_EQ(contacts.size(), 1u);  // still touching, still heard
  EXPECT_FLOAT_EQ(contacts[0].separation, -0.5f);
}

}  // namespace
