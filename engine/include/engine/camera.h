#pragma once
// Cameras and the screen. A camera looks along its object's forward (+Z) with up along its up;
// screen positions are pixels from the bottom-left corner; fieldOfView is vertical, in degrees.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

// The screen size in pixels, per world (the window or the headless default).
class ScreenSystem final : public System {
 public:
  int width = 1080;
  int height = 1920;
};

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int w, int h);  // ignored unless both are positive
};

struct CameraRay {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class DepthTextureMode { None = 0, Depth = 1 };

class Camera : public Component {
 public:
  ENGINE_COMPONENT(Camera)
  static void Describe(TypeBuilder<Camera>& t);

  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.2f, 0.3f, 0.45f, 1.0f};
  DepthTextureMode depthTextureMode = DepthTextureMode::None;
  float depth = 0.0f;  // draw order among cameras

  // The enabled camera on an active object tagged "MainCamera" (the first one found), or null.
  static Camera* main();

  float aspect() const;  // screen width / height
  int pixelWidth() const { return Screen::width(); }
  int pixelHeight() const { return Screen::height(); }

  // x, y in pixels; z = distance in front of the camera along its forward (negative behind).
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // The ray from the camera through a pixel (z of the point is ignored).
  CameraRay ScreenPointToRay(Vec3 screen) const;
  // x, y in pixels; z = distance along forward. Inverse of WorldToScreenPoint.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;

  // For the renderer, in OpenGL conventions (camera looks down -Z in view space, clip z in -1..1).
  Mat4 viewMatrix() const;
  Mat4 projectionMatrix() const;
};

}  // namespace engine
