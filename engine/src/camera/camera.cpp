/*
 * Converts between world space and screen pixels for a perspective camera, and finds the enabled
 * main one. WorldToScreenPoint and ScreenToWorldPoint undo each other, up to rounding, for a
 * nonzero depth, and ScreenPointToRay is built on the latter. These work with +Z forward in camera
 * space; viewMatrix alone flips it.
 */
#include "engine/camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

int Screen::width() { return World::Current().system<ScreenSystem>().width; }
int Screen::height() { return World::Current().system<ScreenSystem>().height; }
void Screen::SetSize(int w, int h) {
  // A size of zero or less is ignored and the previous size stays.
  if (w <= 0 || h <= 0) return;
  auto& s = World::Current().system<ScreenSystem>();
  s.width = w;
  s.height = h;
}

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("depthTextureMode", &Camera::depthTextureMode);
  t.Field("depth", &Camera::depth);
}

Camera* Camera::main() {
  if (!World::HasCurrent()) return nullptr;
  for (GameObject* g : World::Current().FindGameObjectsWithTag("MainCamera")) {
    if (Camera* c = g->GetComponent<Camera>(); c && c->enabled()) return c;
  }
  return nullptr;
}

float Camera::aspect() const {
  return static_cast<float>(pixelWidth()) / static_cast<float>(std::max(1, pixelHeight()));
}

namespace {
float TanHalfFov(float fovDeg) {
  // Keeps the tangent above zero, since WorldToScreenPoint divides by it, and away from 180
  // degrees, where it grows without bound. projectionMatrix uses the same limits, so both agree.
  const float f = std::clamp(fovDeg, 1e-3f, 179.0f);
  return std::tan(f * 0.5f * kDeg2Rad);
}
}  // namespace

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  const Transform& t = transform();
  const Vec3 local = glm::inverse(t.rotation()) * (world - t.position());
  const float th = TanHalfFov(fieldOfView);
  const float z = local.z;
  if (std::fabs(z) < 1e-12f) return Vec3(0.0f, 0.0f, 0.0f);
  // At 90 degrees and 800x600, th is 1, so a local point (0, 5, 5) gives ndcY 1 and pixel (400,
  // 600) with depth 5. Depth is the signed distance along the view axis, negative behind the
  // camera.
  const float ndcX = local.x / (z * th * aspect());
  const float ndcY = local.y / (z * th);
  return Vec3((ndcX + 1.0f) * 0.5f * static_cast<float>(pixelWidth()),
              (ndcY + 1.0f) * 0.5f * static_cast<float>(pixelHeight()), z);
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
  const float th = TanHalfFov(fieldOfView);
  const float ndcX = screen.x / static_cast<float>(pixelWidth()) * 2.0f - 1.0f;
  const float ndcY = screen.y / static_cast<float>(pixelHeight()) * 2.0f - 1.0f;
  const Vec3 local(ndcX * th * aspect() * screen.z, ndcY * th * screen.z, screen.z);
  return transform().position() + transform().rotation() * local;
}

CameraRay Camera::ScreenPointToRay(Vec3 screen) const {
  CameraRay r;
  r.origin = transform().position();
  // Any positive depth gives the same direction; zero would leave no offset to normalize.
  const Vec3 far = ScreenToWorldPoint(Vec3(screen.x, screen.y, 1.0f));
  r.direction = glm::normalize(far - r.origin);
  return r;
}

Mat4 Camera::viewMatrix() const {
  // World to camera, then flip Z so the camera looks down -Z as OpenGL expects.
  const Transform& t = transform();
  Mat4 camToWorld = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(camToWorld);
}

Mat4 Camera::projectionMatrix() const {
  return glm::perspective(std::clamp(fieldOfView, 1e-3f, 179.0f) * kDeg2Rad, aspect(), nearClipPlane, farClipPlane);
}

}  // namespace engine
