/*
 * Holds the behaviour of a touch joystick and a path follower, and registers the engine's
 * component types. The joystick claims one finger, keeps the touch-down point as its origin and
 * turns the finger's offset into a direction of length at most one. The path follower advances a
 * distance each frame, which Wrap fits to the path and RawPointAt turns into a point and a
 * direction. Registration also installs the resolvers that load materials and animator controllers
 * by path.
 */
#include "engine/facilities.h"

#include <cmath>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/input.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/ui.h"

namespace engine {

// ---- floating joystick ----

void FloatingJoystick::Describe(TypeBuilder<FloatingJoystick>& t) {
  t.Field("radius", &FloatingJoystick::radius);
  t.Field("deadZone", &FloatingJoystick::deadZone);
}

// Prefers the element's own scale, then that of a canvas among its parents, and falls back to one
// pixel per unit.
float FloatingJoystick::PixelsPerUnit() const {
  if (const RectTransform* rt = GetComponent<RectTransform>()) return rt->screenUnitsPerLocal();
  if (const Canvas* c = GetComponentInParent<Canvas>()) return c->scaleFactor();
  return 1.0f;
}

void FloatingJoystick::Release() {
  fingerId_ = -1;
  direction_ = Vec2(0.0f);
  if (Transform* base = transform().GetChild(0)) base->gameObject().SetActive(false);
}

void FloatingJoystick::OnDisable() { Release(); }

void FloatingJoystick::PlaceKnob(Vec2 at) {
  Transform* base = transform().GetChild(0);
  Transform* knob = base ? base->GetChild(0) : nullptr;
  if (!knob) return;
  if (auto* rt = knob->gameObject().GetComponent<RectTransform>()) rt->SyncTransform();
  knob->SetPosition(Vec3(at, knob->position().z));
}

void FloatingJoystick::Update() {
  const int n = Input::touchCount();
  // A negative id means no finger is held, so only a touch that began this frame can claim the
  // stick; without a RectTransform it may begin anywhere.
  if (fingerId_ < 0) {
    for (int i = 0; i < n; ++i) {
      const Touch t = Input::GetTouch(i);
      if (t.phase != TouchPhase::Began) continue;
      const RectTransform* rt = GetComponent<RectTransform>();
      if (rt && !rt->screenRect().Contains(t.position)) continue;
      fingerId_ = t.fingerId;
      origin_ = t.position;
      direction_ = Vec2(0.0f);
      if (Transform* base = transform().GetChild(0)) {
        base->gameObject().SetActive(true);
        // A screen element laid out for the first time would put itself back at its anchors.
        if (auto* baseRect = base->gameObject().GetComponent<RectTransform>()) baseRect->SyncTransform();
        base->SetPosition(Vec3(t.position, base->position().z));
      }
      PlaceKnob(t.position);
      return;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const Touch t = Input::GetTouch(i);
    if (t.fingerId != fingerId_) continue;
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      Release();
      return;
    }
    // With radius 100 and 2 pixels per unit, full is 200: a finger 300 pixels to the right gives
    // 1.5, which is cut to 1, and the knob stops 200 pixels from the origin. The lower bound keeps
    // the division valid when radius is zero.
    const float full = std::max(1e-3f, radius * PixelsPerUnit());
    Vec2 d = (t.position - origin_) / full;
    const float len = glm::length(d);
    if (len > 1.0f) d /= len;
    // Inside the dead zone the direction is zero, yet the knob still follows the finger because d
    // is left unchanged.
    direction_ = std::min(len, 1.0f) <= deadZone ? Vec2(0.0f) : d;
    PlaceKnob(origin_ + d * full);
    return;
  }
  Release();  // the finger vanished without an end (source cleared)
}

// ---- outline ----

void Outline::Describe(TypeBuilder<Outline>& t) {
  t.Field("OutlineMode", &Outline::OutlineMode);
  t.Field("OutlineColor", &Outline::OutlineColor);
  t.Field("OutlineWidth", &Outline::OutlineWidth);
}

// ---- path follower ----

void PathFollower::Describe(TypeBuilder<PathFollower>& t) {
  t.Field("points", &PathFollower::points);
  t.Field("speed", &PathFollower::speed);
  t.Field("closed", &PathFollower::closed);
  t.Field("endOfPath", &PathFollower::endOfPath);
  t.Field("faceAlongPath", &PathFollower::faceAlongPath);
  t.Field("distanceTravelled", &PathFollower::distanceTravelled);
  t.Field("localSpace", &PathFollower::localSpace);
}

float PathFollower::length() const {
  float total = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) total += glm::length(points[i] - points[i - 1]);
  // The closing edge counts only from three points up. RawPointAt uses the same test, and the two
  // must agree or distances would not match the segments.
  if (closed && points.size() > 2) total += glm::length(points.front() - points.back());
  return total;
}

// On a path of length 10, a distance of 13 gives 3 for Loop, 10 for Stop and 7 for Reverse, where
// the second half of the 20-unit round trip runs backwards.
float PathFollower::Wrap(float d, bool* backwards) const {
  const float len = length();
  if (backwards) *backwards = false;
  if (len <= 0.0f) return 0.0f;
  switch (endOfPath) {
    case EndOfPath::Loop: return Repeat(d, len);
    case EndOfPath::Stop: return Clamp(d, 0.0f, len);
    case EndOfPath::Reverse: {
      const float m = Repeat(d, 2.0f * len);
      if (m <= len) return m;
      if (backwards) *backwards = true;
      return 2.0f * len - m;
    }
  }
  return 0.0f;
}

// Walks the segments, subtracting each length from s: with lengths 4 and 6, s = 7 lands 3 units
// into the second. Zero-length segments are skipped, since they have no direction.
float PathFollower::RawPointAt(float s, Vec3* point, Vec3* dir) const {
  *point = points.empty() ? transform().position() : points.front();
  *dir = Vec3(0.0f);
  const size_t segs = points.size() < 2 ? 0 : points.size() - 1 + ((closed && points.size() > 2) ? 1 : 0);
  for (size_t i = 0; i < segs; ++i) {
    const Vec3 a = points[i];
    const Vec3 b = points[(i + 1) % points.size()];
    const float l = glm::length(b - a);
    if (l <= 0.0f) continue;
    *dir = (b - a) / l;
    // The last segment takes whatever is left, and the clamp holds a rounding overshoot at its
    // end.
    if (s <= l || i + 1 == segs) {
      *point = a + *dir * Clamp(s, 0.0f, l);
      return s;
    }
    s -= l;
  }
  return s;
}

Vec3 PathFollower::PointAtDistance(float distance) const {
  Vec3 p, d;
  RawPointAt(Wrap(distance), &p, &d);
  return p;
}

Vec3 PathFollower::DirectionAtDistance(float distance) const {
  bool back = false;
  Vec3 p, d;
  RawPointAt(Wrap(distance, &back), &p, &d);
  return back ? -d : d;
}

void PathFollower::Update() {
  if (points.empty()) return;
  distanceTravelled += speed * world().time().deltaTime;
  // Stored clamped, so that after waiting at the end a change of sign in speed moves it back at
  // once.
  if (endOfPath == EndOfPath::Stop) distanceTravelled = Clamp(distanceTravelled, 0.0f, length());
  const Vec3 dir = DirectionAtDistance(distanceTravelled) * (speed < 0.0f ? -1.0f : 1.0f);
  const bool turn = faceAlongPath && speed != 0.0f && glm::length(dir) > 0.0f;
  if (localSpace) {
    transform().SetLocalPosition(PointAtDistance(distanceTravelled));
    if (turn) transform().SetLocalRotation(LookRotation(dir));
    return;
  }
  transform().SetPosition(PointAtDistance(distanceTravelled));
  if (turn) transform().SetRotation(LookRotation(dir));
}

// ---- registration ----

namespace {
template <class T>
void InstallResolver() {
  // Looks up the current world at each call, so the resolver holds no world that could go away.
  AssetResolver<T>::Set([](const std::string& path) -> std::shared_ptr<T> {
    if (!World::HasCurrent()) return nullptr;
    return Resources::Current().Get<T>(path);
  });
}
}  // namespace

void RegisterSystemsComponents(Registry& r) {
  r.Register<Animator>();
  r.Register<ParticleSystem>();
  r.Register<Renderer>();
  r.Register<MeshRenderer>();
  r.Register<SkinnedMeshRenderer>();
  r.Register<SpriteRenderer>();
  r.Register<TextMesh>();
  r.Register<Light>();
  r.Register<Camera>();
  r.Register<Canvas>();
  r.Register<RectTransform>();
  r.Register<Image>();
  r.Register<Text>();
  r.Register<Button>();
  r.Register<CanvasGroup>();
  r.Register<FloatingJoystick>();
  r.Register<Outline>();
  r.Register<PathFollower>();
  r.Register<VisualScale>();
  InstallResolver<Material>();
  InstallResolver<AnimatorController>();
}

}  // namespace engine
