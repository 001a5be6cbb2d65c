/*
 * Hands out ids for objects and components that pair a slot index with a generation, so a reused
 * slot is not mistaken for its former holder.
 */
#include "engine/handle.h"

#include "engine/context.h"

namespace engine {

EngineContext& EngineContext::Get() {
  static EngineContext context;
  return context;
}

namespace detail {

SlotTable& SlotTable::Find() {
  instance_ = &EngineContext::Get().handles();
  return *instance_;
}

ObjectId SlotTable::Acquire(void* ptr, SlotKind kind) {
  uint32_t index;
  // The most recently freed slot is reused first, and the table grows only when none is free.
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  s.ptr = ptr;
  s.kind = kind;
  return {index, s.generation};
}

void SlotTable::Release(ObjectId id) {
  if (id.index == 0 || id.index >= slots_.size()) return;
  Slot& s = slots_[id.index];
  if (s.generation != id.generation || s.kind == SlotKind::Free) return;
  s.ptr = nullptr;
  s.kind = SlotKind::Free;
  // Old ids stop matching: after releasing {7, 3}, slot 7 is at generation 4, so releasing {7, 3}
  // again does nothing.
  if (++s.generation == 0) s.generation = 1;  // 0 means null
  free_.push_back(id.index);
}

}  // namespace detail

GameObject* ResolveObject(ObjectId id) {
  return static_cast<GameObject*>(detail::SlotTable::Instance().Resolve(id, detail::SlotKind::Object));
}

Component* ResolveComponent(ObjectId id) {
  return static_cast<Component*>(detail::SlotTable::Instance().Resolve(id, detail::SlotKind::Component));
}

}  // namespace engine
