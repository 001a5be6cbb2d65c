// Transform shorthands over the generic tween; each one targets the transform it moves.
#include <string>

#include "engine/material.h"
#include "engine/object.h"
#include "engine/tween.h"

namespace engine {
namespace {

using Vec3Get = Vec3 (Transform::*)() const;
using Vec3Set = void (Transform::*)(Vec3);

TweenHandle TweenVec3(Transform& t, Vec3Get get, Vec3Set set, Vec3 to, float duration) {
  Transform* tr = &t;  // alive while the tween runs: it stops once the transform's object is gone
  return Tweens()
      .To<Vec3>([tr, get] { return (tr->*get)(); }, [tr, set](Vec3 v) { (tr->*set)(v); }, to, duration)
      .SetTarget(tr);
}

// One axis; the other two are read back at every write so tweens of different axes combine.
TweenHandle TweenAxis(Transform& t, Vec3Get get, Vec3Set set, int axis, float to, float duration) {
  Transform* tr = &t;
  return Tweens()
      .To<float>([tr, get, axis] { return (tr->*get)()[axis]; },
                 [tr, get, set, axis](float v) {
                   Vec3 cur = (tr->*get)();
                   cur[axis] = v;
                   (tr->*set)(cur);
                 },
                 to, duration)
      .SetTarget(tr);
}

TweenHandle TweenRotation(Transform& t, bool local, Quat to, float duration) {
  Transform* tr = &t;
  return Tweens()
      .To<Quat>([tr, local] { return local ? tr->localRotation() : tr->rotation(); },
                [tr, local](Quat q) { local ? tr->SetLocalRotation(q) : tr->SetRotation(q); }, to, duration)
      .SetTarget(tr);
}

TweenHandle TweenJump(Transform& t, Vec3Get get, Vec3Set set, Vec3 to, float jumpPower, int numJumps,
                      float duration) {
  Transform* tr = &t;
  return Tweens()
      .Jump([tr, get] { return (tr->*get)(); }, [tr, set](Vec3 v) { (tr->*set)(v); }, to, jumpPower, numJumps,
            duration)
      .SetTarget(tr);
}

}  // namespace

TweenHandle DoMove(Transform& t, Vec3 to, float d) { return TweenVec3(t, &Transform::position, &Transform::SetPosition, to, d); }
TweenHandle DoMoveX(Transform& t, float to, float d) { return TweenAxis(t, &Transform::position, &Transform::SetPosition, 0, to, d); }
TweenHandle DoMoveY(Transform& t, float to, float d) { return TweenAxis(t, &Transform::position, &Transform::SetPosition, 1, to, d); }
TweenHandle DoMoveZ(Transform& t, float to, float d) { return TweenAxis(t, &Transform::position, &Transform::SetPosition, 2, to, d); }

TweenHandle DoLocalMove(Transform& t, Vec3 to, float d) {
  return TweenVec3(t, &Transform::localPosition, &Transform::SetLocalPosition, to, d);
}
TweenHandle DoLocalMoveX(Transform& t, float to, float d) {
  return TweenAxis(t, &Transform::localPosition, &Transform::SetLocalPosition, 0, to, d);
}
TweenHandle DoLocalMoveY(Transform& t, float to, float d) {
  return TweenAxis(t, &Transform::localPosition, &Transform::SetLocalPosition, 1, to, d);
}
TweenHandle DoLocalMoveZ(Transform& t, float to, float d) {
  return TweenAxis(t, &Transform::localPosition, &Transform::SetLocalPosition, 2, to, d);
}

TweenHandle DoScale(Transform& t, Vec3 to, float d) { return TweenVec3(t, &Transform::localScale, &Transform::SetLocalScale, to, d); }
TweenHandle DoScale(Transform& t, float to, float d) { return DoScale(t, Vec3(to), d); }
TweenHandle DoScaleX(Transform& t, float to, float d) { return TweenAxis(t, &Transform::localScale, &Transform::SetLocalScale, 0, to, d); }
TweenHandle DoScaleY(Transform& t, float to, float d) { return TweenAxis(t, &Transform::localScale, &Transform::SetLocalScale, 1, to, d); }
TweenHandle DoScaleZ(Transform& t, float to, float d) { return TweenAxis(t, &Transform::localScale, &Transform::SetLocalScale, 2, to, d); }

TweenHandle DoRotate(Transform& t, Vec3 eulerDeg, float d) { return TweenRotation(t, false, EulerDeg(eulerDeg), d); }
TweenHandle DoRotateQuaternion(Transform& t, Quat to, float d) { return TweenRotation(t, false, to, d); }
TweenHandle DoLocalRotate(Transform& t, Vec3 eulerDeg, float d) { return TweenRotation(t, true, EulerDeg(eulerDeg), d); }

TweenHandle DoJump(Transform& t, Vec3 to, float jumpPower, int numJumps, float d) {
  return TweenJump(t, &Transform::position, &Transform::SetPosition, to, jumpPower, numJumps, d);
}
TweenHandle DoLocalJump(Transform& t, Vec3 to, float jumpPower, int numJumps, float d) {
  return TweenJump(t, &Transform::localPosition, &Transform::SetLocalPosition, to, jumpPower, numJumps, d);
}

TweenHandle DoPunchScale(Transform& t, Vec3 punch, float d, int vibrato, float elasticity) {
  Transform* tr = &t;
  return Tweens()
      .Punch([tr] { return tr->localScale(); }, [tr](Vec3 v) { tr->SetLocalScale(v); }, punch, vibrato, elasticity, d)
      .SetTarget(tr);
}

TweenHandle DoColor(const MaterialPtr& material, Color to, float d) { return DoColor(material, "_Color", to, d); }

TweenHandle DoColor(const MaterialPtr& material, std::string_view property, Color to, float d) {
  if (!material) return {};
  return Tweens()
      .To<Color>([material, name = std::string(property)] { return material->GetColor(name); },
                 [material, name = std::string(property)](Color c) { material->SetColor(name, c); }, to, d)
      .SetTarget(TweenTarget::Opaque(material.get()));
}

TweenHandle DoFloat(const MaterialPtr& material, std::string_view property, float to, float d) {
  if (!material) return {};
  return Tweens()
      .To<float>([material, name = std::string(property)] { return material->GetFloat(name); },
                 [material, name = std::string(property)](float v) { material->SetFloat(name, v); }, to, d)
      .SetTarget(TweenTarget::Opaque(material.get()));
}

}  // namespace engine
