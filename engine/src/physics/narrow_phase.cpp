/*
 * Answers overlap, distance, bounds and ray questions for boxes, spheres and capsules already
 * placed in world space. Overlap orders its two volumes by kind, so one routine serves both
 * argument orders, and touching counts as overlap. Box tests carry points into the box's own
 * frame, where it spans -h to h. RayShape solves each kind separately and writes its outputs only
 * on a hit. Nothing is kept between calls.
 */
#include "narrow_phase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics_detail {
namespace {

using glm::vec3;

float Clamp01(float t) { return std::min(1.0f, std::max(0.0f, t)); }

// Projects p onto the segment's line and clamps to the ends; a zero-length segment counts as the
// point a. For p (3,4,0) and a segment from the origin to (0,2,0), t = 8/4 is clamped to 1, giving
// 9 + 4 = 13.
float PointSegmentDistanceSq(vec3 p, vec3 a, vec3 b) {
  vec3 ab = b - a;
  float len2 = glm::dot(ab, ab);
  float t = len2 > 0.0f ? Clamp01(glm::dot(p - a, ab) / len2) : 0.0f;
  vec3 d = p - (a + ab * t);
  return glm::dot(d, d);
}

// The dot products undo the box's rotation only because its axes are orthonormal; scaled axes
// would scale the result and break comparisons with halfExtents and radii.
vec3 ToBoxLocal(const WorldShape& box, vec3 p) {
  vec3 r = p - box.center;
  return {glm::dot(r, box.axis[0]), glm::dot(r, box.axis[1]), glm::dot(r, box.axis[2])};
}

// Only the excess beyond a face counts, so a point inside or on the surface gives exactly 0. With
// h (1,1,1), the point (3,0.5,-2) has excesses 2, 0 and 1, giving 5.
float PointBoxDistanceSq(vec3 local, vec3 h) {
  float d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float e = std::max(0.0f, std::fabs(local[i]) - h[i]);
    d2 += e * e;
  }
  return d2;
}

// Separating-axis test for two oriented boxes (15 axes). Written out axis by axis: the loops with
// their index arithmetic cost several times the sums (the trigger step runs it for every overlapping
// pair); each sum is the same expression in the same order as ever.
bool BoxBox(const WorldShape& a, const WorldShape& b) {
  // Nearly parallel edges have a cross product near zero, where rounding alone could report a
  // separation. This widens the radii a little, so doubtful cases lean towards overlap.
  constexpr float kEps = 1e-6f;
  float r[3][3];
  float absR[3][3];
  // r holds b's axes in a's frame: signed for projecting the centre offset, absolute for the
  // radii.
  const auto row = [&](int i) {
    r[i][0] = glm::dot(a.axis[i], b.axis[0]);
    r[i][1] = glm::dot(a.axis[i], b.axis[1]);
    r[i][2] = glm::dot(a.axis[i], b.axis[2]);
    absR[i][0] = std::fabs(r[i][0]) + kEps;
    absR[i][1] = std::fabs(r[i][1]) + kEps;
    absR[i][2] = std::fabs(r[i][2]) + kEps;
  };
  row(0);
  row(1);
  row(2);
  const vec3 tw = b.center - a.center;
  const float t[3] = {glm::dot(tw, a.axis[0]), glm::dot(tw, a.axis[1]), glm::dot(tw, a.axis[2])};
  const vec3& ea = a.halfExtents;
  const vec3& eb = b.halfExtents;
  // a's face axes, then b's.
  const auto faceA = [&](int i) {
    const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    return std::fabs(t[i]) > ea[i] + rb;
  };
  const auto faceB = [&](int j) {
    const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    const float proj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    return std::fabs(proj) > ra + eb[j];
  };
  if (faceA(0) || faceA(1) || faceA(2) || faceB(0) || faceB(1) || faceB(2)) return false;
  // Edge cross products: a's axis i with b's axis j; i1, i2 and j1, j2 the other two of each, in turn.
  const auto edge = [&](int i, int i1, int i2, int j, int j1, int j2) {
    // The axis has no component along a's axis i or b's axis j, so only the other two extents of
    // each box count. It is not normalised: both sides of the comparison scale by its length
    // alike.
    const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
    const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
    const float proj = t[i2] * r[i1][j] - t[i1] * r[i2][j];
    return std::fabs(proj) > ra + rb;
  };
  return !(edge(0, 1, 2, 0, 1, 2) || edge(0, 1, 2, 1, 2, 0) || edge(0, 1, 2, 2, 0, 1) ||  //
           edge(1, 2, 0, 0, 1, 2) || edge(1, 2, 0, 1, 2, 0) || edge(1, 2, 0, 2, 0, 1) ||  //
           edge(2, 0, 1, 0, 1, 2) || edge(2, 0, 1, 1, 2, 0) || edge(2, 0, 1, 2, 0, 1));
}

bool BoxSphere(const WorldShape& box, const WorldShape& s) {
  return PointBoxDistanceSq(ToBoxLocal(box, s.center), box.halfExtents) <= s.radius * s.radius;
}

// Moving both ends into box space keeps lengths, so the radius applies there unchanged.
bool BoxCapsule(const WorldShape& box, const WorldShape& c) {
  vec3 p0 = ToBoxLocal(box, c.p0);
  vec3 p1 = ToBoxLocal(box, c.p1);
  return SegmentBoxDistanceSq(p0, p1, box.halfExtents) <= c.radius * c.radius;
}

float Sq(float x) { return x * x; }

}  // namespace

// Sums the absolute world components of the three half edges, which is the reach of the farthest
// corner. Half extents (2,1,1) turned 45 degrees about z reach about 1.41 + 0.71 = 2.12 along x
// and y.
vec3 BoxExtent(const WorldShape& s) {
  vec3 ext{0.0f};
  for (int i = 0; i < 3; ++i) ext += glm::abs(s.axis[i]) * s.halfExtents[i];
  return ext;
}

Aabb ComputeAabb(const WorldShape& s) {
  switch (s.kind) {
    case ShapeKind::Box: {
      const vec3 ext = BoxExtent(s);
      return {s.center - ext, s.center + ext};
    }
    case ShapeKind::Sphere:
      return {s.center - vec3(s.radius), s.center + vec3(s.radius)};
    case ShapeKind::Capsule:
      return {glm::min(s.p0, s.p1) - vec3(s.radius), glm::max(s.p0, s.p1) + vec3(s.radius)};
  }
  return {};
}

float SegmentSegmentDistanceSq(vec3 p0, vec3 p1, vec3 q0, vec3 q1) {
  // Closest points of two segments, clamped parameters (handles degenerate segments).
  vec3 d1 = p1 - p0;
  vec3 d2 = q1 - q0;
  vec3 r = p0 - q0;
  float a = glm::dot(d1, d1);
  float e = glm::dot(d2, d2);
  float f = glm::dot(d2, r);
  float s = 0.0f;
  float t = 0.0f;
  constexpr float kTiny = 1e-12f;
  if (a <= kTiny && e <= kTiny) {
    return glm::dot(r, r);
  }
  // The first segment is a point here, so s stays 0 and only t is sought.
  if (a <= kTiny) {
    t = Clamp01(f / e);
  } else {
    float c = glm::dot(d1, r);
    if (e <= kTiny) {
      s = Clamp01(-c / a);
    } else {
      float b = glm::dot(d1, d2);
      float denom = a * e - b * b;
      // denom shrinks to zero as the segments become parallel, so the threshold scales with a * e.
      // Parallel segments may start from any s; 0 is taken, and t is then fitted to it.
      s = denom > kTiny * a * e ? Clamp01((b * f - c * e) / denom) : 0.0f;
      t = (b * s + f) / e;
      // When t leaves its range it is pinned to that end and s is solved again for it; keeping the
      // old s could give too large a distance.
      if (t < 0.0f) {
        t = 0.0f;
        s = Clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp01((b - c) / a);
      }
    }
  }
  vec3 diff = (p0 + d1 * s) - (q0 + d2 * t);
  return glm::dot(diff, diff);
}

float SegmentBoxDistanceSq(vec3 p0, vec3 p1, vec3 h) {
  // The squared distance along the segment is convex and piecewise quadratic, with breaks where a
  // coordinate crosses a face plane; minimise each piece exactly.
  vec3 d = p1 - p0;
  // Room for both ends and at most two plane crossings on each of three axes: 2 + 3 * 2 = 8.
  float breaks[8];
  int n = 0;
  breaks[n++] = 0.0f;
  breaks[n++] = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) continue;
    for (float plane : {-h[i], h[i]}) {
      float t = (plane - p0[i]) / d[i];
      if (t > 0.0f && t < 1.0f) breaks[n++] = t;
    }
  }
  std::sort(breaks, breaks + n);
  auto eval = [&](float t) {
    return PointBoxDistanceSq(p0 + d * t, h);
  };
  float best = std::min(eval(0.0f), eval(1.0f));
  for (int k = 0; k + 1 < n; ++k) {
    float lo = breaks[k];
    float hi = breaks[k + 1];
    // Crossing two planes at once, at an edge or corner, leaves equal breaks and an empty piece.
    if (hi <= lo) continue;
    // No coordinate crosses a face plane within a piece, so the midpoint's sides hold for all of
    // it.
    float mid = 0.5f * (lo + hi);
    // On this piece each axis is either inside its slab (no term) or beyond one face (linear term).
    float sumAB = 0.0f;
    float sumBB = 0.0f;
    for (int i = 0; i < 3; ++i) {
      float x = p0[i] + d[i] * mid;
      float face;
      if (x > h[i]) face = h[i];
      else if (x < -h[i]) face = -h[i];
      else continue;
      float a0 = p0[i] - face;
      sumAB += a0 * d[i];
      sumBB += d[i] * d[i];
    }
    // The minimum of the summed squares (a0 + d * t)^2, held within the piece. With h (1,1,1) and
    // a segment from (3,0,0) to (0,3,0), the middle piece has sums -9 and 18, so t = 0.5 and the
    // squared distance is 0.5. With sumBB zero the distance is constant there, so the midpoint
    // will do.
    float t = sumBB > 0.0f ? std::min(hi, std::max(lo, -sumAB / sumBB)) : mid;
    best = std::min(best, eval(t));
    if (best == 0.0f) break;
  }
  return best;
}

bool Overlap(const WorldShape& a, const WorldShape& b) {
  const WorldShape* x = &a;
  const WorldShape* y = &b;
  // The switch below depends on the enum's order: a capsule and a box arrive as box, capsule.
  // Reordering ShapeKind would send mixed pairs to the wrong case.
  if (static_cast<int>(x->kind) > static_cast<int>(y->kind)) std::swap(x, y);
  // Ordered pairs: Box <= Sphere <= Capsule.
  switch (x->kind) {
    case ShapeKind::Box:
      switch (y->kind) {
        case ShapeKind::Box: return BoxBox(*x, *y);
        case ShapeKind::Sphere: return BoxSphere(*x, *y);
        case ShapeKind::Capsule: return BoxCapsule(*x, *y);
      }
      break;
    case ShapeKind::Sphere:
      if (y->kind == ShapeKind::Sphere) {
        vec3 dd = x->center - y->center;
        return glm::dot(dd, dd) <= Sq(x->radius + y->radius);
      }
      return PointSegmentDistanceSq(x->center, y->p0, y->p1) <= Sq(x->radius + y->radius);
    case ShapeKind::Capsule:
      return SegmentSegmentDistanceSq(x->p0, x->p1, y->p0, y->p1) <= Sq(x->radius + y->radius);
  }
  return false;
}

namespace {

// Nearest t >= 0 where the ray enters the sphere; false when it misses or starts inside.
bool RaySphere(vec3 c, float radius, vec3 o, vec3 d, float& t) {
  vec3 m = o - c;
  // With d of unit length the quadratic's leading coefficient is 1, so it is left out below. From
  // (-3,0,0) along +x at a unit sphere on the origin, b = -3, cc = 8, disc = 1 and t = 2.
  float b = glm::dot(m, d);
  float cc = glm::dot(m, m) - radius * radius;
  if (cc <= 0.0f) return false;
  if (b > 0.0f) return false;
  float disc = b * b - cc;
  if (disc < 0.0f) return false;
  t = -b - std::sqrt(disc);
  return true;
}

}  // namespace

bool RayShape(const WorldShape& s, vec3 o, vec3 d, float maxDist, float& dist, vec3& normal) {
  switch (s.kind) {
    case ShapeKind::Sphere: {
      float t;
      if (!RaySphere(s.center, s.radius, o, d, t) || t > maxDist) return false;
      dist = t;
      normal = glm::normalize(o + d * t - s.center);
      return true;
    }
    case ShapeKind::Box: {
      vec3 lo = ToBoxLocal(s, o);
      vec3 ld{glm::dot(d, s.axis[0]), glm::dot(d, s.axis[1]), glm::dot(d, s.axis[2])};
      if (PointBoxDistanceSq(lo, s.halfExtents) == 0.0f) return false;  // starts inside
      float tmin = 0.0f;
      float tmax = maxDist;
      int hitAxis = -1;
      float hitSign = 0.0f;
      for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
        // them, otherwise they set no limit.
        if (std::fabs(ld[i]) < 1e-12f) {
          if (std::fabs(lo[i]) > s.halfExtents[i]) return false;
          continue;
        }
        float inv = 1.0f / ld[i];
        float t1 = (-s.halfExtents[i] - lo[i]) * inv;
        float t2 = (s.halfExtents[i] - lo[i]) * inv;
        float sign = -1.0f;
        if (t1 > t2) {
          std::swap(t1, t2);
          sign = 1.0f;
        }
        // The face entered last is the one hit. For a box of half size 1 at the origin, a ray from
        // (-3,-2,0) along (0.8,0.6,0) enters y at 1.67 and x at 2.5, so the normal is -x.
        if (t1 > tmin) {
          tmin = t1;
          hitAxis = i;
          hitSign = sign;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
      }
      if (hitAxis < 0) return false;
      dist = tmin;
      normal = s.axis[hitAxis] * hitSign;
      return true;
    }
    case ShapeKind::Capsule: {
      if (PointSegmentDistanceSq(o, s.p0, s.p1) <= s.radius * s.radius) return false;
      float best = std::numeric_limits<float>::infinity();
      vec3 bestN{0.0f};
      float t;
      // The caps are tested as whole spheres. Their halves hidden inside the body do no harm,
      // since a ray from outside meets the capsule's surface first and the nearest hit wins.
      for (vec3 c : {s.p0, s.p1}) {
        if (RaySphere(c, s.radius, o, d, t) && t < best) {
          best = t;
          bestN = glm::normalize(o + d * t - c);
        }
      }
      // Cylinder body between the caps.
      vec3 axis = s.p1 - s.p0;
      float len2 = glm::dot(axis, axis);
      if (len2 > 0.0f) {
        vec3 u = axis / std::sqrt(len2);
        vec3 m = o - s.p0;
        // Removing the part along the axis turns the infinite cylinder into a circle problem. If
        // almost nothing of d remains, the ray runs along the axis and only the caps can be hit.
        vec3 dp = d - u * glm::dot(d, u);
        vec3 mp = m - u * glm::dot(m, u);
        float a = glm::dot(dp, dp);
        float b = glm::dot(mp, dp);
        float c = glm::dot(mp, mp) - s.radius * s.radius;
        float disc = b * b - a * c;
        if (a > 1e-12f && disc >= 0.0f) {
          float tc = (-b - std::sqrt(disc)) / a;
          // An origin inside the infinite cylinder but beyond an end gives a negative root, which
          // leaves the hit to the caps.
          if (tc >= 0.0f && tc < best) {
            vec3 p = o + d * tc;
            float along = glm::dot(p - s.p0, u);
            if (along >= 0.0f && along * along <= len2) {
              best = tc;
              bestN = glm::normalize(p - (s.p0 + u * along));
            }
          }
        }
      }
      // A miss leaves best infinite, so maxDist must be finite for this to reject it.
      if (best > maxDist) return false;
      dist = best;
      normal = bestN;
      return true;
    }
  }
  return false;
}

}  // namespace engine::physics_detail
