#pragma once
// Contacts among bodies that move only in the ground plane: dynamic bodies frozen in height and on
// every turning axis whose one solid volume is a sphere or an upright capsule. Seen from above such a
// body is a disc, and two of them meet only side on, so their contacts are resolved here instead of
// by Bullet's general solver, which for a packed fight of a few hundred figures costs most of a level.
// Bullet still resolves their contacts with everything else (static volumes, kinematic bodies, other
// dynamic bodies); it is told not to pair two such bodies at all.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace engine::physics_detail {

struct Disc {
  float x = 0.0f, z = 0.0f;    // centre in the ground plane
  float r = 0.0f;              // radius
  float lo = 0.0f, hi = 0.0f;  // lowest and highest point: discs meet only where these overlap
  float w = 1.0f;              // inverse mass
  float vx = 0.0f, vz = 0.0f;  // velocity in the plane
};

struct DiscContact {
  uint32_t a = 0, b = 0;  // disc indices
  float nx = 0.0f, nz = 0.0f;  // unit normal from b towards a
  float separation = 0.0f;     // centre distance less both radii; negative while they overlap
};

class DiscSolver {
 public:
  // Passes over the overlapping pairs this many times (in a fixed order, each pass seeing the last
  // one's moves): a packed crowd settles within a few steps without Bullet's ten.
  static constexpr int kIterations = 4;

  // Pushes overlapping discs apart along the line of their centres, shared by inverse mass, and takes
  // away their closing speed along it (contacts do not bounce); then lists every pair within slop of
  // touching. The same discs in the same order give the same results.
  void Solve(std::vector<Disc>& discs, float slop, std::vector<DiscContact>& contacts);

 private:
  // A pair that may touch this step: disc indices, the distance at which they touch, and each one's
  // share of a push by inverse mass.
  struct Pair {
    uint32_t a = 0, b = 0;
    float touch = 0.0f;
    float shareA = 0.0f, shareB = 0.0f;
    bool movable = false;  // either share is above zero
  };
  std::vector<uint32_t> order_;  // kept from step to step
  std::vector<float> keys_;
  std::vector<Disc> sorted_;
  std::vector<Pair> pairs_;
  std::vector<float> sx_, sz_, sr_, slo_, shi_, skey_;  // the sorted discs' fields, for the sweep
};

// Bullet's pair filter with one rule added: two bodies marked as moving in the plane never pair.
struct PlanarPairFilter : btOverlapFilterCallback {
  static constexpr int kPlanarMark = 1;  // a collision object's third user index
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

}  // namespace engine::physics_detail
