#pragma once
// Flat stand-ins for figures drawn small: an atlas of the posed body seen from a ring of directions, one cell
// per (pose, view), holding the surface normal in the cell's own axes and the coverage in alpha.

#include "render/frame.h"

#include <optional>

namespace render::detail {

struct ImpostorLayout {
  static constexpr int kYaws = 16;  // views round the figure
  static constexpr int kElevations = 3;
  static constexpr float kElevationDeg[kElevations] = {12.0f, 32.0f, 52.0f};  // the camera above the horizon
  static constexpr int kRunPhases = 8;   // over one stride
  static constexpr int kIdlePhases = 2;  // the idle breath barely moves
  static constexpr int kPoses = kRunPhases + kIdlePhases;
  static constexpr int kCellW = 96, kCellH = 128;  // texels
  static constexpr int kAtlasW = kCellW * kYaws, kAtlasH = kCellH * kPoses * kElevations;
  // What a cell frames, in figure units (1 tall): square texels, room for a stride seen from the side and
  // for the outline round the silhouette.
  static constexpr float kFrameH = 1.3f;
  static constexpr float kFrameW = kFrameH * kCellW / kCellH;
  static constexpr float kFrameCentreY = 0.52f;
  static constexpr float kMaxOutlineTexels = 8.0f;
};

struct ImpostorCell {
  int pose = 0;  // 0 .. kPoses-1
  int yaw = 0;
  int elevation = 0;
  int column() const { return yaw; }
  int row() const { return pose * ImpostorLayout::kElevations + elevation; }
};

// The pose baked into pose slot `slot`.
FigurePose ImpostorPose(int slot);

// The pose slot that shows `pose`, or none for states without an impostor (they keep the mesh).
std::optional<int> ImpostorPoseSlot(const FigurePose& pose);

// The cell that shows a figure in `pose` seen from `toCamera`, a direction in figure space (+y up, facing +z).
std::optional<ImpostorCell> ImpostorCellFor(const FigurePose& pose, Vec3 toCamera);

// The direction from the figure to the camera that cell views were baked from, in figure space.
Vec3 ImpostorViewDirection(int yaw, int elevation);

// Screen axes of a view looking along `forward` with +y kept up: right, up. A view straight down uses +x as right.
void ImpostorAxes(Vec3 forward, Vec3* right, Vec3* up);

}  // namespace render::detail
