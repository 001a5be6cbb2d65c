/*
 * After the frame's movement, LateUpdate walks the stack list from its second entry and places
 * each figure relative to the one before it; the first entry is only read. Because the walk runs
 * front to back, a figure follows its predecessor's position of this same frame. There are three
 * layouts: a tight line while the game is not playing, an eased chain while isSnakeMovement is
 * set, and a straight column otherwise.
 */
#include "game/runner/snake_movement.h"

#include <algorithm>
#include <cmath>

#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/runner/stacking_manager.h"

namespace game {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

engine::Handle<SnakeMovement> SnakeMovement::instance;

namespace {
constexpr float kWaitingGap = 0.2f;
constexpr float kColumnGap = 0.35f;
constexpr float kMaxPull = 0.21f;
constexpr float kTurnFactor = 0.1f;
constexpr float kColumnSideRate = 15.0f;

// Normalised linear interpolation along the shorter arc.
Quat Nlerp(Quat a, Quat b, float t) {
  // A quaternion and its negative are the same rotation; flipping one keeps the blend on the
  // shorter arc.
  if (glm::dot(a, b) < 0.0f) b = -b;
  Quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  const float len = glm::length(q);
  return len > 1e-8f ? q / len : b;
}

// Spherical interpolation of two position vectors from the origin: the direction turns by the
// fraction t of the angle between them, the length changes linearly.
Vec3 SlerpVector(Vec3 a, Vec3 b, float t) {
  const float la = glm::length(a);
  const float lb = glm::length(b);
  // A vector of almost no length has no direction to turn, so the blend is linear.
  if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
  const Vec3 da = a / la;
  const Vec3 db = b / lb;
  // Rounding can push the dot product just past 1, where acos would return NaN.
  const float cosAngle = std::clamp(glm::dot(da, db), -1.0f, 1.0f);
  const float angle = std::acos(cosAngle) * t;
  Vec3 ortho = db - da * cosAngle;
  const float orthoLen = glm::length(ortho);
  Vec3 dir;
  if (orthoLen < 1e-6f) {
    if (cosAngle > 0.0f) {
      dir = da;  // same direction: only the length changes
    } else {
      // Opposite directions: turn about any axis perpendicular to a.
      ortho = glm::normalize(glm::cross(da, std::fabs(da.y) < 0.9f ? engine::kUp : engine::kRight));
      dir = da * std::cos(angle) + ortho * std::sin(angle);
    }
  } else {
    ortho /= orthoLen;
    dir = da * std::cos(angle) + ortho * std::sin(angle);
  }
  return dir * (la + (lb - la) * t);
}
}  // namespace

void SnakeMovement::Describe(engine::TypeBuilder<SnakeMovement>& t) {
  t.Field("minDistance", &SnakeMovement::minDistance);
  t.Field("dis", &SnakeMovement::dis);
  t.Field("curBodyPart", &SnakeMovement::curBodyPart);
  t.Field("PrevBodyPart", &SnakeMovement::PrevBodyPart);
  t.Field("isSnakeMovement", &SnakeMovement::isSnakeMovement);
}

void SnakeMovement::Awake() { engine::RegisterInstance(instance, this); }

void SnakeMovement::LateUpdate() {
  StackingManager* sm = StackingManager::instance.Get();
  if (!sm) return;
  const auto& list = sm->myStackList;
  const float dt = world().time().deltaTime;

  if (!IsPlaying()) {
    for (size_t k = 1; k < list.size(); ++k) {
      GameObject* f = list[k].Get();
      GameObject* p = list[k - 1].Get();
      // A dead entry is skipped, and the figure right behind it also stays put for this frame.
      if (!f || !p) continue;
      // A figure listed twice is placed once, at its first place in the list.
      if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(k), list[k]) !=
          list.begin() + static_cast<std::ptrdiff_t>(k))
        continue;
      engine::Transform& ft = f->transform();
      const engine::Transform& pt = p->transform();
      const Vec3 pp = pt.position();
      ft.SetPosition({pp.x, pp.y, pp.z - kWaitingGap});
      ft.SetRotation(Nlerp(ft.rotation(), pt.rotation(), kTurnFactor));
    }
    return;
  }

  if (isSnakeMovement) {
    for (size_t k = 1; k < list.size(); ++k) {
      curBodyPart = list[k];
      PrevBodyPart = list[k - 1];
      GameObject* f = curBodyPart.Get();
      GameObject* p = PrevBodyPart.Get();
      if (!f || !p) continue;
      engine::Transform& ft = f->transform();
      const engine::Transform& pt = p->transform();
      dis = glm::distance(pt.position(), ft.position());
      // The pull grows with the gap, and minDistance sets its scale rather than a hard limit. With
      // dt 0.02 and dis 0.5, a minDistance of 0.1 gives 0.1 and 0.055 gives about 0.18; at dis 1
      // the latter would be 0.36 and is capped at 0.21. The test also avoids a division by zero.
      const float t = minDistance > 0.0f ? std::min(dt * dis / minDistance, kMaxPull) : kMaxPull;
      // The turn is about the world origin, not about the predecessor.
      ft.SetPosition(SlerpVector(ft.position(), pt.position(), t));
      ft.SetRotation(engine::Slerp(ft.rotation(), pt.rotation(), t));
    }
    return;
  }

  // The cap stops the sideways step from overshooting on long frames: dt 0.02 gives 0.3, and from
  // 1/15 s on the figure lands exactly on its predecessor's x and y.
  const float side = std::min(dt * kColumnSideRate, 1.0f);
  for (size_t k = 1; k < list.size(); ++k) {
    GameObject* f = list[k].Get();
    GameObject* p = list[k - 1].Get();
    if (!f || !p) continue;
    engine::Transform& ft = f->transform();
    const engine::Transform& pt = p->transform();
    const Vec3 fp = ft.position();
    const Vec3 pp = pt.position();
    // Only x and y are eased; z is then set outright, so behind a leader at z = 10 the figures
    // stand at 9.65, 9.30 and so on.
    Vec3 moved = engine::Lerp(fp, Vec3(pp.x, pp.y, fp.z), side);
    moved.z = pp.z - kColumnGap;
    ft.SetPosition(moved);
    ft.SetRotation(Nlerp(ft.rotation(), pt.rotation(), kTurnFactor));
  }
}

}  // namespace game
