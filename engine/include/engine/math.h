#pragma once
// Vector types and the small scalar helpers game code uses everywhere.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

// RGBA in 0..1.
struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};
// Equal when the sum of squared channel differences is below 1e-10.
bool ColorEquals(const Color& x, const Color& y);
inline bool operator==(const Color& x, const Color& y) { return ColorEquals(x, y); }
inline bool operator!=(const Color& x, const Color& y) { return !ColorEquals(x, y); }
Color LerpColor(const Color& from, const Color& to, float t);

float Clamp(float v, float lo, float hi);
int Clamp(int v, int lo, int hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to 0..1
float LerpUnclamped(float a, float b, float t);
Vec3 Lerp(Vec3 a, Vec3 b, float t);     // t clamped to 0..1
Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t);
float InverseLerp(float a, float b, float v);  // 0 when a == b
float MoveTowards(float current, float target, float maxDelta);
Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDistanceDelta);
// Critically damped spring towards target; velocity carries state between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed = 1e30f);
Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt,
                float maxSpeed = 1e30f);
float Repeat(float t, float length);                       // t wrapped into [0, length)
float DeltaAngle(float current, float target);             // shortest signed difference in degrees
float LerpAngle(float a, float b, float t);                // degrees, shortest way, t clamped
float MoveTowardsAngle(float current, float target, float maxDelta);  // degrees

// Euler angles in degrees. One order everywhere: rotate about Z, then X, then Y (q = qY * qX * qZ).
Quat EulerDeg(Vec3 deg);
Vec3 ToEulerDeg(Quat q);  // each angle in [0, 360)
Quat AngleAxisDeg(float deg, Vec3 axis);
// Rotation whose forward (+Z) points along forward, with up as close to up as possible.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);
Quat Slerp(Quat a, Quat b, float t);  // t clamped to 0..1
float Angle(Quat a, Quat b);          // degrees between two rotations
float Angle(Vec3 from, Vec3 to);      // degrees between two directions

}  // namespace engine
