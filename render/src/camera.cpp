/*
 * Builds left-handed view and projection matrices from a camera description and chains them to
 * turn a world point into a pixel.
 */
#include "render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

namespace render {

Mat4 ViewMatrix(const CameraDesc& camera) {
  // Rows are the camera's axes: view space keeps x right, y up, z forward (left-handed).
  const glm::mat3 axes = glm::mat3_cast(glm::normalize(camera.rotation));
  const glm::mat3 inv = glm::transpose(axes);
  Mat4 view(inv);
  // Inverts rotate-then-translate: the transpose undoes the rotation, and the camera position,
  // turned into camera axes, is subtracted.
  view[3] = Vec4(-(inv * camera.position), 1.0f);
  return view;
}

Mat4 ProjectionMatrix(const CameraDesc& camera, float aspect) {
  return glm::perspectiveLH_NO(glm::radians(camera.fovDeg), aspect > 0 ? aspect : 1.0f, camera.nearPlane,
                               camera.farPlane);
}

bool WorldToScreen(const CameraDesc& camera, Vec3 world, int width, int height, Vec2* outPixel) {
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  const Vec4 clip = ProjectionMatrix(camera, aspect) * ViewMatrix(camera) * Vec4(world, 1.0f);
  // Here w is the depth along the camera's forward axis; dividing by zero or a negative would blow
  // up or mirror the point.
  if (clip.w <= 1e-6f) return false;
  const Vec2 ndc = Vec2(clip) / clip.w;
  if (outPixel != nullptr) {
    *outPixel = {(ndc.x * 0.5f + 0.5f) * static_cast<float>(width), (0.5f - ndc.y * 0.5f) * static_cast<float>(height)};
  }
  return true;
}

}  // namespace render
