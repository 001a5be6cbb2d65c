#pragma once
// Generational handles to scene objects and components. A handle to something destroyed reads
// empty forever, also after a scene load or when its world is gone: slots live in the engine
// context's table (engine/context.h), which spans worlds, and a slot's generation grows on every
// reuse. Main thread only.
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace engine {

class GameObject;
class Component;
using AnyComponent = Component;

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 = null
  bool IsNull() const { return generation == 0; }
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

namespace detail {
enum class SlotKind : uint8_t { Free, Object, Component };
struct Slot {
  void* ptr = nullptr;
  uint32_t generation = 1;
  SlotKind kind = SlotKind::Free;
};
// The live slots; index 0 is never used. The one table is the engine context's.
struct SlotTable {
  // Every handle read goes through here: the context's table, found once.
  static SlotTable& Instance() { return instance_ ? *instance_ : Find(); }
  ObjectId Acquire(void* ptr, SlotKind kind);
  void Release(ObjectId id);
  void* Resolve(ObjectId id, SlotKind kind) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return (s.generation == id.generation && s.kind == kind) ? s.ptr : nullptr;
  }
  SlotKind KindOf(ObjectId id) const {
    if (id.index >= slots_.size()) return SlotKind::Free;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.kind : SlotKind::Free;
  }

 private:
  static SlotTable& Find();
  inline static SlotTable* instance_ = nullptr;
  std::vector<Slot> slots_ = std::vector<Slot>(1);  // index 0 stays null
  std::vector<uint32_t> free_;
};
}  // namespace detail

GameObject* ResolveObject(ObjectId id);
Component* ResolveComponent(ObjectId id);

template <class T>
class Handle {
 public:
  Handle() = default;
  explicit Handle(ObjectId id) : id_(id) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : id_(other.id()) {}  // NOLINT: derived to base is implicit

  // Empty for nullptr. Handle(ObjectId) trusts the caller about the type; From does not need to.
  static Handle From(T* p) { return p ? Handle(p->id()) : Handle(); }

  // nullptr once the thing is destroyed.
  T* Get() const {
    if constexpr (std::is_same_v<T, GameObject>) {
      return static_cast<GameObject*>(
          detail::SlotTable::Instance().Resolve(id_, detail::SlotKind::Object));
    } else {
      void* p = detail::SlotTable::Instance().Resolve(id_, detail::SlotKind::Component);
      return p ? static_cast<T*>(static_cast<Component*>(p)) : nullptr;
    }
  }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  ObjectId id() const { return id_; }
  void Reset() { id_ = {}; }
  friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

 private:
  ObjectId id_{};
};

// Fills an empty slot with self; a slot whose target was destroyed counts as empty.
template <class T>
bool RegisterInstance(Handle<T>& slot, T* self) {
  if (slot.Get() != nullptr) return false;
  slot = Handle<T>::From(self);
  return true;
}

}  // namespace engine

template <class T>
struct std::hash<engine::Handle<T>> {
  size_t operator()(const engine::Handle<T>& h) const noexcept {
    return (static_cast<size_t>(h.id().generation) << 32) ^ h.id().index;
  }
};
