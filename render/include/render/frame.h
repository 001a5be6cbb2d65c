#pragma once
// A plain description of one frame. The renderer only reads it; nothing here points into the game.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <variant>
#include <vector>

namespace render {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Colours are sRGB-encoded like the values designers pick; the renderer lights them in linear space.
struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};

// The camera looks along its local +z with +y up and +x to the right of the screen (x right, y up, z forward).
struct CameraDesc {
  Vec3 position{0, 6, -8};
  Quat rotation{1, 0, 0, 0};
  float fovDeg = 60.0f;  // vertical
  float nearPlane = 0.3f;
  float farPlane = 500.0f;
};

// Light shines along rotation * (0,0,1). The default comes from above the right of the track, a little from
// behind, so figures seen from the runner camera are lit and cast their shadows beside them.
struct LightDesc {
  Quat rotation = glm::angleAxis(glm::radians(-60.0f), Vec3{0, 1, 0}) * glm::angleAxis(glm::radians(50.0f), Vec3{1, 0, 0});
  Rgba color{1.0f, 0.97f, 0.92f, 1};
  float intensity = 1.0f;
  float shadowStrength = 0.55f;  // 0 = no visible shadow, 1 = shadowed side gets ambient only
  float shadowDistance = 45.0f;  // shadows are computed up to this far in front of the camera
};

// The fog fades to the horizon's colour, so the sea far below melts into the sky.
struct SkyDesc {
  Rgba top{0.27f, 0.6f, 0.98f, 1};
  Rgba bottom{0.8f, 0.91f, 0.99f, 1};
  bool fog = true;
  Rgba fogColor{0.8f, 0.91f, 0.99f, 1};
  float fogStart = 35.0f;
  float fogEnd = 230.0f;
};

// Animation states a figure can show; the renderer poses the body from state and time.
enum class FigureState : int { Idle, Run, WaitIdle, Hide, Sneak, Dance, Fly, Hang, Die, Victory, Attack, Ride, Drive };

struct FigurePose {
  FigureState state = FigureState::Idle;
  float time = 0.0f;  // seconds since the state began (Die plays the fall once, the others loop)
};

// One drawable, referring to a procedural mesh by name. Sizes in local units:
//   "box", "rounded_box", "sphere": fit the unit cube centred at the origin.
//   "cylinder", "capsule": diameter 1, height 2, centred, axis +y.
//   "plane", "quad": 1x1; plane lies in XZ facing +y, quad in XY facing -z.
//   "ring": torus in the XY plane (the chain runs through it along z), outer diameter 1, tube 0.2.
//   "ramp": wedge in the unit cube, rising from the bottom at z=-0.5 to the top at z=+0.5.
//   "gate_frame": two posts and a top bar, x -0.5..0.5, y 0..1, thin along z.
//   "turret": base at the origin, about 1 tall, barrel along +z.  "drone": body and four rotors, 1 wide.
//   "coin": disc of diameter 1 in the XY plane.  "diamond": gem 1 tall, centred.  "arrow": flat on XZ, pointing +z.
//   "figure": a person 1 unit tall, feet at the origin, facing +z, posed by `pose`.
// Meshes from model files (data/models, listed in data/README.md) fill the unit space of the built-in
// shape they fall back to, e.g. "hammer_head" that of "rounded_box".
struct MeshInstance {
  std::string mesh = "box";
  Mat4 model{1.0f};
  Rgba color{};
  Rgba color2{0, 0, 0, 1};     // mixed into color by effectAmount (flash/tint effects)
  float effectAmount = 0.0f;   // 0..1
  float outlineWidth = 0.0f;   // pixels at a 960-pixel-high target; 0 = none; opaque instances only
  Rgba outlineColor{0, 0, 0, 1};
  FigurePose pose{};           // used when mesh is "figure"
  bool rainbow = false;        // hue cycles over the surface, shifted by rainbowHueDeg
  float rainbowHueDeg = 0.0f;
  bool unlit = false;          // flat colour, no lighting (glowing or UI-like objects)
  bool grey = false;           // effectAmount blends the colour towards its own grey (unbuilt buildings)
  bool castShadow = true;      // transparent instances (color.a < 1) never cast
};

// Text laid in the model's XY plane, reading along +x, seen from the -z side (as the runner camera sees a
// gate face). Billboarded texts face the camera and use only the model's translation and scale.
struct Text3D {
  std::string text;
  Mat4 model{1.0f};
  Rgba color{};
  float size = 1.0f;  // line height in world units
  bool centred = true;  // false: the text starts at the origin and is centred on it vertically
  bool rightAligned = false;  // with centred false: the text ends at the origin instead
  bool billboard = false;
  Rgba outlineColor{0, 0, 0, 0.85f};
  float outlineWidth = 0.12f;  // fraction of the size; 0 = none
  bool depthTest = true;
};

struct Particle {
  Vec3 position{};
  Rgba color{};
  float size = 0.2f;  // world units
};

// Screen UI, in pixels of the target with the origin at the top-left and y down. Drawn in list order.
struct UiRectF {
  float x = 0, y = 0, w = 0, h = 0;
};

enum class FillMethod : int { None, Horizontal, Vertical, Radial360 };
enum class TextAlign : int { Left, Center, Right };
enum class TextVAlign : int { Top, Middle, Bottom };

// A filled rectangle or a named procedural sprite ("circle", "ring", "coin", "diamond", "star", "arrow",
// "triangle", "HapticOn", "HapticOff"; a path such as "sprites/HapticOn" by its last part). Unknown
// sprite names draw the plain rectangle.
struct UiRect {
  UiRectF rect{};
  Rgba color{};
  std::string sprite;
  float cornerRadius = 0.0f;
  FillMethod fill = FillMethod::None;
  float fillAmount = 1.0f;  // 0..1, from the left, from the bottom, or clockwise from the top
  bool shadow = false;      // soft drop shadow below
};

struct UiText {
  std::string text;  // UTF-8; '\n' breaks lines
  UiRectF rect{};
  float fontSize = 32.0f;  // line height in pixels
  Rgba color{};
  TextAlign align = TextAlign::Center;
  TextVAlign valign = TextVAlign::Middle;
  Rgba outlineColor{0, 0, 0, 0.8f};
  float outlineWidth = 0.08f;  // fraction of the font size; 0 = none
};

// A rounded button: a shadowed rounded rectangle with a centred label.
struct UiButton {
  UiRectF rect{};
  Rgba color{0.22f, 0.78f, 0.32f, 1};
  std::string label;
  Rgba labelColor{};
  float fontSize = 40.0f;
  bool pressed = false;  // drawn pushed down, without its shadow
};

using UiElement = std::variant<UiRect, UiText, UiButton>;

struct FrameDesc {
  CameraDesc camera{};
  LightDesc light{};
  SkyDesc sky{};
  Rgba ambient{0.62f, 0.66f, 0.78f, 1};  // light from everywhere, in sRGB
  std::vector<MeshInstance> meshes;
  std::vector<Text3D> texts;
  std::vector<Particle> particles;
  std::vector<UiElement> ui;
};

}  // namespace render
