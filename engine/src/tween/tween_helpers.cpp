// Transform and material shorthands: direct tweens that write their place with no callback. Each one
// targets (and is guarded by) the transform it moves, or the material it colours.
#include <string>

#include "engine/material.h"
#include "engine/object.h"
#include "engine/tween.h"

#include "tween_shapes.h"

namespace engine {
namespace {

using detail::TweenKind;
using detail::TweenSink;
using detail::TweenSinkKind;

// Axis values 0 to 2 select one component; the tween system treats 3 as the whole vector.
constexpr uint8_t kAll = 3;

// Writes go through the raw place pointer, while the guard holds the owning object's id and is
// checked before each update. A tween whose object is gone or being destroyed is killed rather
// than written. Create also copies the guard into the target, so KillTweensOf finds the tween by
// its transform unless SetTarget changes that.
TweenSink TransformSink(Transform& t, TweenSinkKind kind, uint8_t axis) {
  TweenSink sink;
  sink.kind = kind;
  sink.axis = axis;
  sink.place = &t;
  sink.guard = TweenTarget(&t);
  return sink;
}

Vec4 Pack3(Vec3 v) { return detail::TweenTraits<Vec3>::Pack(v); }

// The start value is not read here but when play begins, after any delay. Movement before then
// shifts the start, not the destination. A duration that is not positive and finite becomes 0,
// which ends a loop at each update with positive time.
TweenHandle TweenVec3(Transform& t, TweenSinkKind kind, Vec3 to, float duration) {
  return Tweens().ToSink(TweenKind::Vec3, TransformSink(t, kind, kAll), Pack3(to), Vec4(0.0f), duration);
}

// One axis; the other two are read back at every write so tweens of different axes combine.
TweenHandle TweenAxis(Transform& t, TweenSinkKind kind, uint8_t axis, float to, float duration) {
  // One component travels as a float in x, and the sink's axis says where it belongs. Moving y to
  // 5 from (1, 2, 3) starts at 2 and ends by writing (1, 5, 3) if nothing else moved x or z.
  return Tweens().ToSink(TweenKind::Float, TransformSink(t, kind, axis), detail::TweenTraits<float>::Pack(to),
                         Vec4(0.0f), duration);
}

TweenHandle TweenRotation(Transform& t, bool local, Quat to, float duration) {
  const TweenSinkKind kind = local ? TweenSinkKind::LocalRotation : TweenSinkKind::Rotation;
  return Tweens().ToSink(TweenKind::Quat, TransformSink(t, kind, kAll), detail::TweenTraits<Quat>::Pack(to),
                         Vec4(0.0f), duration);
}

// Each hop adds an arc to y that peaks at jumpPower halfway through. With two hops, eased progress
// 0.25 is the middle of the first, so y gets the full jumpPower on top of the straight path.
TweenHandle TweenJump(Transform& t, TweenSinkKind kind, Vec3 to, float jumpPower, int numJumps, float duration) {
  return Tweens().ToSink(TweenKind::Jump, TransformSink(t, kind, kAll), Pack3(to), detail::JumpExtra(jumpPower, numJumps),
                         duration);
}

// The slot shares ownership of the material until it is swept, so the opaque guard, which always
// counts as alive, is enough. Create copies the property name, so the caller's text need only last
// through the call.
TweenSink MaterialSink(const MaterialPtr& material, TweenSinkKind kind, std::string_view property) {
  TweenSink sink;
  sink.kind = kind;
  sink.place = material.get();
  sink.guard = TweenTarget::Opaque(material.get());
  sink.material = material;
  sink.property = property;
  return sink;
}

}  // namespace

// Nothing stops two tweens from driving the same position; updates run in creation order, so the
// one made later writes last.
TweenHandle DoMove(Transform& t, Vec3 to, float d) { return TweenVec3(t, TweenSinkKind::Position, to, d); }
TweenHandle DoMoveX(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::Position, 0, to, d); }
TweenHandle DoMoveY(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::Position, 1, to, d); }
TweenHandle DoMoveZ(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::Position, 2, to, d); }

TweenHandle DoLocalMove(Transform& t, Vec3 to, float d) { return TweenVec3(t, TweenSinkKind::LocalPosition, to, d); }
TweenHandle DoLocalMoveX(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::LocalPosition, 0, to, d); }
TweenHandle DoLocalMoveY(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::LocalPosition, 1, to, d); }
TweenHandle DoLocalMoveZ(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::LocalPosition, 2, to, d); }

TweenHandle DoScale(Transform& t, Vec3 to, float d) { return TweenVec3(t, TweenSinkKind::LocalScale, to, d); }
// The number fills all three axes, so a non-uniform scale ends up uniform.
TweenHandle DoScale(Transform& t, float to, float d) { return DoScale(t, Vec3(to), d); }
TweenHandle DoScaleX(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::LocalScale, 0, to, d); }
TweenHandle DoScaleY(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::LocalScale, 1, to, d); }
TweenHandle DoScaleZ(Transform& t, float to, float d) { return TweenAxis(t, TweenSinkKind::LocalScale, 2, to, d); }

// The angles become a single quaternion and the tween takes the shortest path to it. From 0, a
// target of 270 degrees about one axis turns 90 degrees the other way, and 360 produces no visible
// turn.
TweenHandle DoRotate(Transform& t, Vec3 eulerDeg, float d) { return TweenRotation(t, false, EulerDeg(eulerDeg), d); }
TweenHandle DoRotateQuaternion(Transform& t, Quat to, float d) { return TweenRotation(t, false, to, d); }
TweenHandle DoLocalRotate(Transform& t, Vec3 eulerDeg, float d) { return TweenRotation(t, true, EulerDeg(eulerDeg), d); }

TweenHandle DoJump(Transform& t, Vec3 to, float jumpPower, int numJumps, float d) {
  return TweenJump(t, TweenSinkKind::Position, to, jumpPower, numJumps, d);
}
// The arc is added to local y, so the hop rises along the parent's y axis rather than the world's.
TweenHandle DoLocalJump(Transform& t, Vec3 to, float jumpPower, int numJumps, float d) {
  return TweenJump(t, TweenSinkKind::LocalPosition, to, jumpPower, numJumps, d);
}

// punch is an amplitude, not a destination: the swing fades with progress and the scale finishes
// where it started. With vibrato 1, eased progress 0.25 adds 0.75 of punch; at 0.75 it subtracts a
// quarter of punch times elasticity.
TweenHandle DoPunchScale(Transform& t, Vec3 punch, float d, int vibrato, float elasticity) {
  return Tweens().ToSink(TweenKind::Punch, TransformSink(t, TweenSinkKind::LocalScale, kAll), Pack3(punch),
                         detail::PunchExtra(vibrato, elasticity), d);
}

TweenHandle DoColor(const MaterialPtr& material, Color to, float d) { return DoColor(material, "_Color", to, d); }

TweenHandle DoColor(const MaterialPtr& material, std::string_view property, Color to, float d) {
  // The empty handle resolves to no tween, so chained setters and Kill on it do nothing.
  if (!material) return {};
  return Tweens().ToSink(TweenKind::Color, MaterialSink(material, TweenSinkKind::MaterialColor, property),
                         detail::TweenTraits<Color>::Pack(to), Vec4(0.0f), d);
}

TweenHandle DoFloat(const MaterialPtr& material, std::string_view property, float to, float d) {
  if (!material) return {};
  // Although the kind is Float, this does not take the pass's plain-float path, because each value
  // must go through the material's SetFloat.
  return Tweens().ToSink(TweenKind::Float, MaterialSink(material, TweenSinkKind::MaterialFloat, property),
                         detail::TweenTraits<float>::Pack(to), Vec4(0.0f), d);
}

}  // namespace engine
