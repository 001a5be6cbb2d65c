/*
 * Maps a figure's pose and viewing direction to an atlas cell, and cell indices back to the pose
 * and direction they stand for. Both ways must share the same periods, phase counts and angles, or
 * a cell would show the wrong picture. Time, yaw and elevation each snap to the nearest sample.
 */
#include "figure_impostor.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace render::detail {
namespace {

using L = ImpostorLayout;
constexpr float kTau = glm::two_pi<float>();
// Loop lengths of the poses that have impostors; the pose code loops them over the same times.
constexpr float kRunPeriod = 0.5f;
constexpr float kIdlePeriod = 2.6f;

int Phase(float time, float period, int phases) {
  const float t = std::max(0.0f, time);
  const float f = std::fmod(t, period) / period;
  // Rounds to the nearest phase, and the modulo wraps the loop's end to its start: with period 0.5
  // and 8 phases, time 0.48 gives 7.68, rounds to 8 and becomes 0.
  return std::clamp(static_cast<int>(std::floor(f * static_cast<float>(phases) + 0.5f)) % phases, 0, phases - 1);
}

}  // namespace

FigurePose ImpostorPose(int slot) {
  if (slot < L::kRunPhases) return {FigureState::Run, kRunPeriod * static_cast<float>(slot) / L::kRunPhases};
  return {FigureState::Idle, kIdlePeriod * static_cast<float>(slot - L::kRunPhases) / L::kIdlePhases};
}

std::optional<int> ImpostorPoseSlot(const FigurePose& pose) {
  switch (pose.state) {
    case FigureState::Run: return Phase(pose.time, kRunPeriod, L::kRunPhases);
    case FigureState::Idle: return L::kRunPhases + Phase(pose.time, kIdlePeriod, L::kIdlePhases);
    default: return std::nullopt;
  }
}

Vec3 ImpostorViewDirection(int yaw, int elevation) {
  const float a = kTau * static_cast<float>(yaw) / L::kYaws;
  const float e = glm::radians(L::kElevationDeg[std::clamp(elevation, 0, L::kElevations - 1)]);
  return {std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e)};
}

std::optional<ImpostorCell> ImpostorCellFor(const FigurePose& pose, Vec3 toCamera) {
  const std::optional<int> slot = ImpostorPoseSlot(pose);
  if (!slot || glm::length(toCamera) < 1e-6f) return std::nullopt;
  const Vec3 d = glm::normalize(toCamera);
  ImpostorCell cell;
  cell.pose = *slot;
  const float a = std::atan2(d.x, d.z);  // 0 in front of the figure, growing towards its +x
  // Rounding gives -8..8, and the second modulo lifts negatives into 0..15: -90 degrees gives -4,
  // then 12.
  cell.yaw = (static_cast<int>(std::lround(a / kTau * L::kYaws)) % L::kYaws + L::kYaws) % L::kYaws;
  const float e = glm::degrees(std::asin(std::clamp(d.y, -1.0f, 1.0f)));
  int best = 0;
  for (int i = 1; i < L::kElevations; ++i) {
    if (std::fabs(e - L::kElevationDeg[i]) < std::fabs(e - L::kElevationDeg[best])) best = i;
  }
  cell.elevation = best;
  return cell;
}

void ImpostorAxes(Vec3 forward, Vec3* right, Vec3* up) {
  Vec3 r = glm::cross(Vec3(0, 1, 0), forward);
  // Looking straight up or down makes the cross product nearly zero, which cannot be normalised.
  r = glm::length(r) > 1e-4f ? glm::normalize(r) : Vec3(1, 0, 0);
  *right = r;
  *up = glm::normalize(glm::cross(forward, r));
}

}  // namespace render::detail
