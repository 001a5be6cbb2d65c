#pragma once
// Tweens: animate a value from its current state to a target over time along an easing curve.
//
//   engine::DoScale(transform(), 0.0f, 0.2f).OnComplete([this] { ... });
//   engine::To<float>([this] { return speed; }, [this](float v) { speed = v; }, 5.0f, 0.1f)
//       .SetTarget(this).SetEase(engine::Ease::Linear);
//
// Rules every tween follows:
// - The start value is read when the tween starts playing (after its delay), not when it is made.
// - A tween advances in every tween update after it was made, including the one of the frame it was
//   made in, except that tweens made by a tween callback wait for the next frame.
// - Within an update, tweens run in the order they were made, so of two tweens writing one value the
//   later-made one writes last.
// - A tween whose target (object, transform or component) has been destroyed stops silently: nothing
//   is written and no callback runs. Give generic tweens the component whose state they touch as target.
// - Direct tweens (ToField and the Do* helpers) write their value with no callback. The object or
//   component holding the value guards the tween: once it is destroyed nothing is written, whatever
//   target SetTarget gives the tween later.
// - Int tweens interpolate in float and round to nearest, halves to even (as common tween libraries
//   do), so 0 -> 360 passes every integer; beyond +-2^24 they are as coarse as a float.
// - Loops count whole plays (1 = play once, -1 = forever). Yoyo plays every second loop backwards
//   along the same curve. The delay applies once, before the first play.
// - On the last play the final value is written exactly (target, or start after an even Yoyo).
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

#include "engine/ease.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/world.h"

namespace engine {

class Material;
class Transform;
class TweenSystem;

enum class LoopType { Restart, Yoyo };

// What a tween animates, for kill-by-target and is-tweening queries. A transform is a target of its
// own (distinct from its object), as a material or a component field would be.
class TweenTarget {
 public:
  enum class Kind : uint8_t { None, Object, Transform, Component, Opaque };

  TweenTarget() = default;
  TweenTarget(const GameObject* object);       // NOLINT: implicit on purpose
  TweenTarget(const Transform* transform);     // NOLINT
  TweenTarget(const Transform& transform);     // NOLINT
  TweenTarget(const Component* component);     // NOLINT
  // Any other key (a material, a manager's private value). Never reads as destroyed.
  static TweenTarget Opaque(const void* key);

  Kind kind() const { return kind_; }
  bool IsNone() const { return kind_ == Kind::None; }
  // False once the object / component behind the target is destroyed (or its Destroy was called).
  bool Alive() const { return kind_ == Kind::None || kind_ == Kind::Opaque || SceneTargetAlive(); }
  friend bool operator==(const TweenTarget&, const TweenTarget&) = default;

 private:
  bool SceneTargetAlive() const;
  Kind kind_ = Kind::None;
  uint64_t key_ = 0;
};

// Refers to one tween; reads as inactive once the tween completed or was killed, even if its slot is
// reused. Setters on an inactive handle do nothing. Setters return *this for chaining.
class TweenHandle {
 public:
  TweenHandle() = default;

  bool IsActive() const;
  explicit operator bool() const { return IsActive(); }

  TweenHandle& SetEase(Ease e);
  TweenHandle& SetDelay(float seconds);  // before the first play; ignored once the tween plays
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  TweenHandle& SetUpdate(bool unscaledTime);  // true: advance with unscaled time (ignores timeScale)
  TweenHandle& SetTarget(TweenTarget target);
  TweenHandle& OnUpdate(std::function<void()> fn);    // after every write of the value
  TweenHandle& OnComplete(std::function<void()> fn);  // once, after the last loop (or Complete)

  // Stops the tween. complete = true first writes the final value and runs OnComplete.
  void Kill(bool complete = false);
  void Complete() { Kill(true); }

  friend bool operator==(const TweenHandle& a, const TweenHandle& b) {
    return a.system_ == b.system_ && a.index_ == b.index_ && a.generation_ == b.generation_ &&
           !a.alive_.owner_before(b.alive_) && !b.alive_.owner_before(a.alive_);
  }

 private:
  friend class TweenSystem;
  TweenHandle(TweenSystem* system, std::weak_ptr<const void> alive, uint32_t index, uint32_t generation)
      : system_(system), alive_(std::move(alive)), index_(index), generation_(generation) {}
  TweenSystem* Resolve() const;

  // The system's token expires with it, so a handle outliving its world reads as inactive.
  TweenSystem* system_ = nullptr;
  std::weak_ptr<const void> alive_;
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

namespace detail {
struct TweenSlot;
enum class TweenKind : uint8_t { Float, Int, Vec2, Vec3, Quat, Color, Jump, Punch };
// Where a tween writes: through its setter, or straight into a known place.
enum class TweenSinkKind : uint8_t {
  Setter,
  FloatField,     // float*
  Vec2Field,      // Vec2*
  Position,       // Transform*, world position (axis: one component, 3: all)
  LocalPosition,  // Transform*
  LocalScale,     // Transform*
  Rotation,       // Transform*, world rotation
  LocalRotation,  // Transform*
  MaterialColor,  // Material*, a named colour
  MaterialFloat,  // Material*, a named float
};
struct TweenSink {
  TweenSinkKind kind = TweenSinkKind::Setter;
  uint8_t axis = 3;
  void* place = nullptr;
  TweenTarget guard;                    // its death stops the writes
  std::shared_ptr<Material> material;   // kept alive while the tween runs
  std::string_view property;            // copied by the system
};

// Every tweened value travels as a Vec4.
template <class T>
struct TweenTraits;
template <>
struct TweenTraits<float> {
  static constexpr TweenKind kKind = TweenKind::Float;
  static Vec4 Pack(float v) { return {v, 0.0f, 0.0f, 0.0f}; }
  static float Unpack(const Vec4& v) { return v.x; }
};
template <>
struct TweenTraits<int> {
  static constexpr TweenKind kKind = TweenKind::Int;
  static Vec4 Pack(int v) { return {static_cast<float>(v), 0.0f, 0.0f, 0.0f}; }
  // Already rounded; clamped so an overshooting curve near the int limits cannot overflow.
  static int Unpack(const Vec4& v) {
    if (!(v.x > -2147483648.0f)) return v.x < 0.0f ? -2147483647 - 1 : 0;  // also NaN -> 0
    return v.x < 2147483520.0f ? static_cast<int>(v.x) : 2147483520;
  }
};
template <>
struct TweenTraits<Vec2> {
  static constexpr TweenKind kKind = TweenKind::Vec2;
  static Vec4 Pack(Vec2 v) { return {v.x, v.y, 0.0f, 0.0f}; }
  static Vec2 Unpack(const Vec4& v) { return {v.x, v.y}; }
};
template <>
struct TweenTraits<Vec3> {
  static constexpr TweenKind kKind = TweenKind::Vec3;
  static Vec4 Pack(Vec3 v) { return {v.x, v.y, v.z, 0.0f}; }
  static Vec3 Unpack(const Vec4& v) { return {v.x, v.y, v.z}; }
};
template <>
struct TweenTraits<Quat> {
  static constexpr TweenKind kKind = TweenKind::Quat;
  static Vec4 Pack(Quat q) { return {q.x, q.y, q.z, q.w}; }
  static Quat Unpack(const Vec4& v) { return Quat(v.w, v.x, v.y, v.z); }
};
template <>
struct TweenTraits<Color> {
  static constexpr TweenKind kKind = TweenKind::Color;
  static Vec4 Pack(Color c) { return {c.r, c.g, c.b, c.a}; }
  static Color Unpack(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }
};
}  // namespace detail

// Owns and advances all tweens of one world, once per frame after Update and routines.
class TweenSystem final : public System {
 public:
  TweenSystem();
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  // Generic tween of float, int, Vec2, Vec3, Quat (shortest-path slerp) or Color; T comes from `to`
  // unless given. getter() -> T and setter(T) are stored as they are (no second wrapping).
  template <class T, class G, class S>
    requires std::is_invocable_r_v<T, G&> && std::is_invocable_v<S&, T>
  TweenHandle To(G getter, S setter, T to, float duration) {
    using Traits = detail::TweenTraits<T>;
    return Create(
        Traits::kKind, [g = std::move(getter)]() mutable { return Traits::Pack(static_cast<T>(g())); },
        [s = std::move(setter)](const Vec4& v) mutable { s(Traits::Unpack(v)); }, Traits::Pack(to), Vec4(0.0f),
        duration);
  }
  // Position arcs: ends exactly at `to`; numJumps parabolic hops, each peaking jumpPower above the
  // straight line from start to `to`.
  TweenHandle Jump(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 to, float jumpPower,
                   int numJumps, float duration);
  // Oscillates around the start value towards start + punch, decaying to exactly the start value.
  // vibrato = swings towards the punch; elasticity 0..1 scales the swings past the start (0 = never).
  TweenHandle Punch(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 punch, int vibrato,
                    float elasticity, float duration);

  // Direct tweens of a field: *field is read at the start and written at every step with no call.
  // owner is the object or component holding the field; once it is destroyed the tween stops without
  // writing. It is also the tween's target. The field must live as long as its owner (or the tween).
  TweenHandle ToField(float* field, float to, float duration, TweenTarget owner = {});
  TweenHandle ToField(Vec2* field, Vec2 to, float duration, TweenTarget owner = {});
  // The shapes the engine's helpers use; sink.guard also becomes the target.
  TweenHandle ToSink(detail::TweenKind kind, const detail::TweenSink& sink, Vec4 to, Vec4 extra, float duration);

  // Kills every tween of target (complete = true writes final values and runs OnComplete); returns how
  // many. A none target matches nothing.
  int KillTweensOf(const TweenTarget& target, bool complete = false);
  // True while a tween of target is active (delays included).
  bool IsTweening(const TweenTarget& target) const;
  int KillAll(bool complete = false);
  size_t activeCount() const;

  // One update pass with the frame's scaled and unscaled times; the world's Update hook calls it.
  void Advance(float deltaTime, float unscaledDeltaTime);
  void Update() override;
  using System::Step;  // the fixed step stays visible beside the per-tween one below

 private:
  friend class TweenHandle;
  struct Impl;
  static detail::TweenSlot* Lookup(const TweenHandle& h);
  detail::TweenSlot* Find(uint32_t index, uint32_t generation);
  void KillSlot(uint32_t index, bool complete);
  void Step(size_t dense, float deltaTime, float unscaledDeltaTime);
  TweenHandle Create(detail::TweenKind kind, std::function<Vec4()> get, std::function<void(const Vec4&)> set,
                     Vec4 to, Vec4 extra, float duration, const detail::TweenSink* sink = nullptr);
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<const int> alive_;
};

// The current world's tween system.
TweenSystem& Tweens();

template <class T, class G, class S>
  requires std::is_invocable_r_v<T, G&> && std::is_invocable_v<S&, T>
TweenHandle To(G getter, S setter, T to, float duration) {
  return Tweens().To<T>(std::move(getter), std::move(setter), to, duration);
}

inline TweenHandle ToField(float* field, float to, float duration, TweenTarget owner = {}) {
  return Tweens().ToField(field, to, duration, owner);
}
inline TweenHandle ToField(Vec2* field, Vec2 to, float duration, TweenTarget owner = {}) {
  return Tweens().ToField(field, to, duration, owner);
}

// Transform helpers (direct tweens); their target is the transform.
TweenHandle DoMove(Transform& t, Vec3 to, float duration);
TweenHandle DoMoveX(Transform& t, float to, float duration);
TweenHandle DoMoveY(Transform& t, float to, float duration);
TweenHandle DoMoveZ(Transform& t, float to, float duration);
TweenHandle DoLocalMove(Transform& t, Vec3 to, float duration);
TweenHandle DoLocalMoveX(Transform& t, float to, float duration);
TweenHandle DoLocalMoveY(Transform& t, float to, float duration);
TweenHandle DoLocalMoveZ(Transform& t, float to, float duration);
TweenHandle DoScale(Transform& t, Vec3 to, float duration);  // local scale
TweenHandle DoScale(Transform& t, float to, float duration);
TweenHandle DoScaleX(Transform& t, float to, float duration);
TweenHandle DoScaleY(Transform& t, float to, float duration);
TweenHandle DoScaleZ(Transform& t, float to, float duration);
TweenHandle DoRotate(Transform& t, Vec3 eulerDeg, float duration);  // world rotation, shortest path
TweenHandle DoRotateQuaternion(Transform& t, Quat to, float duration);
TweenHandle DoLocalRotate(Transform& t, Vec3 eulerDeg, float duration);
TweenHandle DoJump(Transform& t, Vec3 to, float jumpPower, int numJumps, float duration);
TweenHandle DoLocalJump(Transform& t, Vec3 to, float jumpPower, int numJumps, float duration);
TweenHandle DoPunchScale(Transform& t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1.0f);

// Material properties; the target is TweenTarget::Opaque(material.get()), and the tween keeps the material
// alive while it runs. A null material gives an inactive handle.
TweenHandle DoColor(const std::shared_ptr<Material>& material, Color to, float duration);  // "_Color"
TweenHandle DoColor(const std::shared_ptr<Material>& material, std::string_view property, Color to, float duration);
TweenHandle DoFloat(const std::shared_ptr<Material>& material, std::string_view property, float to, float duration);

}  // namespace engine
