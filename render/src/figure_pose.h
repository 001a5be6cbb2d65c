#pragma once
// The figure as an articulated body: part layout and procedural poses per animation state.

#include "render/frame.h"

#include <array>

namespace render::detail {

enum class FigurePart : int { Torso, Head, UpperArmL, LowerArmL, UpperArmR, LowerArmR, ThighL, ShinL, ThighR, ShinR };
inline constexpr std::size_t kFigurePartCount = 10;

// Mesh name of each part, in FigurePart order.
const char* FigurePartMesh(FigurePart part);

struct FigurePartTransforms {
  std::array<Mat4, kFigurePartCount> local;  // figure space: 1 unit tall, feet at y=0, facing +z
};

FigurePartTransforms PoseFigure(const FigurePose& pose);

// Part dimensions shared by the meshes and the skeleton.
struct FigureDims {
  static constexpr float hipY = 0.47f;
  static constexpr float hipX = 0.065f;
  static constexpr float thigh = 0.22f;
  static constexpr float shin = 0.20f;
  static constexpr float legRadius = 0.06f;
  static constexpr float torsoLength = 0.18f;  // between the centres of its rounded ends
  static constexpr float torsoRadius = 0.125f;
  static constexpr float shoulderY = 0.22f;  // above the hips
  static constexpr float shoulderX = 0.155f;
  static constexpr float upperArm = 0.16f;
  static constexpr float lowerArm = 0.15f;
  static constexpr float armRadius = 0.05f;
  static constexpr float headY = 0.41f;  // centre, above the hips
  static constexpr float headRadius = 0.125f;
};

}  // namespace render::detail
