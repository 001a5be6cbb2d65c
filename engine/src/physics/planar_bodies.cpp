#include "planar_bodies.h"

#include <algorithm>
#include <cmath>

namespace engine::physics_detail {

void DiscSolver::Solve(std::vector<Disc>& discs, float slop, std::vector<DiscContact>& contacts) {
  contacts.clear();
  const uint32_t n = static_cast<uint32_t>(discs.size());
  if (n < 2) return;
  // Candidate pairs by sweeping along x; a margin keeps pairs that the pushes of this step may close.
  const float margin = std::max(slop, 0.05f);
  // Discs barely move between steps: the last step's order, when it is one of the same discs, is
  // nearly sorted already, and insertion sort finishes it in a pass. Keys and ties make a strict
  // order, so the result is the one a fresh sort would give.
  if (order_.size() != n) {
    order_.resize(n);
    for (uint32_t i = 0; i < n; ++i) order_[i] = i;
  }
  keys_.resize(n);
  for (uint32_t i = 0; i < n; ++i) keys_[i] = discs[i].x - discs[i].r;
  auto before = [&](uint32_t a, uint32_t b) { return keys_[a] < keys_[b] || (keys_[a] == keys_[b] && a < b); };
  for (uint32_t i = 1; i < n; ++i) {
    const uint32_t v = order_[i];
    uint32_t j = i;
    for (; j > 0 && before(v, order_[j - 1]); --j) order_[j] = order_[j - 1];
    order_[j] = v;
  }
  pairs_.clear();
  for (uint32_t oi = 0; oi < n; ++oi) {
    const Disc& p = discs[order_[oi]];
    const float reach = p.x + p.r + margin;
    for (uint32_t oj = oi + 1; oj < n; ++oj) {
      if (keys_[order_[oj]] > reach) break;
      const Disc& q = discs[order_[oj]];
      if (q.lo > p.hi || p.lo > q.hi) continue;
      const float dx = q.x - p.x;
      const float dz = q.z - p.z;
      const float touch = p.r + q.r + margin;
      if (dx * dx + dz * dz > touch * touch) continue;
      pairs_.emplace_back(std::min(order_[oi], order_[oj]), std::max(order_[oi], order_[oj]));
    }
  }
  if (pairs_.empty()) return;
  for (int it = 0; it < kIterations; ++it) {
    bool moved = false;
    for (const auto& [ia, ib] : pairs_) {
      Disc& a = discs[ia];
      Disc& b = discs[ib];
      const float wsum = a.w + b.w;
      if (wsum <= 0.0f) continue;
      float dx = a.x - b.x;
      float dz = a.z - b.z;
      const float d2 = dx * dx + dz * dz;
      const float touch = a.r + b.r;
      if (d2 >= touch * touch) continue;
      const float dist = std::sqrt(d2);
      const float depth = touch - dist;
      if (depth <= 0.0f) continue;
      moved = true;
      // Two discs on one spot part along x, the lower index to the negative side.
      if (dist > 1e-6f) {
        dx /= dist;
        dz /= dist;
      } else {
        dx = -1.0f;
        dz = 0.0f;
      }
      const float push = depth / wsum;
      a.x += dx * push * a.w;
      a.z += dz * push * a.w;
      b.x -= dx * push * b.w;
      b.z -= dz * push * b.w;
      const float closing = (a.vx - b.vx) * dx + (a.vz - b.vz) * dz;  // negative: a moves towards b
      if (closing < 0.0f) {
        const float impulse = -closing / wsum;
        a.vx += dx * impulse * a.w;
        a.vz += dz * impulse * a.w;
        b.vx -= dx * impulse * b.w;
        b.vz -= dz * impulse * b.w;
      }
    }
    // A pass that found no overlap leaves the next ones nothing to do.
    if (!moved) break;
  }
  for (const auto& [ia, ib] : pairs_) {
    const Disc& a = discs[ia];
    const Disc& b = discs[ib];
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    const float separation = dist - a.r - b.r;
    if (separation > slop) continue;
    DiscContact c;
    c.a = ia;
    c.b = ib;
    c.nx = dist > 1e-6f ? dx / dist : -1.0f;
    c.nz = dist > 1e-6f ? dz / dist : 0.0f;
    c.separation = separation;
    contacts.push_back(c);
  }
}

bool PlanarPairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  // Bullet's own test first.
  if ((a->m_collisionFilterGroup & b->m_collisionFilterMask) == 0 ||
      (b->m_collisionFilterGroup & a->m_collisionFilterMask) == 0)
    return false;
  const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
  const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
  return !(oa && ob && oa->getUserIndex3() == kPlanarMark && ob->getUserIndex3() == kPlanarMark);
}

}  // namespace engine::physics_detail
