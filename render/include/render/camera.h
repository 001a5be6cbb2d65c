#pragma once
// View and projection for the game's axes (x right, y up, z forward: the camera looks along its +z).

#include "render/frame.h"

namespace render {

Mat4 ViewMatrix(const CameraDesc& camera);
Mat4 ProjectionMatrix(const CameraDesc& camera, float aspect);

// Pixel position (origin top-left, y down) of a world point; false when the point is behind the camera.
bool WorldToScreen(const CameraDesc& camera, Vec3 world, int width, int height, Vec2* outPixel);

}  // namespace render
