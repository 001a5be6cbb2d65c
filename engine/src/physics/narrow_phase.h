#pragma once
// Exact overlap tests between the three collider volumes, in world space.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine::physics_detail {

// Bitwise equality of float values, vectors and arrays of them (no padding), so a cached result
// stands only for exactly the same input. Word by word, inline: a library call per small compare
// costs more than the compare.
template <class T>
bool SameBits(const T& a, const T& b) {
  constexpr size_t kBytes = sizeof(T);  // T may be an array: its whole size, not a count
  static_assert(kBytes % sizeof(uint32_t) == 0);
  constexpr size_t kWords = kBytes / sizeof(uint32_t);
  uint32_t wa[kWords];
  uint32_t wb[kWords];
  std::memcpy(wa, &a, kBytes);
  std::memcpy(wb, &b, kBytes);
  uint32_t differ = 0;
  for (size_t k = 0; k < kWords; ++k) differ |= wa[k] ^ wb[k];
  return differ == 0;
}

enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

// A collider volume placed in the world. Box: center, orthonormal axes, halfExtents.
// Sphere: center, radius. Capsule: segment p0..p1 swept by radius.
struct WorldShape {
  ShapeKind kind = ShapeKind::Sphere;
  glm::vec3 center{0.0f};
  glm::vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  glm::vec3 halfExtents{0.5f};
  float radius = 0.5f;
  glm::vec3 p0{0.0f};
  glm::vec3 p1{0.0f};
};

struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

Aabb ComputeAabb(const WorldShape& s);
// A box's half size along the world axes; its bounds are its centre less and plus this.
glm::vec3 BoxExtent(const WorldShape& s);

// True when the two volumes touch or overlap.
bool Overlap(const WorldShape& a, const WorldShape& b);

// Squared distance between segment p0..p1 and the axis-aligned box [-h, h] (segment in box space).
float SegmentBoxDistanceSq(glm::vec3 p0, glm::vec3 p1, glm::vec3 h);
// Squared distance between two segments.
float SegmentSegmentDistanceSq(glm::vec3 p0, glm::vec3 p1, glm::vec3 q0, glm::vec3 q1);

// Ray cast: ray origin o, unit direction d, up to maxDist. On a hit writes the distance and outward normal.
bool RayShape(const WorldShape& s, glm::vec3 o, glm::vec3 d, float maxDist, float& dist, glm::vec3& normal);

}  // namespace engine::physics_detail
