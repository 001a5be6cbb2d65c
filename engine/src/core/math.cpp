/*
 * Supplies scalar, color, vector and quaternion helpers: interpolation, stepping towards a target,
 * spring smoothing and angle work in degrees. SmoothDamp's speed lives with the caller, who must
 * hand the same velocity variable back on each step. The angle helpers build on one another:
 * Repeat wraps a value, DeltaAngle turns that into the shortest signed turn, and LerpAngle and
 * MoveTowardsAngle follow it. EulerDeg and ToEulerDeg rely on the same axis order, so they must
 * change together.
 */
#include "engine/math.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace engine {

bool ColorEquals(const Color& x, const Color& y) {
  const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
  // Compares the squared distance, so colors are equal when less than about 0.00001 apart over the
  // four channels together.
  return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}

Color LerpColor(const Color& from, const Color& to, float t) {
  t = Clamp01(t);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }
Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

float InverseLerp(float a, float b, float v) {
  // Equal ends would divide by zero. Reversed ends work: a = 10, b = 0, v = 7.5 gives -2.5 / -10 =
  // 0.25.
  if (a == b) return 0.0f;
  return Clamp01((v - a) / (b - a));
}

float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDistanceDelta) {
  const Vec3 d = target - current;
  const float dist = glm::length(d);
  if (dist <= maxDistanceDelta || dist == 0.0f) return target;
  return current + d / dist * maxDistanceDelta;
}

namespace {
// Shared by both SmoothDamp overloads: the spring's decay for one step.
float SpringDecay(float omega, float dt) {
  const float x = omega * dt;
  return 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
}
}  // namespace

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  if (dt <= 0.0f) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float decay = SpringDecay(omega, dt);
  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  const float change = Clamp(current - target, -maxChange, maxChange);
  // Works towards a nearer target, at most maxChange away, which limits the speed; the real one is
  // kept for the overshoot test.
  target = current - change;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // Never overshoot the target.
  if ((originalTarget - current > 0.0f) == (out > originalTarget)) {
    // From 9 towards 10, an out of 10.2 becomes 10. Clearing the velocity keeps the next step from
    // carrying on past the target.
    out = originalTarget;
    velocity = 0.0f;
  }
  return out;
}

Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt, float maxSpeed) {
  if (dt <= 0.0f) return current;
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float decay = SpringDecay(omega, dt);
  const Vec3 originalTarget = target;
  Vec3 change = current - target;
  const float maxChange = maxSpeed * smoothTime;
  const float len = glm::length(change);
  // Shortens the whole vector, not each axis, so the speed limit leaves the direction unchanged.
  if (len > maxChange && len > 0.0f) change = change / len * maxChange;
  target = current - change;
  const Vec3 temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  Vec3 out = target + (change + temp) * decay;
  // A positive dot product means out lies beyond the target as seen from current.
  if (glm::dot(originalTarget - current, out - originalTarget) > 0.0f) {
    out = originalTarget;
    velocity = Vec3(0.0f);
  }
  return out;
}

float Repeat(float t, float length) {
  if (length == 0.0f) return 0.0f;
  // floor makes negative input wrap upwards: t = -30 with length 360 gives -30 + 360 = 330.
  const float r = t - std::floor(t / length) * length;
  // Rounding can lift a tiny negative t to length itself, which must read as 0.
  return r >= length ? 0.0f : Clamp(r, 0.0f, length);
}

float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  // Beyond half a turn the other way is shorter: 10 to 350 gives 340, then -20. Exactly 180 stays
  // positive.
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float MoveTowardsAngle(float current, float target, float maxDelta) {
  const float d = DeltaAngle(current, target);
  if (-maxDelta < d && d < maxDelta) return target;
  return MoveTowards(current, current + d, maxDelta);
}

Quat AngleAxisDeg(float deg, Vec3 axis) { return glm::angleAxis(deg * kDeg2Rad, glm::normalize(axis)); }

Quat EulerDeg(Vec3 deg) {
  const auto compose = [](Vec3 d) {
    // The rightmost factor acts first: z, then x, then y.
    return AngleAxisDeg(d.y, kUp) * AngleAxisDeg(d.x, kRight) * AngleAxisDeg(d.z, kForward);
  };
  // Most objects are not turned: that result made once, for exactly the input it was made from.
  static const Quat kUnturned = compose(Vec3(0.0f));
  // Tests bits because -0.0 compares equal to 0.0 but is a different input.
  if (std::bit_cast<uint32_t>(deg.x) == 0 && std::bit_cast<uint32_t>(deg.y) == 0 && std::bit_cast<uint32_t>(deg.z) == 0)
    return kUnturned;
  return compose(deg);
}

namespace {
float Wrap360(float deg) {
  float r = Repeat(deg, 360.0f);
  if (r > 359.9999f) r = 0.0f;
  return r;
}
}  // namespace

Vec3 ToEulerDeg(Quat q) {
  // For R = Ry * Rx * Rz: R[1][2] = -sin x, R[0][2]/R[2][2] give y, R[1][0]/R[1][1] give z.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));  // m[col][row]
  const float r12 = m[2][1];
  // Rounding can push the value just past 1, where asin gives NaN.
  const float sx = Clamp(-r12, -1.0f, 1.0f);
  float x = std::asin(sx), y = 0.0f, z = 0.0f;
  // Closer than about 0.06 degrees to a pitch of 90, both arguments of each atan2 below approach
  // zero and the angles turn to noise.
  if (std::fabs(sx) < 0.9999995f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: z folds into y.
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  const float len = glm::length(forward);
  if (len < 1e-9f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  // With up parallel to forward the cross product vanishes, so another axis stands in, chosen not
  // to be parallel to f as well.
  if (glm::length(r) < 1e-6f) r = glm::cross(std::fabs(f.y) < 0.9f ? kUp : kForward, f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

Quat Slerp(Quat a, Quat b, float t) { return glm::slerp(a, b, Clamp01(t)); }

float Angle(Quat a, Quat b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped.
  const float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

float Angle(Vec3 from, Vec3 to) {
  const float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0.0f;
  return std::acos(Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

}  // namespace engine
