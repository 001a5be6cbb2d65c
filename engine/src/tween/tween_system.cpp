// The tween system of a world: records in creation order, hot fields apart from callbacks and targets.
//
// Index (search for the names):
//   targets   "---- targets": TweenTarget (what a tween is bound to, alive or not)
//   the store "---- the store": TweenSlot (cold), TweenHot (stepped every frame), Evaluate, AdvanceClock,
//             Chunked, TweenSystem::Impl; direct kinds ToField/ToSink; Step and Advance (the frame),
//             KillSlot, KillTweensOf, IsTweening, KillAll
//   handles   "---- handles": TweenHandle setters (ease, delay, loops, target, callbacks) and Kill
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/material.h"
#include "engine/object.h"
#include "engine/tween.h"

#include "ease_curves.h"
#include "tween_shapes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

// ---- targets ----

namespace {
uint64_t PackId(ObjectId id) { return (static_cast<uint64_t>(id.index) << 32) | id.generation; }
ObjectId UnpackId(uint64_t key) {
  return {static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key & 0xffffffffu)};
}
}  // namespace

TweenTarget::TweenTarget(const GameObject* object) {
  if (object == nullptr) return;
  kind_ = Kind::Object;
  key_ = PackId(object->id());
}

TweenTarget::TweenTarget(const Transform* transform) {
  if (transform == nullptr) return;
  kind_ = Kind::Transform;
  key_ = PackId(transform->gameObject().id());
}

TweenTarget::TweenTarget(const Transform& transform) : TweenTarget(&transform) {}

TweenTarget::TweenTarget(const Component* component) {
  if (component == nullptr) return;
  kind_ = Kind::Component;
  key_ = PackId(component->id());
}

TweenTarget TweenTarget::Opaque(const void* key) {
  TweenTarget t;
  if (key == nullptr) return t;
  t.kind_ = Kind::Opaque;
  t.key_ = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
  return t;
}

bool TweenTarget::SceneTargetAlive() const {
  switch (kind_) {
    case Kind::None:
    case Kind::Opaque:
      return true;
    case Kind::Object:
    case Kind::Transform: {
      // An object whose Destroy was called gets no more callbacks, so neither do its tweens.
      const GameObject* o = ResolveObject(UnpackId(key_));
      return o != nullptr && !o->isDestroying();
    }
    case Kind::Component: {
      const Component* c = ResolveComponent(UnpackId(key_));
      return c != nullptr && !c->isDestroying() && !c->gameObject().isDestroying();
    }
  }
  return false;
}

// ---- the store ----
//
// A pass walks `hot`: one small record per tween in the order tweens were made, holding what every
// update reads. What only a start, a kill or a query reads (getter, callbacks, target, wide values)
// lives in the tween's slot, which a handle names and which stays in place while callbacks add
// tweens. Records of finished tweens are dropped from `hot` once no tween code is on the stack.

namespace detail {
struct TweenSlot {
  enum class State : uint8_t { Free, Active, Dead };

  uint32_t generation = 1;
  State state = State::Free;
  uint32_t dense = 0;  // its record in the hot array while active
  uint32_t nextFree = 0;
  float delay = 0.0f;
  TweenTarget target;
  TweenTarget guard;  // of a direct tween: the holder of the value it writes
  TweenSinkKind sink = TweenSinkKind::Setter;
  uint8_t axis = 3;
  std::shared_ptr<Material> material;
  std::string property;
  Vec4 from{0.0f};  // kinds wider than one float
  Vec4 to{0.0f};
  Vec4 extra{0.0f};  // jump: power, hops; punch: vibrato, elasticity
  std::function<Vec4()> get;
  std::function<void()> onUpdate;
  std::function<void()> onComplete;
};

struct TweenHot {
  float from = 0.0f;  // Float and Int; the wider kinds keep theirs in the slot
  float to = 0.0f;
  float position = 0.0f;  // seconds into the current loop
  float duration = 0.0f;
  int32_t loops = 1;               // -1 = forever
  uint32_t completedLoops = 0;     // of a forever tween only the parity is kept exact
  void* place = nullptr;           // of a direct tween: where it writes
  uint32_t slot = 0;
  TweenKind kind = TweenKind::Float;
  uint8_t ease = static_cast<uint8_t>(kDefaultEase);
  uint8_t flags = 0;
  bool active = true;
};
static_assert(sizeof(TweenHot) <= 40, "a tween record stays small: a pass reads one a tween");
}  // namespace detail

namespace {

using detail::TweenHot;
using detail::TweenKind;
using detail::TweenSinkKind;
using detail::TweenSlot;
using State = TweenSlot::State;

constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();

enum HotFlag : uint8_t {
  kStarted = 1,
  kUnscaled = 2,
  kYoyo = 4,
  kDelayed = 8,    // the slot's delay is still running
  kTargeted = 16,  // the slot's target is checked before each update
  kOnUpdate = 32,
  kDirect = 64,       // writes to `place` (the slot's sink says how), not through a setter
  kPlainFloat = 128,  // direct, and `place` is a plain float
};

bool IsSceneTarget(const TweenTarget& t) {
  return t.kind() != TweenTarget::Kind::None && t.kind() != TweenTarget::Kind::Opaque;
}

bool TargetsAlive(const TweenSlot& s) { return s.target.Alive() && (s.guard == s.target || s.guard.Alive()); }

Vec4 PackVec3(Vec3 v, uint8_t axis) {
  if (axis < 3) return {v[axis], 0.0f, 0.0f, 0.0f};
  return {v.x, v.y, v.z, 0.0f};
}

// One axis leaves the other two as they are now, so tweens of different axes combine.
Vec3 UnpackVec3(const Vec4& v, uint8_t axis, Vec3 current) {
  if (axis < 3) {
    current[axis] = v.x;
    return current;
  }
  return {v.x, v.y, v.z};
}

float RoundHalfToEven(float x) {
  const float lower = std::floor(x);
  const float diff = x - lower;
  if (diff > 0.5f) return lower + 1.0f;
  if (diff < 0.5f) return lower;
  return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

Vec4 Mix(const Vec4& a, const Vec4& b, float e) { return a + (b - a) * e; }

// Value of a tween at eased progress e (e may leave [0, 1] for Back and Elastic).
Vec4 Evaluate(const TweenHot& h, const TweenSlot& s, float e) {
  switch (h.kind) {
    case TweenKind::Float:
      return {h.from + (h.to - h.from) * e, 0.0f, 0.0f, 0.0f};
    case TweenKind::Int:
      return {RoundHalfToEven(LerpUnclamped(h.from, h.to, e)), 0.0f, 0.0f, 0.0f};
    case TweenKind::Vec2:
    case TweenKind::Vec3:
    case TweenKind::Color:
      return Mix(s.from, s.to, e);
    case TweenKind::Quat: {
      const Quat a = detail::TweenTraits<Quat>::Unpack(s.from);
      const Quat b = detail::TweenTraits<Quat>::Unpack(s.to);
      return detail::TweenTraits<Quat>::Pack(glm::normalize(glm::slerp(a, b, e)));  // shortest path
    }
    case TweenKind::Jump: {
      Vec4 p = Mix(s.from, s.to, e);
      const float hops = e * s.extra.y;
      const float f = hops - std::floor(hops);
      p.y += s.extra.x * 4.0f * f * (1.0f - f);
      return p;
    }
    case TweenKind::Punch: {
      float wave = std::sin(2.0f * kPi * s.extra.x * e);
      if (wave < 0.0f) wave *= s.extra.y;
      return s.from + s.to * (wave * (1.0f - e));
    }
  }
  return s.to;
}

// The start value, read when play begins.
void StoreFrom(TweenHot& h, TweenSlot& s, const Vec4& v) {
  if (h.kind == TweenKind::Float || h.kind == TweenKind::Int) h.from = v.x;
  else s.from = v;
  h.flags |= kStarted;
}

// Moves the clock of a started tween by dt; true when its last loop has ended.
bool AdvanceClock(TweenHot& h, float dt) {
  const bool counted = h.loops >= 0;
  const uint64_t loops = counted ? static_cast<uint64_t>(h.loops) : 0;
  uint64_t whole = 0;
  if (h.duration <= 0.0f) {
    whole = 1;
    h.position = 0.0f;
  } else {
    h.position += dt;
    if (h.position < h.duration) return false;
    // Whole loops that fit into this step are skipped over.
    const double passed = std::floor(static_cast<double>(h.position) / static_cast<double>(h.duration));
    whole = static_cast<uint64_t>(std::min(passed, 1e15));
    h.position = std::fmod(h.position, h.duration);
  }
  if (counted && h.completedLoops + whole >= loops) {
    h.completedLoops = static_cast<uint32_t>(loops - 1);
    h.position = h.duration;
    return true;
  }
  h.completedLoops = static_cast<uint32_t>(h.completedLoops + whole);  // wraps evenly: parity stays
  return false;
}

// Eased value of the current loop; Yoyo runs odd loops backwards along the same curve.
Vec4 CurrentValue(const TweenHot& h, const TweenSlot& s, bool finished) {
  const bool backwards = (h.flags & kYoyo) != 0 && (h.completedLoops % 2) == 1;
  if (finished) return Evaluate(h, s, backwards ? 0.0f : 1.0f);
  const float t = h.duration > 0.0f ? h.position / h.duration : 1.0f;
  return Evaluate(h, s, detail::EaseCurve(static_cast<Ease>(h.ease), backwards ? 1.0f - t : t));
}

#if defined(__SSE2__)
// Runs of started direct float tweens on the default curve, inside their loop, stepped four at a time.
// Lane by lane these are the scalar loop's IEEE operations (division, double curve, conversions; no
// fused multiply-add on this target), so the values are the same bits. A step returns false, touching
// nothing, when any of its tweens is not such a tween.

// The record's kind, ease, flags and active bytes as one little-endian word.
[[gnu::always_inline]] inline int32_t StateWord(const TweenHot& h) {
  static_assert(offsetof(TweenHot, ease) == offsetof(TweenHot, kind) + 1 &&
                offsetof(TweenHot, flags) == offsetof(TweenHot, kind) + 2 &&
                offsetof(TweenHot, active) == offsetof(TweenHot, kind) + 3 && sizeof(bool) == 1);
  int32_t w;
  std::memcpy(&w, &h.kind, sizeof w);
  return w;
}

// Four records' fields, one field of four to a register.
struct FourPlain {
  __m128 from;
  __m128 to;
  __m128 position;  // moved by this frame's step
  __m128 duration;
  __m128 backwards;  // all bits set in a lane that runs its curve backwards
};

// Reads four records; false when any is not such a tween or would leave its loop this frame.
[[gnu::always_inline]] inline bool LoadFourPlain(const TweenHot* d, float deltaTime, float unscaledDeltaTime,
                                                 FourPlain& out) {
  static_assert(offsetof(TweenHot, to) == 4 && offsetof(TweenHot, position) == 8 && offsetof(TweenHot, duration) == 12,
                "the four floats a step reads lie together at the start of a record");
  constexpr int32_t kStateMask =
      0xff | 0xff << 8 | static_cast<uint8_t>(~(kUnscaled | kYoyo)) << 16 | 0xff << 24;
  constexpr int32_t kStatePlain = static_cast<int32_t>(TweenKind::Float) | static_cast<int32_t>(Ease::OutQuad) << 8 |
                                  (kStarted | kDirect | kPlainFloat) << 16 | 1 << 24;
  const __m128i state = _mm_setr_epi32(StateWord(d[0]), StateWord(d[1]), StateWord(d[2]), StateWord(d[3]));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(state, _mm_set1_epi32(kStateMask)),
                                        _mm_set1_epi32(kStatePlain))) != 0xffff) {
    return false;
  }
  // Rows are records (from, to, position, duration); transposed, each register holds one field of four.
  __m128 a = _mm_loadu_ps(&d[0].from);
  __m128 b = _mm_loadu_ps(&d[1].from);
  __m128 c = _mm_loadu_ps(&d[2].from);
  __m128 w = _mm_loadu_ps(&d[3].from);
  _MM_TRANSPOSE4_PS(a, b, c, w);
  const __m128 zero = _mm_setzero_ps();
  // Lanes whose unscaled bit is clear take the scaled step.
  const __m128 scaledLanes =
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(state, _mm_set1_epi32(kUnscaled << 16)), _mm_setzero_si128()));
  const __m128 step = _mm_or_ps(_mm_and_ps(scaledLanes, _mm_set1_ps(deltaTime)),
                                _mm_andnot_ps(scaledLanes, _mm_set1_ps(unscaledDeltaTime)));
  const __m128 position = _mm_add_ps(c, step);
  const __m128 inLoop =
      _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(step, zero), _mm_cmpgt_ps(w, zero)), _mm_cmplt_ps(position, w));
  if (_mm_movemask_ps(inLoop) != 0xf) return false;
  const auto loopsOf = [d](int k) { return static_cast<int32_t>(d[k].completedLoops); };
  const __m128i loops = _mm_setr_epi32(loopsOf(0), loopsOf(1), loopsOf(2), loopsOf(3));
  // Yoyo and an odd loop: both bits set (yoyo moved down onto the loop count's lowest bit).
  static_assert(kYoyo == 1 << 2);
  const __m128i odd = _mm_and_si128(_mm_and_si128(_mm_srli_epi32(state, 16 + 2), loops), _mm_set1_epi32(1));
  out = {a, b, position, w, _mm_castsi128_ps(_mm_cmpeq_epi32(odd, _mm_set1_epi32(1)))};
  return true;
}

[[gnu::always_inline]] inline __m128 PlainValues(const FourPlain& f) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 t = _mm_div_ps(f.position, f.duration);
  __m128 u = _mm_or_ps(_mm_and_ps(f.backwards, _mm_sub_ps(one, t)), _mm_andnot_ps(f.backwards, t));
  // The curve gives exactly 0 and 1 at the ends, so clamping first gives the bits of its end checks.
  u = _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), one);
  const __m128d oneD = _mm_set1_pd(1.0);
  const __m128d xLow = _mm_sub_pd(oneD, _mm_cvtps_pd(u));
  const __m128d xHigh = _mm_sub_pd(oneD, _mm_cvtps_pd(_mm_movehl_ps(u, u)));
  const __m128 e = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(oneD, _mm_mul_pd(xLow, xLow))),
                                 _mm_cvtpd_ps(_mm_sub_pd(oneD, _mm_mul_pd(xHigh, xHigh))));
  return _mm_add_ps(f.from, _mm_mul_ps(_mm_sub_ps(f.to, f.from), e));
}

[[gnu::always_inline]] inline void StorePlain(TweenHot* d, const FourPlain& f, __m128 values) {
  alignas(16) float moved[4];
  alignas(16) float value[4];
  _mm_store_ps(moved, f.position);
  _mm_store_ps(value, values);
  // In creation order: of tweens sharing a place, the later one wins, as one by one.
  for (int k = 0; k < 4; ++k) {
    d[k].position = moved[k];
    *static_cast<float*>(d[k].place) = value[k];
  }
}

// Eight at once: two independent chains (division, double curve) for the core to overlap.
bool StepEightPlain(TweenHot* d, float deltaTime, float unscaledDeltaTime) {
  FourPlain first;
  FourPlain second;
  if (!LoadFourPlain(d, deltaTime, unscaledDeltaTime, first) ||
      !LoadFourPlain(d + 4, deltaTime, unscaledDeltaTime, second)) {
    return false;
  }
  const __m128 a = PlainValues(first);
  const __m128 b = PlainValues(second);
  StorePlain(d, first, a);
  StorePlain(d + 4, second, b);
  return true;
}

bool StepFourPlain(TweenHot* d, float deltaTime, float unscaledDeltaTime) {
  FourPlain f;
  if (!LoadFourPlain(d, deltaTime, unscaledDeltaTime, f)) return false;
  StorePlain(d, f, PlainValues(f));
  return true;
}
#endif

// Fixed chunks: entries stay in place while callbacks add tweens.
template <class T>
class Chunked {
 public:
  static constexpr size_t kChunk = 512;
  T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  size_t size() const { return count_; }
  void emplace_back() {
    if (count_ % kChunk == 0) chunks_.push_back(std::make_unique<T[]>(kChunk));
    ++count_;
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t count_ = 0;
};

}  // namespace

struct TweenSystem::Impl {
  Chunked<TweenSlot> slots;
  Chunked<std::function<void(const Vec4&)>> setters;  // by slot, apart from the rest: read every update
  std::vector<TweenHot> hot;                          // active tweens (and not yet dropped dead ones)
  uint32_t freeHead = kNoSlot;
  size_t active = 0;
  size_t deadRecords = 0;
  int depth = 0;  // > 0 while tween code or user callbacks run: dead slots are swept later
  bool inPass = false;
  std::vector<uint32_t> dead;

  TweenHot& HotOf(const TweenSlot& s) { return hot[s.dense]; }

  // The tween's value as it is now in its place (the start value).
  Vec4 Read(uint32_t index) {
    TweenSlot& s = slots[index];
    if (s.sink == TweenSinkKind::Setter) return s.get();
    void* place = HotOf(s).place;
    auto* tr = static_cast<Transform*>(place);
    switch (s.sink) {
      case TweenSinkKind::Setter: break;
      case TweenSinkKind::FloatField: return {*static_cast<float*>(place), 0.0f, 0.0f, 0.0f};
      case TweenSinkKind::Vec2Field: return detail::TweenTraits<Vec2>::Pack(*static_cast<Vec2*>(place));
      case TweenSinkKind::Position: return PackVec3(tr->position(), s.axis);
      case TweenSinkKind::LocalPosition: return PackVec3(tr->localPosition(), s.axis);
      case TweenSinkKind::LocalScale: return PackVec3(tr->localScale(), s.axis);
      case TweenSinkKind::Rotation: return detail::TweenTraits<Quat>::Pack(tr->rotation());
      case TweenSinkKind::LocalRotation: return detail::TweenTraits<Quat>::Pack(tr->localRotation());
      case TweenSinkKind::MaterialColor: return detail::TweenTraits<Color>::Pack(s.material->GetColor(s.property));
      case TweenSinkKind::MaterialFloat: return {s.material->GetFloat(s.property), 0.0f, 0.0f, 0.0f};
    }
    return Vec4(0.0f);
  }

  void Write(uint32_t index, const Vec4& v) {
    TweenSlot& s = slots[index];
    if (s.sink == TweenSinkKind::Setter) {
      setters[index](v);
      return;
    }
    void* place = HotOf(s).place;
    auto* tr = static_cast<Transform*>(place);
    switch (s.sink) {
      case TweenSinkKind::Setter: break;
      case TweenSinkKind::FloatField: *static_cast<float*>(place) = v.x; break;
      case TweenSinkKind::Vec2Field: *static_cast<Vec2*>(place) = detail::TweenTraits<Vec2>::Unpack(v); break;
      case TweenSinkKind::Position:
        tr->SetPosition(UnpackVec3(v, s.axis, s.axis < 3 ? tr->position() : Vec3(0.0f)));
        break;
      case TweenSinkKind::LocalPosition:
        tr->SetLocalPosition(UnpackVec3(v, s.axis, s.axis < 3 ? tr->localPosition() : Vec3(0.0f)));
        break;
      case TweenSinkKind::LocalScale:
        tr->SetLocalScale(UnpackVec3(v, s.axis, s.axis < 3 ? tr->localScale() : Vec3(0.0f)));
        break;
      case TweenSinkKind::Rotation: tr->SetRotation(detail::TweenTraits<Quat>::Unpack(v)); break;
      case TweenSinkKind::LocalRotation: tr->SetLocalRotation(detail::TweenTraits<Quat>::Unpack(v)); break;
      case TweenSinkKind::MaterialColor: s.material->SetColor(s.property, detail::TweenTraits<Color>::Unpack(v)); break;
      case TweenSinkKind::MaterialFloat: s.material->SetFloat(s.property, v.x); break;
    }
  }

  // Drops the records of finished tweens, keeping the order of the rest.
  void Compact() {
    if (depth != 0 || inPass || deadRecords == 0) return;
    size_t w = 0;
    for (size_t r = 0; r < hot.size(); ++r) {
      if (!hot[r].active) continue;
      if (w != r) hot[w] = hot[r];
      slots[hot[w].slot].dense = static_cast<uint32_t>(w);
      ++w;
    }
    hot.resize(w);
    deadRecords = 0;
  }

  // Releases dead slots for reuse, only once no tween code is on the stack, so a callback may kill
  // its own tween safely. Dropping captures may run user destructors that kill more tweens: loop.
  void SweepDead() {
    if (depth != 0 || inPass) return;
    ++depth;
    std::vector<uint32_t> batch;
    while (!dead.empty()) {
      batch.swap(dead);
      for (uint32_t d : batch) {
        TweenSlot& s = slots[d];
        s.get = nullptr;
        setters[d] = nullptr;
        s.onUpdate = nullptr;
        s.onComplete = nullptr;
        s.material = nullptr;
        s.state = State::Free;
        s.nextFree = freeHead;
        freeHead = d;
      }
      batch.clear();
    }
    --depth;
  }
};

TweenSystem::TweenSystem() : impl_(std::make_unique<Impl>()), alive_(std::make_shared<const int>(0)) {}

TweenSystem::~TweenSystem() = default;

TweenHandle TweenSystem::Create(detail::TweenKind kind, std::function<Vec4()> get,
                                std::function<void(const Vec4&)> set, Vec4 to, Vec4 extra, float duration,
                                const detail::TweenSink* sink) {
  Impl& m = *impl_;
  uint32_t index;
  if (m.freeHead != kNoSlot) {
    index = m.freeHead;
    m.freeHead = m.slots[index].nextFree;
  } else {
    index = static_cast<uint32_t>(m.slots.size());
    m.slots.emplace_back();
    m.setters.emplace_back();
  }
  if (m.deadRecords > m.active + 64) m.Compact();  // tweens made and killed between passes
  TweenSlot& s = m.slots[index];
  const uint32_t generation = s.generation;
  s = TweenSlot{};
  s.generation = generation;
  s.state = State::Active;
  s.get = std::move(get);
  m.setters[index] = std::move(set);
  s.to = to;
  s.extra = extra;
  s.dense = static_cast<uint32_t>(m.hot.size());
  TweenHot h;
  h.to = to.x;
  h.duration = std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
  h.slot = index;
  h.kind = kind;
  if (sink != nullptr) {
    s.sink = sink->kind;
    s.axis = sink->axis;
    s.guard = sink->guard;
    s.target = sink->guard;
    s.material = sink->material;
    s.property = std::string(sink->property);
    h.place = sink->place;
    h.flags |= kDirect;
    if (sink->kind == TweenSinkKind::FloatField) h.flags |= kPlainFloat;
    if (IsSceneTarget(sink->guard)) h.flags |= kTargeted;
  }
  // Appended: a pass in progress stops before it, so a tween made by a callback waits a frame.
  m.hot.push_back(h);
  ++m.active;
  return TweenHandle(this, alive_, index, generation);
}

TweenHandle TweenSystem::Jump(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 to,
                              float jumpPower, int numJumps, float duration) {
  using Traits = detail::TweenTraits<Vec3>;
  return Create(
      TweenKind::Jump, [g = std::move(getter)] { return Traits::Pack(g()); },
      [s = std::move(setter)](const Vec4& v) { s(Traits::Unpack(v)); }, Traits::Pack(to),
      detail::JumpExtra(jumpPower, numJumps), duration);
}

TweenHandle TweenSystem::Punch(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 punch,
                               int vibrato, float elasticity, float duration) {
  using Traits = detail::TweenTraits<Vec3>;
  return Create(
      TweenKind::Punch, [g = std::move(getter)] { return Traits::Pack(g()); },
      [s = std::move(setter)](const Vec4& v) { s(Traits::Unpack(v)); }, Traits::Pack(punch),
      detail::PunchExtra(vibrato, elasticity), duration);
}

TweenHandle TweenSystem::ToField(float* field, float to, float duration, TweenTarget owner) {
  if (field == nullptr) return {};
  detail::TweenSink sink;
  sink.kind = TweenSinkKind::FloatField;
  sink.place = field;
  sink.guard = owner;
  return ToSink(TweenKind::Float, sink, detail::TweenTraits<float>::Pack(to), Vec4(0.0f), duration);
}

TweenHandle TweenSystem::ToField(Vec2* field, Vec2 to, float duration, TweenTarget owner) {
  if (field == nullptr) return {};
  detail::TweenSink sink;
  sink.kind = TweenSinkKind::Vec2Field;
  sink.place = field;
  sink.guard = owner;
  return ToSink(TweenKind::Vec2, sink, detail::TweenTraits<Vec2>::Pack(to), Vec4(0.0f), duration);
}

TweenHandle TweenSystem::ToSink(TweenKind kind, const detail::TweenSink& sink, Vec4 to, Vec4 extra, float duration) {
  return Create(kind, nullptr, nullptr, to, extra, duration, &sink);
}

TweenSlot* TweenSystem::Find(uint32_t index, uint32_t generation) {
  Impl& m = *impl_;
  if (index >= m.slots.size()) return nullptr;
  TweenSlot& s = m.slots[index];
  return (s.state == State::Active && s.generation == generation) ? &s : nullptr;
}

TweenSlot* TweenSystem::Lookup(const TweenHandle& h) {
  TweenSystem* sys = h.Resolve();
  return sys != nullptr ? sys->Find(h.index_, h.generation_) : nullptr;
}

void TweenSystem::KillSlot(uint32_t index, bool complete) {
  Impl& m = *impl_;
  TweenSlot& s = m.slots[index];
  if (s.state != State::Active) return;
  ++m.depth;
  std::function<void()> onComplete;
  if (complete && TargetsAlive(s)) {
    if ((m.HotOf(s).flags & kStarted) == 0) {
      const Vec4 v = m.Read(index);
      StoreFrom(m.HotOf(s), s, v);  // the getter may have added tweens: look the record up again
    }
    if (s.state == State::Active) {
      TweenHot& h = m.HotOf(s);
      // A forever tween ends its current loop.
      if (h.loops >= 0) h.completedLoops = static_cast<uint32_t>(h.loops - 1);
      m.Write(index, CurrentValue(h, s, true));
      onComplete = std::move(s.onComplete);
    }
  }
  if (s.state == State::Active) {
    s.state = State::Dead;
    ++s.generation;
    m.HotOf(s).active = false;
    ++m.deadRecords;
    --m.active;
    m.dead.push_back(index);
  }
  if (onComplete) onComplete();
  --m.depth;
  m.SweepDead();
}

// One tween's update: start, clock, write, callbacks. User code may add tweens (the hot array may
// move) or kill this one in between, so the record is looked up and checked again after every call out.
void TweenSystem::Step(size_t dense, float deltaTime, float unscaledDeltaTime) {
  Impl& m = *impl_;
  TweenHot* h = &m.hot[dense];
  const uint32_t index = h->slot;
  if ((h->flags & kTargeted) != 0 && !TargetsAlive(m.slots[index])) {
    KillSlot(index, false);
    return;
  }
  float dt = (h->flags & kUnscaled) != 0 ? unscaledDeltaTime : deltaTime;
  if (!(dt > 0.0f)) return;  // paused time (or a bad step) moves nothing
  if ((h->flags & kDelayed) != 0) {
    TweenSlot& s = m.slots[index];
    s.delay -= dt;
    if (s.delay > 0.0f) return;
    dt = -s.delay;
    s.delay = 0.0f;
    h->flags &= static_cast<uint8_t>(~kDelayed);
  }
  if ((h->flags & kStarted) == 0) {
    TweenSlot& s = m.slots[index];
    const Vec4 v = m.Read(index);
    h = &m.hot[dense];
    StoreFrom(*h, s, v);
    if (!h->active) return;
  }
  const bool finished = AdvanceClock(*h, dt);
  m.Write(index, CurrentValue(*h, m.slots[index], finished));
  h = &m.hot[dense];
  if (!h->active) return;
  if ((h->flags & kOnUpdate) != 0) {
    TweenSlot& s = m.slots[index];
    if (s.onUpdate) {
      s.onUpdate();
      if (!m.hot[dense].active) return;
    }
  }
  if (finished) {
    TweenSlot& s = m.slots[index];
    std::function<void()> onComplete = std::move(s.onComplete);
    s.onComplete = nullptr;
    KillSlot(index, false);
    if (onComplete) onComplete();
  }
}

void TweenSystem::Advance(float deltaTime, float unscaledDeltaTime) {
  Impl& m = *impl_;
  if (m.inPass) return;  // a callback advancing the system would re-enter it
  m.inPass = true;
  ++m.depth;
  // Tweens made during the pass are appended and skip it; index, not iterator, as it grows.
  const size_t n = m.hot.size();
  constexpr uint8_t kPlainDirect = kStarted | kDirect | kPlainFloat;
  for (size_t i = 0; i < n; ++i) {
    TweenHot& h = m.hot[i];
    if (!h.active) continue;
    const uint8_t plain = static_cast<uint8_t>(h.flags & ~(kUnscaled | kYoyo));
    if (h.kind == TweenKind::Float && (plain & ~kTargeted) == kPlainDirect) {
      // Consecutive started direct float tweens inside their loop, in one tight loop: the most common
      // record. Same arithmetic and checks as Step; the others (and dead holders) fall through below.
      size_t j = i;
      TweenTarget aliveTarget;  // none: never equal to a scene target
      TweenTarget aliveGuard;
      TweenHot* const records = m.hot.data();  // no user code runs in this loop: the array stays put
      for (; j < n; ++j) {
#if defined(__SSE2__)
        while (j + 8 <= n && StepEightPlain(records + j, deltaTime, unscaledDeltaTime)) j += 8;
        while (j + 4 <= n && StepFourPlain(records + j, deltaTime, unscaledDeltaTime)) j += 4;
        if (j == n) break;
#endif
        TweenHot& d = records[j];
        const float dt = (d.flags & kUnscaled) != 0 ? unscaledDeltaTime : deltaTime;
        const float position = d.position + dt;
        if (!(d.active & (d.kind == TweenKind::Float) &
              ((d.flags & ~(kUnscaled | kYoyo | kTargeted)) == kPlainDirect) & (dt > 0.0f) & (d.duration > 0.0f) &
              (position < d.duration)))
          break;
        if ((d.flags & kTargeted) != 0) {
          // No user code runs in this loop, so a holder found alive stays alive until it ends.
          const TweenSlot& s = m.slots[d.slot];
          if (!(s.target == aliveTarget && s.guard == aliveGuard)) {
            if (!TargetsAlive(s)) break;
            aliveTarget = s.target;
            aliveGuard = s.guard;
          }
        }
        d.position = position;
        const bool backwards = ((d.flags & kYoyo) != 0) & ((d.completedLoops & 1u) != 0);
        const float t = position / d.duration;
        const float u = backwards ? 1.0f - t : t;
        float e;
        if (d.ease == static_cast<uint8_t>(Ease::OutQuad)) {
          // EaseCurve's default curve, as selects.
          const double x = static_cast<double>(u);
          const float q = static_cast<float>(1.0 - (1.0 - x) * (1.0 - x));
          e = u > 0.0f ? (u >= 1.0f ? 1.0f : q) : 0.0f;
        } else {
          e = detail::EaseCurve(static_cast<Ease>(d.ease), u);
        }
        *static_cast<float*>(d.place) = d.from + (d.to - d.from) * e;
      }
      if (j > i) {
        i = j - 1;
        continue;
      }
    }
    // The common case inline: a started float tween with no target check, delay or update callback,
    // inside its loop, written through its setter or into a plain float. Same arithmetic as Step.
    if (h.kind == TweenKind::Float && (plain == kStarted || plain == kPlainDirect)) {
      const float dt = (h.flags & kUnscaled) != 0 ? unscaledDeltaTime : deltaTime;
      const float position = h.position + dt;
      if (dt > 0.0f && h.duration > 0.0f && position < h.duration) {
        h.position = position;
        const bool backwards = (h.flags & kYoyo) != 0 && (h.completedLoops % 2) == 1;
        const float t = position / h.duration;
        const float e = detail::EaseCurve(static_cast<Ease>(h.ease), backwards ? 1.0f - t : t);
        const float value = h.from + (h.to - h.from) * e;
        if (plain == kStarted) m.setters[h.slot](Vec4(value, 0.0f, 0.0f, 0.0f));
        else *static_cast<float*>(h.place) = value;
        continue;
      }
    }
    Step(i, deltaTime, unscaledDeltaTime);
  }
  m.inPass = false;
  --m.depth;
  m.SweepDead();
  m.Compact();
}

int TweenSystem::KillTweensOf(const TweenTarget& target, bool complete) {
  if (target.IsNone()) return 0;
  Impl& m = *impl_;
  // Collect first: completion callbacks may start new tweens of the same target, which stay.
  std::vector<std::pair<uint32_t, uint32_t>> matches;
  for (const TweenHot& h : m.hot) {
    if (!h.active) continue;
    const TweenSlot& s = m.slots[h.slot];
    if (s.target == target) matches.emplace_back(h.slot, s.generation);
  }
  int killed = 0;
  for (const auto& [index, generation] : matches) {
    if (Find(index, generation) == nullptr) continue;
    KillSlot(index, complete);
    ++killed;
  }
  return killed;
}

bool TweenSystem::IsTweening(const TweenTarget& target) const {
  if (target.IsNone() || !target.Alive()) return false;
  const Impl& m = *impl_;
  for (const TweenHot& h : m.hot) {
    if (h.active && m.slots[h.slot].target == target) return true;
  }
  return false;
}

int TweenSystem::KillAll(bool complete) {
  Impl& m = *impl_;
  std::vector<std::pair<uint32_t, uint32_t>> all;
  for (const TweenHot& h : m.hot)
    if (h.active) all.emplace_back(h.slot, m.slots[h.slot].generation);
  int killed = 0;
  for (const auto& [index, generation] : all) {
    if (Find(index, generation) == nullptr) continue;
    KillSlot(index, complete);
    ++killed;
  }
  return killed;
}

size_t TweenSystem::activeCount() const { return impl_->active; }

void TweenSystem::Update() { Advance(world().time().deltaTime, world().time().unscaledDeltaTime); }

TweenSystem& Tweens() { return World::Current().system<TweenSystem>(); }

// ---- handles ----

TweenSystem* TweenHandle::Resolve() const { return alive_.expired() ? nullptr : system_; }

bool TweenHandle::IsActive() const { return TweenSystem::Lookup(*this) != nullptr; }

namespace {
void SetFlag(TweenHot& h, uint8_t flag, bool on) {
  h.flags = on ? static_cast<uint8_t>(h.flags | flag) : static_cast<uint8_t>(h.flags & ~flag);
}
}  // namespace

TweenHandle& TweenHandle::SetEase(Ease e) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) system_->impl_->HotOf(*s).ease = static_cast<uint8_t>(e);
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  TweenSlot* s = TweenSystem::Lookup(*this);
  if (s == nullptr) return *this;
  TweenHot& h = system_->impl_->HotOf(*s);
  if ((h.flags & kStarted) != 0) return *this;
  s->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
  SetFlag(h, kDelayed, s->delay > 0.0f);
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) {
    TweenHot& h = system_->impl_->HotOf(*s);
    h.loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    SetFlag(h, kYoyo, type == LoopType::Yoyo);
  }
  return *this;
}

TweenHandle& TweenHandle::SetUpdate(bool unscaledTime) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) SetFlag(system_->impl_->HotOf(*s), kUnscaled, unscaledTime);
  return *this;
}

TweenHandle& TweenHandle::SetTarget(TweenTarget target) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) {
    s->target = target;
    // None and opaque targets never die: no check in the pass. A direct tween's guard stays checked.
    SetFlag(system_->impl_->HotOf(*s), kTargeted, IsSceneTarget(target) || IsSceneTarget(s->guard));
  }
  return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> fn) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) {
    SetFlag(system_->impl_->HotOf(*s), kOnUpdate, static_cast<bool>(fn));
    s->onUpdate = std::move(fn);
  }
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) s->onComplete = std::move(fn);
  return *this;
}

void TweenHandle::Kill(bool complete) {
  if (TweenSystem::Lookup(*this) != nullptr) system_->KillSlot(index_, complete);
}

}  // namespace engine
