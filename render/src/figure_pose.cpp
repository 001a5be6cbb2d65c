#include "figure_pose.h"

#include "render/figure.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace render::detail {
namespace {

using D = FigureDims;
constexpr float kTau = glm::two_pi<float>();

struct Limb {
  float swing = 0;  // degrees forward about the joint
  float roll = 0;   // degrees outward, away from the body's centre line
  float bend = 0;   // elbow forward / knee backward
};

// Joint angles of one pose; sides are [0] = left (-x), [1] = right (+x).
struct Joints {
  Limb arm[2];
  Limb leg[2];
  float lean = 0;       // torso pitch forward
  float twist = 0;      // torso yaw
  float tilt = 0;       // torso roll to the right
  float headPitch = 0;  // nod down
  float shiftX = 0;     // sideways hip sway
  float lift = 0;       // extra height above the grounded pelvis (jumps, bobbing)
  bool grounded = true; // pelvis height chosen so the lower foot rests on y = 0
  float bodyPitch = 0;  // whole-body pitch forward, about bodyPivotY
  float bodyPivotY = D::hipY;
  float bodyRoll = 0;     // whole-body roll to the right, about the same pivot
  float rise = 0;         // whole-body lift along the world's up, after bodyPitch
  float footBlend = 0;    // > 0 rounds the switch of the supporting foot (metres of blend)
};

float Wave(float t, float period, float offset = 0) { return std::sin(kTau * (t / period + offset)); }
float Ease(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return 1 - (1 - x) * (1 - x);
}

void Mirror(Joints& j, Limb arm, Limb leg) {
  j.arm[0] = j.arm[1] = arm;
  j.leg[0] = j.leg[1] = leg;
}

Joints JointsFor(const FigurePose& pose) {
  const float t = std::max(0.0f, pose.time);
  Joints j;
  switch (pose.state) {
    case FigureState::Idle: {
      const float b = Wave(t, 2.6f);
      Mirror(j, {2, 9 + 2 * b, 12}, {0, 3, 2});
      j.lift = 0.004f * b;
      j.headPitch = 2 * b;
      break;
    }
    case FigureState::WaitIdle: {
      const float s = Wave(t, 3.2f);
      Mirror(j, {-4, 14, 25}, {0, 5, 4});
      j.tilt = 3 * s;
      j.shiftX = 0.012f * s;
      j.twist = 12 * Wave(t, 5.0f, 0.25f);
      j.arm[0].roll += 3 * s;
      j.arm[1].roll -= 3 * s;
      break;
    }
    case FigureState::Run: {
      // Every curve is a sum of sines, so the stride flows without a kink at any phase.
      const float period = 0.5f;
      for (int side = 0; side < 2; ++side) {
        const float ph = side == 0 ? 0.0f : 0.5f;
        const float legSwing = 50 * Wave(t, period, ph);
        const float forward = 0.5f + 0.5f * Wave(t, period, ph + 0.25f);  // 1 while the leg swings forward
        j.leg[side] = {legSwing, 3, 18 + 80 * forward * forward};
        j.arm[side] = {-58 * Wave(t, period, ph), 14, 78 + 10 * forward};
      }
      j.lean = 15;
      j.twist = 10 * Wave(t, period);
      j.tilt = 2 * Wave(t, period);
      j.headPitch = -5;
      // Two bounces a stride, lowest as a foot lands.
      j.lift = 0.018f * (1 - std::cos(kTau * 2 * t / period));
      j.footBlend = 0.04f;
      break;
    }
    case FigureState::Hide: {
      Mirror(j, {150, 22, 115}, {85, 12, 150});
      j.lean = 32;
      j.headPitch = 25;
      const float shiver = 0.004f * Wave(t, 0.18f);
      j.shiftX = shiver;
      break;
    }
    case FigureState::Sneak: {
      const float period = 0.9f;
      for (int side = 0; side < 2; ++side) {
        const float ph = side == 0 ? 0.0f : 0.5f;
        j.leg[side] = {45 + 22 * Wave(t, period, ph), 6, 85 + 25 * std::max(0.0f, Wave(t, period, ph + 0.25f))};
        j.arm[side] = {-35 + 12 * Wave(t, period, ph + 0.5f), 18, 55};
      }
      j.lean = 38;
      j.headPitch = -20;  // looks ahead while bent forward
      j.twist = 5 * Wave(t, period);
      break;
    }
    case FigureState::Dance: {
      const float period = 0.6f;
      const float s = Wave(t, period);
      j.arm[0] = {130 + 35 * s, 35, 30};
      j.arm[1] = {130 - 35 * s, 35, 30};
      j.leg[0] = {10 * s, 6, 35 * std::max(0.0f, s)};
      j.leg[1] = {-10 * s, 6, 35 * std::max(0.0f, -s)};
      j.tilt = 10 * s;
      j.shiftX = 0.03f * s;
      j.twist = 15 * Wave(t, 2 * period);
      j.headPitch = -6 * s;
      break;
    }
    case FigureState::Fly: {
      const float w = Wave(t, 0.8f);
      Mirror(j, {10, 88 + 6 * w, 5}, {-12, 4, 12});
      j.bodyPitch = 72;
      j.grounded = false;
      j.lift = D::hipY + 0.03f * w;
      j.headPitch = -35;
      break;
    }
    case FigureState::Hang: {
      // Hands on the bar, the body a pendulum below them, legs trailing the swing.
      const float sway = Wave(t, 1.6f);
      const float trail = Wave(t, 1.6f, -0.12f);
      Mirror(j, {176, -6, 6}, {0, 5, 22});
      j.leg[0].swing = 18 * trail;
      j.leg[1].swing = 12 * trail;
      j.leg[0].bend = 22 + 14 * std::max(0.0f, trail);
      j.grounded = false;
      j.lift = D::hipY;
      j.headPitch = -12;
      j.bodyPitch = 9 * sway;
      j.bodyRoll = 6 * Wave(t, 2.3f);  // a slower sideways swing, so the sway reads from the front too
      j.bodyPivotY = D::hipY + D::shoulderY + D::upperArm + D::lowerArm;  // at the hands
      break;
    }
    case FigureState::Die: {
      // Knocked over backwards, a small bounce as the back lands, then spread out flat like an X.
      const float f = Ease(t / 0.45f);
      const float land = std::clamp((t - 0.45f) / 0.3f, 0.0f, 1.0f);
      const float bounce = 0.05f * std::sin(glm::pi<float>() * land);
      const float spread = Ease(std::clamp((t - 0.2f) / 0.5f, 0.0f, 1.0f));
      // Lying on the back, forward is up: the arms flail up in the fall and then rest flat, out to the sides.
      Mirror(j, {40 * f * (1 - spread) + 4, 45 * f + 40 * spread, 25 - 10 * spread}, {8 * f, 10 * f + 18 * spread, 25 * f * (1 - spread) + 6});
      j.bodyPitch = -90 * f;
      j.bodyPivotY = 0;
      j.rise = D::torsoRadius * f + bounce;  // the back rests on the ground, not in it
      j.headPitch = -15 * f;
      break;
    }
    case FigureState::Ride: {
      // Astride: thighs forward and apart, shins down the animal's sides, hands on its neck.
      const float b = Wave(t, 0.5f);
      Mirror(j, {55, 12, 40}, {80, 28, 85});
      j.grounded = false;
      j.lift = 0.38f + 0.02f * std::fabs(b);  // the hips rest on the animal's back
      j.lean = 10;
      break;
    }
    case FigureState::Drive: {
      // Standing on the deck, both hands forward on the handlebar.
      Mirror(j, {70, 10, 30}, {4, 6, 8});
      j.leg[0].swing = 14;
      j.lean = 8;
      j.headPitch = -6;
      break;
    }
    case FigureState::Victory: {
      // Jumping with both arms thrown up in a wide V: the shape reads even a few pixels tall.
      const float period = 0.7f;
      const float hop = std::fabs(Wave(t, period));
      const float pump = 0.5f + 0.5f * Wave(t, period, 0.25f);
      // Roll turns a raised arm inward, so a wide V takes a negative roll.
      Mirror(j, {165 + 8 * pump, -34 + 8 * pump, 12}, {10 * hop, 6, 40 * (1 - hop)});
      j.lift = 0.18f * hop;
      j.headPitch = -18;
      j.tilt = 5 * Wave(t, 2 * period);
      break;
    }
    case FigureState::Attack: {
      const float period = 0.55f;
      const float ph = std::fmod(t, period) / period;
      // Raise the sword arm high and out, then slash down and across fast; eased both ways.
      const float raise = ph < 0.65f ? ph / 0.65f : 1 - (ph - 0.65f) / 0.35f;
      const float slash = raise * raise * (3 - 2 * raise);
      j.arm[1] = {-20 + 180 * slash, 25 - 40 * slash, 20 + 25 * (1 - slash)};
      j.arm[0] = {55, 35, 75};  // the shield arm held out in front
      j.leg[0] = {32, 10, 30};
      j.leg[1] = {-26, 10, 14};
      j.lean = 4 + 18 * (1 - slash);
      j.twist = -22 * slash + 8;
      j.tilt = -6 * slash;
      j.headPitch = -8;
      break;
    }
  }
  return j;
}

Mat4 Rx(float deg) { return glm::rotate(Mat4(1), glm::radians(deg), Vec3(1, 0, 0)); }
Mat4 Ry(float deg) { return glm::rotate(Mat4(1), glm::radians(deg), Vec3(0, 1, 0)); }
Mat4 Rz(float deg) { return glm::rotate(Mat4(1), glm::radians(deg), Vec3(0, 0, 1)); }
Mat4 T(float x, float y, float z) { return glm::translate(Mat4(1), Vec3(x, y, z)); }

// Height of the ankle centre below the hip for the swing and knee bend of a leg.
float LegDrop(const Limb& leg) {
  const float a = glm::radians(leg.swing), k = glm::radians(leg.bend);
  return (D::thigh * std::cos(a) + D::shin * std::cos(k - a)) * std::cos(glm::radians(leg.roll));
}

}  // namespace

const char* FigurePartMesh(FigurePart part) {
  switch (part) {
    case FigurePart::Torso: return "figure_torso";
    case FigurePart::Head: return "figure_head";
    case FigurePart::UpperArmL:
    case FigurePart::UpperArmR: return "figure_upper_arm";
    case FigurePart::LowerArmL:
    case FigurePart::LowerArmR: return "figure_lower_arm";
    case FigurePart::ThighL:
    case FigurePart::ThighR: return "figure_thigh";
    case FigurePart::ShinL:
    case FigurePart::ShinR: return "figure_shin";
  }
  return "figure_torso";
}

FigurePartTransforms PoseFigure(const FigurePose& pose) {
  const Joints j = JointsFor(pose);
  float pelvisY = j.lift;
  if (j.grounded) {
    const float a = LegDrop(j.leg[0]), b = LegDrop(j.leg[1]);
    // A hard max would jolt the hips each time the other foot takes over.
    const float support = j.footBlend > 0 ? 0.5f * (a + b + std::sqrt((a - b) * (a - b) + j.footBlend * j.footBlend))
                                          : std::max(a, b);
    pelvisY += D::legRadius + support;
  }
  const Mat4 body = T(0, j.rise + j.bodyPivotY, 0) * Rx(j.bodyPitch) * Rz(-j.bodyRoll) * T(0, -j.bodyPivotY, 0);
  const Mat4 pelvis = body * T(j.shiftX, pelvisY, 0) * Ry(j.twist * 0.4f);
  const Mat4 torso = pelvis * Rx(j.lean) * Rz(-j.tilt) * Ry(j.twist * 0.6f);

  FigurePartTransforms out;
  const auto set = [&](FigurePart p, const Mat4& m) { out.local[static_cast<std::size_t>(p)] = m; };
  set(FigurePart::Torso, torso);
  set(FigurePart::Head, torso * T(0, D::headY, 0) * Rx(j.headPitch));
  for (int side = 0; side < 2; ++side) {
    const float s = side == 0 ? -1.0f : 1.0f;
    const Limb& arm = j.arm[side];
    const Mat4 shoulder = torso * T(s * D::shoulderX, D::shoulderY, 0) * Rz(s * arm.roll) * Rx(-arm.swing);
    const Mat4 elbow = shoulder * T(0, -D::upperArm, 0) * Rx(-arm.bend);
    const Limb& leg = j.leg[side];
    const Mat4 hip = pelvis * T(s * D::hipX, 0, 0) * Rz(s * leg.roll) * Rx(-leg.swing);
    const Mat4 knee = hip * T(0, -D::thigh, 0) * Rx(leg.bend);
    set(side == 0 ? FigurePart::UpperArmL : FigurePart::UpperArmR, shoulder);
    set(side == 0 ? FigurePart::LowerArmL : FigurePart::LowerArmR, elbow);
    set(side == 0 ? FigurePart::ThighL : FigurePart::ThighR, hip);
    set(side == 0 ? FigurePart::ShinL : FigurePart::ShinR, knee);
  }
  return out;
}

}  // namespace render::detail

namespace render {

Mat4 FigureSocketTransform(const FigurePose& pose, FigureSocket socket) {
  using detail::FigureDims;
  using detail::FigurePart;
  const detail::FigurePartTransforms t = detail::PoseFigure(pose);
  const auto part = [&](FigurePart p) { return t.local[static_cast<std::size_t>(p)]; };
  // The forearm hangs down its -y; turn half a circle about x so the socket's +y points out of the hand.
  const Mat4 hand = glm::rotate(glm::translate(Mat4(1), Vec3(0, -FigureDims::lowerArm, 0)), glm::pi<float>(), Vec3(1, 0, 0));
  switch (socket) {
    case FigureSocket::RightHand: return part(FigurePart::LowerArmR) * hand;
    case FigureSocket::LeftHand: return part(FigurePart::LowerArmL) * hand;
    case FigureSocket::Head: return part(FigurePart::Head);
  }
  return Mat4(1);
}

}  // namespace render
