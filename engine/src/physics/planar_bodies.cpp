#include "planar_bodies.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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
  // The sweep reads the discs in sorted order, so it reads them from arrays in that order, one per
  // field with three lanes of room past the last: the tests of four candidates are made at once.
  sorted_.resize(n);
  for (uint32_t k = 0; k < n; ++k) sorted_[k] = discs[order_[k]];
  for (std::vector<float>* f : {&sx_, &sz_, &sr_, &slo_, &shi_, &skey_}) f->resize(n + 3);
  for (uint32_t k = 0; k < n; ++k) {
    const Disc& d = sorted_[k];
    sx_[k] = d.x;
    sz_[k] = d.z;
    sr_[k] = d.r;
    slo_[k] = d.lo;
    shi_[k] = d.hi;
    skey_[k] = keys_[order_[k]];  // d.x - d.r, as the test below computes it
  }
  pairs_.clear();
  auto addPair = [&](uint32_t oi, uint32_t oj) {
    const Disc& p = sorted_[oi];
    const Disc& q = sorted_[oj];
    const uint32_t ia = std::min(order_[oi], order_[oj]);
    const uint32_t ib = std::max(order_[oi], order_[oj]);
    const float wsum = p.w + q.w;
    Pair pair;
    pair.a = ia;
    pair.b = ib;
    pair.touch = p.r + q.r;
    // Two immovable discs share nothing, and are still heard.
    pair.shareA = wsum > 0.0f ? discs[ia].w / wsum : 0.0f;
    pair.shareB = wsum > 0.0f ? discs[ib].w / wsum : 0.0f;
    pair.movable = pair.shareA + pair.shareB > 0.0f;
    pairs_.push_back(pair);
  };
  for (uint32_t oi = 0; oi < n; ++oi) {
    const Disc& p = sorted_[oi];
    const float reach = p.x + p.r + margin;
#if defined(__SSE2__)
    // The scalar tests below, four candidates a time with the same float operations: the first one
    // past reach ends the sweep, lanes past the last disc count as past it, the rest pair in order.
    const __m128 reach4 = _mm_set1_ps(reach);
    const __m128 px = _mm_set1_ps(p.x), pz = _mm_set1_ps(p.z), pr = _mm_set1_ps(p.r);
    const __m128 plo = _mm_set1_ps(p.lo), phi = _mm_set1_ps(p.hi), margin4 = _mm_set1_ps(margin);
    bool done = false;
    for (uint32_t oj = oi + 1; oj < n && !done; oj += 4) {
      const uint32_t left = n - oj;
      const __m128 key = _mm_loadu_ps(&skey_[oj]);
      const __m128 qlo = _mm_loadu_ps(&slo_[oj]), qhi = _mm_loadu_ps(&shi_[oj]);
      const __m128 qx = _mm_loadu_ps(&sx_[oj]), qz = _mm_loadu_ps(&sz_[oj]), qr = _mm_loadu_ps(&sr_[oj]);
      int pastMask = _mm_movemask_ps(_mm_cmpgt_ps(key, reach4));
      if (left < 4) pastMask |= (0xF << left) & 0xF;  // lanes past the last disc
      int within = 0xF;
      if (pastMask) {
        within = (pastMask & -pastMask) - 1;  // the lanes before the first one past reach
        done = true;
      }
      const __m128 apart = _mm_or_ps(_mm_cmpgt_ps(qlo, phi), _mm_cmpgt_ps(plo, qhi));
      const __m128 dx = _mm_sub_ps(qx, px);
      const __m128 dz = _mm_sub_ps(qz, pz);
      const __m128 touch = _mm_add_ps(_mm_add_ps(pr, qr), margin4);
      const __m128 far = _mm_cmpgt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz)), _mm_mul_ps(touch, touch));
      int hits = within & ~_mm_movemask_ps(_mm_or_ps(apart, far));
      while (hits) {
        const int l = __builtin_ctz(static_cast<unsigned>(hits));
        hits &= hits - 1;
        addPair(oi, oj + static_cast<uint32_t>(l));
      }
    }
#else
    for (uint32_t oj = oi + 1; oj < n; ++oj) {
      if (skey_[oj] > reach) break;
      if (slo_[oj] > p.hi || p.lo > shi_[oj]) continue;
      const float dx = sx_[oj] - p.x;
      const float dz = sz_[oj] - p.z;
      const float touch = p.r + sr_[oj] + margin;
      if (dx * dx + dz * dz > touch * touch) continue;
      addPair(oi, oj);
    }
#endif
  }
  for (int it = 0; it < kIterations && !pairs_.empty(); ++it) {
    bool moved = false;  // stays false when only immovable discs overlap
    for (const Pair& pair : pairs_) {
      Disc& a = discs[pair.a];
      Disc& b = discs[pair.b];
      float dx = a.x - b.x;
      float dz = a.z - b.z;
      const float d2 = dx * dx + dz * dz;
      if (d2 >= pair.touch * pair.touch) continue;
      const float dist = std::sqrt(d2);
      const float depth = pair.touch - dist;
      if (depth <= 0.0f) continue;
      moved |= pair.movable;
      // Two discs on one spot part along x, the lower index to the negative side.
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
      const float closing = (a.vx - b.vx) * dx + (a.vz - b.vz) * dz;  // negative: a moves towards b
      if (closing < 0.0f) {
        a.vx -= dx * closing * pair.shareA;
        a.vz -= dz * closing * pair.shareA;
        b.vx += dx * closing * pair.shareB;
        b.vz += dz * closing * pair.shareB;
      }
    }
    // A pass that found no overlap leaves the next ones nothing to do.
    if (!moved) break;
  }
  for (const Pair& pair : pairs_) {
    const Disc& a = discs[pair.a];
    const Disc& b = discs[pair.b];
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    const float separation = dist - pair.touch;
    if (separation > slop) continue;
    DiscContact c;
    c.a = pair.a;
    c.b = pair.b;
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
