#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/tween.h"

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

namespace detail {
struct TweenSlot {
  enum class State : uint8_t { Free, Active, Dead };

  // What every update touches comes first, so one pass walks few cache lines per tween.
  uint32_t generation = 1;
  State state = State::Free;
  bool started = false;
  bool fresh = false;  // made during the current pass: waits for the next one
  bool unscaled = false;
  TweenKind kind = TweenKind::Float;
  Ease ease = kDefaultEase;
  LoopType loopType = LoopType::Restart;
  int loops = 1;  // -1 = forever
  float duration = 0.0f;
  float delay = 0.0f;
  float position = 0.0f;  // seconds into the current loop
  uint64_t completedLoops = 0;
  TweenTarget target;
  Vec4 from{0.0f};
  Vec4 to{0.0f};
  Vec4 extra{0.0f};  // jump: power, hops; punch: vibrato, elasticity
  std::function<void(const Vec4&)> set;
  std::function<void()> onUpdate;
  std::function<Vec4()> get;
  std::function<void()> onComplete;
  uint32_t nextFree = 0;
};
}  // namespace detail

namespace {

using detail::TweenKind;
using detail::TweenSlot;
using State = TweenSlot::State;

constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();

// Systems by id, so a handle outliving its world reads as inactive instead of dangling.
struct LiveSystem {
  uint32_t id;
  TweenSystem* system;
};
std::vector<LiveSystem>& LiveSystems() {
  static std::vector<LiveSystem> live;
  return live;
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
Vec4 Evaluate(const TweenSlot& s, float e) {
  switch (s.kind) {
    case TweenKind::Float:
    case TweenKind::Vec2:
    case TweenKind::Vec3:
    case TweenKind::Color:
      return Mix(s.from, s.to, e);
    case TweenKind::Int:
      return {RoundHalfToEven(LerpUnclamped(s.from.x, s.to.x, e)), 0.0f, 0.0f, 0.0f};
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

// Moves the clock of a started tween by dt; true when its last loop has ended.
bool AdvanceClock(TweenSlot& s, float dt) {
  const bool counted = s.loops >= 0;
  const uint64_t loops = counted ? static_cast<uint64_t>(s.loops) : 0;
  uint64_t whole = 0;
  if (s.duration <= 0.0f) {
    whole = 1;
    s.position = 0.0f;
  } else {
    s.position += dt;
    if (s.position < s.duration) return false;
    // Whole loops that fit into this step are skipped over.
    const double passed = std::floor(static_cast<double>(s.position) / static_cast<double>(s.duration));
    whole = static_cast<uint64_t>(std::min(passed, 1e15));
    s.position = std::fmod(s.position, s.duration);
  }
  if (counted && s.completedLoops + whole >= loops) {
    s.completedLoops = loops - 1;
    s.position = s.duration;
    return true;
  }
  s.completedLoops += whole;
  return false;
}

// Eased value of the current loop; Yoyo runs odd loops backwards along the same curve.
Vec4 CurrentValue(const TweenSlot& s, bool finished) {
  const bool backwards = s.loopType == LoopType::Yoyo && (s.completedLoops % 2) == 1;
  if (finished) return Evaluate(s, backwards ? 0.0f : 1.0f);
  const float t = s.duration > 0.0f ? s.position / s.duration : 1.0f;
  return Evaluate(s, EaseValue(s.ease, backwards ? 1.0f - t : t));
}

}  // namespace

// Slots in fixed chunks: they stay in place while callbacks add tweens.
class SlotStore {
 public:
  static constexpr size_t kChunk = 512;
  TweenSlot& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const TweenSlot& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  size_t size() const { return count_; }
  void emplace_back() {
    if (count_ % kChunk == 0) chunks_.push_back(std::make_unique<TweenSlot[]>(kChunk));
    ++count_;
  }

 private:
  std::vector<std::unique_ptr<TweenSlot[]>> chunks_;
  size_t count_ = 0;
};

struct TweenSystem::Impl {
  uint32_t id = 0;
  SlotStore slots;
  uint32_t freeHead = kNoSlot;
  size_t active = 0;
  int depth = 0;  // > 0 while tween code or user callbacks run: dead slots are swept later
  bool inPass = false;
  std::vector<uint32_t> fresh;
  std::vector<uint32_t> dead;
  // Active tweens in the order they were made: a pass runs them so, whatever slots they reuse (a fade
  // to opaque made before a fade out must write first, or the fade out starts from the old alpha).
  // Entries of finished tweens are dropped lazily; the generation tells a reused slot apart.
  std::vector<std::pair<uint32_t, uint32_t>> order;

  bool Current(const std::pair<uint32_t, uint32_t>& e) const {
    const TweenSlot& s = slots[e.first];
    return s.state == State::Active && s.generation == e.second;
  }
  void CompactOrder() {
    if (depth != 0 || inPass) return;
    std::erase_if(order, [this](const std::pair<uint32_t, uint32_t>& e) { return !Current(e); });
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
        s.set = nullptr;
        s.onUpdate = nullptr;
        s.onComplete = nullptr;
        s.state = State::Free;
        s.nextFree = freeHead;
        freeHead = d;
      }
      batch.clear();
    }
    --depth;
  }
};

TweenSystem::TweenSystem() : impl_(std::make_unique<Impl>()) {
  static uint32_t nextId = 0;
  impl_->id = ++nextId;
  LiveSystems().push_back({impl_->id, this});
}

TweenSystem::~TweenSystem() {
  auto& live = LiveSystems();
  std::erase_if(live, [this](const LiveSystem& l) { return l.id == impl_->id; });
}

TweenHandle TweenSystem::Create(detail::TweenKind kind, std::function<Vec4()> get,
                                std::function<void(const Vec4&)> set, Vec4 to, Vec4 extra, float duration) {
  Impl& m = *impl_;
  uint32_t index;
  if (m.freeHead != kNoSlot) {
    index = m.freeHead;
    m.freeHead = m.slots[index].nextFree;
  } else {
    index = static_cast<uint32_t>(m.slots.size());
    m.slots.emplace_back();
  }
  TweenSlot& s = m.slots[index];
  const uint32_t generation = s.generation;
  s = TweenSlot{};
  s.generation = generation;
  s.state = State::Active;
  s.kind = kind;
  s.get = std::move(get);
  s.set = std::move(set);
  s.to = to;
  s.extra = extra;
  s.duration = std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
  if (m.inPass) {
    s.fresh = true;
    m.fresh.push_back(index);
  }
  if (m.order.size() > 2 * m.active + 64) m.CompactOrder();  // tweens made and killed between passes
  m.order.emplace_back(index, generation);
  ++m.active;
  return TweenHandle(m.id, index, generation);
}

TweenHandle TweenSystem::Jump(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 to,
                              float jumpPower, int numJumps, float duration) {
  using Traits = detail::TweenTraits<Vec3>;
  return Create(
      TweenKind::Jump, [g = std::move(getter)] { return Traits::Pack(g()); },
      [s = std::move(setter)](const Vec4& v) { s(Traits::Unpack(v)); }, Traits::Pack(to),
      Vec4(jumpPower, static_cast<float>(numJumps < 1 ? 1 : numJumps), 0.0f, 0.0f), duration);
}

TweenHandle TweenSystem::Punch(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 punch,
                               int vibrato, float elasticity, float duration) {
  using Traits = detail::TweenTraits<Vec3>;
  return Create(
      TweenKind::Punch, [g = std::move(getter)] { return Traits::Pack(g()); },
      [s = std::move(setter)](const Vec4& v) { s(Traits::Unpack(v)); }, Traits::Pack(punch),
      Vec4(static_cast<float>(vibrato < 1 ? 1 : vibrato), Clamp01(elasticity), 0.0f, 0.0f), duration);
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
  if (complete && s.target.Alive()) {
    if (!s.started) {
      s.from = s.get();
      s.started = true;
    }
    if (s.state == State::Active) {
      // A forever tween ends its current loop.
      if (s.loops >= 0) s.completedLoops = static_cast<uint64_t>(s.loops - 1);
      s.set(CurrentValue(s, true));
      onComplete = std::move(s.onComplete);
    }
  }
  if (s.state == State::Active) {
    s.state = State::Dead;
    ++s.generation;
    --m.active;
    m.dead.push_back(index);
  }
  if (onComplete) onComplete();
  --m.depth;
  m.SweepDead();
}

// One tween's update: start, clock, write, callbacks. User code may add or kill tweens in between,
// so the slot's state is checked again after every call out.
void TweenSystem::Step(TweenSlot& s, uint32_t index, float deltaTime, float unscaledDeltaTime) {
  if (s.state != State::Active || s.fresh) return;
  if (!s.target.Alive()) {
    KillSlot(index, false);
    return;
  }
  float dt = s.unscaled ? unscaledDeltaTime : deltaTime;
  if (!(dt > 0.0f)) return;  // paused time (or a bad step) moves nothing
  if (s.delay > 0.0f) {
    s.delay -= dt;
    if (s.delay > 0.0f) return;
    dt = -s.delay;
    s.delay = 0.0f;
  }
  if (!s.started) {
    s.from = s.get();
    s.started = true;
    if (s.state != State::Active) return;
  }
  const bool finished = AdvanceClock(s, dt);
  s.set(CurrentValue(s, finished));
  if (s.state != State::Active) return;
  if (s.onUpdate) {
    s.onUpdate();
    if (s.state != State::Active) return;
  }
  if (finished) {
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
  // Tweens made during the pass are appended and skip it as fresh; index, not iterator, as it grows.
  const size_t n = m.order.size();
  for (size_t i = 0; i < n; ++i) {
    const auto e = m.order[i];
    if (m.Current(e)) Step(m.slots[e.first], e.first, deltaTime, unscaledDeltaTime);
  }
  for (uint32_t f : m.fresh) m.slots[f].fresh = false;
  m.fresh.clear();
  m.inPass = false;
  --m.depth;
  m.SweepDead();
  m.CompactOrder();
}

int TweenSystem::KillTweensOf(const TweenTarget& target, bool complete) {
  if (target.IsNone()) return 0;
  Impl& m = *impl_;
  // Collect first: completion callbacks may start new tweens of the same target, which stay.
  std::vector<std::pair<uint32_t, uint32_t>> matches;
  for (const auto& e : m.order)
    if (m.Current(e) && m.slots[e.first].target == target) matches.push_back(e);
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
  const SlotStore& slots = impl_->slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].state == State::Active && slots[i].target == target) return true;
  }
  return false;
}

int TweenSystem::KillAll(bool complete) {
  Impl& m = *impl_;
  std::vector<std::pair<uint32_t, uint32_t>> all;
  for (const auto& e : m.order)
    if (m.Current(e)) all.push_back(e);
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

TweenSystem* TweenHandle::Resolve() const {
  if (system_ == 0) return nullptr;
  for (const LiveSystem& l : LiveSystems()) {
    if (l.id == system_) return l.system;
  }
  return nullptr;
}

bool TweenHandle::IsActive() const { return TweenSystem::Lookup(*this) != nullptr; }

TweenHandle& TweenHandle::SetEase(Ease e) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) s->ease = e;
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  TweenSlot* s = TweenSystem::Lookup(*this);
  if (s != nullptr && !s->started) s->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) {
    s->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    s->loopType = type;
  }
  return *this;
}

TweenHandle& TweenHandle::SetUpdate(bool unscaledTime) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) s->unscaled = unscaledTime;
  return *this;
}

TweenHandle& TweenHandle::SetTarget(TweenTarget target) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) s->target = target;
  return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> fn) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) s->onUpdate = std::move(fn);
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (TweenSlot* s = TweenSystem::Lookup(*this)) s->onComplete = std::move(fn);
  return *this;
}

void TweenHandle::Kill(bool complete) {
  if (TweenSystem::Lookup(*this) != nullptr) Resolve()->KillSlot(index_, complete);
}

}  // namespace engine
