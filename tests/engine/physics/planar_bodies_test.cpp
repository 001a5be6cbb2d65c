// The disc solver alone: the edge cases a scene can hardly set up.
#include "engine/src/physics/planar_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using engine::physics_detail::Disc;
using engine::physics_detail::DiscContact;
using engine::physics_detail::DiscSolver;

// With radius 0.5 on every disc, two of them touch at a centre distance of 1, and equal height
// spans mean that only x and z decide contact. Passing 0 for w makes a disc that takes no share of
// any push.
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
  // The centre distance is 0, so the overlap is the full 1.0. Equal weights give each disc half of
  // it, which moves them from 1 to 0.5 and 1.5.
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
  // The discs overlap by 0.1, and equal weights split the speed change evenly. In the third case
  // disc 0 gains on disc 1 at 3 - 1 = 2, so one unit passes across and both end at 2.
  for (const Case& c : {Case{2, -2, 0, 0}, Case{-1, 1, -1, 1}, Case{3, 1, 2, 2}}) {
    std::vector<Disc> discs{At(0, 0, c.va), At(0.9f, 0, c.vb)};
    std::vector<DiscContact> contacts;
    DiscSolver().Solve(discs, 0.01f, contacts);
    EXPECT_NEAR(discs[0].vx, c.wantA, 1e-5f) << c.va << " " << c.vb;
    EXPECT_NEAR(discs[1].vx, c.wantB, 1e-5f) << c.va << " " << c.vb;
  }
}

TEST(DiscSolver, ImmovableDiscsAndFarOnesAreLeftAlone) {
  // Both weights of the overlapping pair are 0, so neither disc can take a share of the push. The
  // pair is still reported, at 0.5 - 1 = -0.5.
  std::vector<Disc> discs{At(0, 0, 1, 0), At(0.5f, 0, -1, 0), At(5, 5)};
  std::vector<DiscContact> contacts;
  DiscSolver().Solve(discs, 0.01f, contacts);
  EXPECT_EQ(discs[0].x, 0.0f);
  EXPECT_EQ(discs[1].x, 0.5f);
  EXPECT_EQ(discs[0].vx, 1.0f);
  EXPECT_EQ(contacts.size(), 1u);  // still touching, still heard
  EXPECT_FLOAT_EQ(contacts[0].separation, -0.5f);
}

// The solver as first written: every candidate tested one by one in sweep order. The solver's
// results (pair order and float operations included) must stay bit for bit the same as this.
void ReferenceSolve(std::vector<Disc>& discs, float slop, std::vector<DiscContact>& contacts) {
  // Index a is always the lower one. The shares add up to 1, or are both 0 when neither disc can
  // move, and touch is the bare sum of the radii without the margin.
  struct Pair {
    uint32_t a, b;
    float touch, shareA, shareB;
  };
  contacts.clear();
  const uint32_t n = static_cast<uint32_t>(discs.size());
  if (n < 2) return;
  // Pairs are collected once, before anything moves. The margin lets in neighbours that a push may
  // bring together later, and taking at least slop keeps in those that the contact pass would
  // report.
  const float margin = std::max(slop, 0.05f);
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  std::vector<float> keys(n);
  for (uint32_t i = 0; i < n; ++i) keys[i] = discs[i].x - discs[i].r;
  // Breaking ties by index leaves exactly one valid order. That matters because each pair sees the
  // pushes of the pairs before it, so another order would change the float results.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
  std::vector<Pair> pairs;
  for (uint32_t oi = 0; oi < n; ++oi) {
    const Disc p = discs[order[oi]];
    const float reach = p.x + p.r + margin;
    for (uint32_t oj = oi + 1; oj < n; ++oj) {
      const Disc q = discs[order[oj]];
      // Left edges only grow along the order, so the first disc beyond reach ends the scan. For a
      // disc at x 0 with radius 0.5 and margin 0.05, that is a left edge past 0.55.
      if (q.x - q.r > reach) break;
      if (q.lo > p.hi || p.lo > q.hi) continue;
      const float dx = q.x - p.x;
      const float dz = q.z - p.z;
      const float touch = p.r + q.r + margin;
      if (dx * dx + dz * dz > touch * touch) continue;
      const uint32_t ia = std::min(order[oi], order[oj]);
      const uint32_t ib = std::max(order[oi], order[oj]);
      const float wsum = p.w + q.w;
      // Weights of 1 and 3 give shares of 0.25 and 0.75, and a disc of weight 0 leaves the whole
      // push to the other. The test on wsum avoids 0 / 0 when both are immovable.
      pairs.push_back({ia, ib, p.r + q.r, wsum > 0.0f ? discs[ia].w / wsum : 0.0f,
                       wsum > 0.0f ? discs[ib].w / wsum : 0.0f});
    }
  }
  for (int it = 0; it < DiscSolver::kIterations && !pairs.empty(); ++it) {
    bool moved = false;
    for (const Pair& pair : pairs) {
      Disc& a = discs[pair.a];
      Disc& b = discs[pair.b];
      float dx = a.x - b.x;
      float dz = a.z - b.z;
      const float d2 = dx * dx + dz * dz;
      if (d2 >= pair.touch * pair.touch) continue;
      const float dist = std::sqrt(d2);
      const float depth = pair.touch - dist;
      if (depth <= 0.0f) continue;
      // Overlap between two immovable discs does not count as movement, since further passes could
      // not change it.
      moved |= pair.shareA + pair.shareB > 0.0f;
      // Below this distance the direction is mostly rounding error, or a division by zero, so a
      // fixed one sends the lower index towards negative x.
      if (dist > 1e-6f) {
        const float inv = 1.0f / dist;
        dx *= inv;
        dz *= inv;
      } else {
        dx = -1.0f;
        dz = 0.0f;
      }
      const float pushA = depth * pair.shareA;
      const float pushB = depth * pair.shareB;
      a.x += dx * pushA;
      a.z += dz * pushA;
      b.x -= dx * pushB;
      b.z -= dz * pushB;
      // The direction points from b to a, so a negative value means that the discs approach each
      // other. Only that part of the velocity is removed; sliding past each other is untouched.
      const float closing = (a.vx - b.vx) * dx + (a.vz - b.vz) * dz;
      if (closing < 0.0f) {
        a.vx -= dx * closing * pair.shareA;
        a.vz -= dz * closing * pair.shareA;
        b.vx += dx * closing * pair.shareB;
        b.vz += dz * closing * pair.shareB;
      }
    }
    if (!moved) break;
  }
  // Contacts are measured from the final positions, so a candidate that ended more than slop apart
  // is dropped and a negative separation is overlap that remains.
  for (const Pair& pair : pairs) {
    const Disc& a = discs[pair.a];
    const Disc& b = discs[pair.b];
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    const float separation = dist - pair.touch;
    if (separation > slop) continue;
    contacts.push_back({pair.a, pair.b, dist > 1e-6f ? dx / dist : -1.0f, dist > 1e-6f ? dz / dist : 0.0f, separation});
  }
}

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  // Comparing bytes tells 0.0f from -0.0f, which == would not. Empty vectors skip memcmp because
  // their data pointer may be null.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Crowds of every size around the four-wide blocks of the sweep, packed or spread, on one floor or
// two, with immovable discs and discs on one spot, stepped several times by one solver (which keeps
// its order between steps) against the reference.
TEST(DiscSolver, SameBitsAsOneByOneSweep) {
  std::mt19937 rng(7);
  for (uint32_t n = 2; n <= 41; ++n) {
    for (float spread : {1.5f, 4.0f, 12.0f}) {
      std::uniform_real_distribution<float> pos(0.0f, spread);
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      std::vector<Disc> discs(n);
      for (uint32_t i = 0; i < n; ++i) {
        Disc& d = discs[i];
        d.x = pos(rng);
        d.z = pos(rng);
        d.r = 0.3f + 0.3f * unit(rng);
        // The spans are 0 to 1.8 and 3 to 4.8, so discs on different floors never pair up, however
        // close they are in x and z.
        d.lo = unit(rng) < 0.3f ? 3.0f : 0.0f;
        d.hi = d.lo + 1.8f;
        d.w = unit(rng) < 0.1f ? 0.0f : 1.0f / (0.5f + unit(rng));
        d.vx = unit(rng) - 0.5f;
        d.vz = unit(rng) - 0.5f;
      }
      if (n > 4) discs[3] = discs[1];  // two on one spot
      std::vector<Disc> want = discs;
      DiscSolver solver;
      std::vector<DiscContact> got, wantContacts;
      for (int step = 0; step < 3; ++step) {
        solver.Solve(discs, 0.01f, got);
        ReferenceSolve(want, 0.01f, wantContacts);
        ASSERT_TRUE(SameBytes(discs, want)) << n << " discs, spread " << spread << ", step " << step;
        ASSERT_TRUE(SameBytes(got, wantContacts)) << n << " discs, spread " << spread << ", step " << step;
        // Both lists move by the same arithmetic, so equal bytes stay equal going into the next
        // step, while the shifted x values can change the sweep order.
        for (Disc& d : discs) d.x += d.vx * 0.02f;
        for (Disc& d : want) d.x += d.vx * 0.02f;
      }
    }
  }
}

}  // namespace
