#pragma once
// The engine state that outlives any one world, in one place. Everything that lives for a world
// (objects, systems, input, screen, prefs, time, randomness) belongs to that World instead.
//   handles: the slot table behind every Handle. It spans worlds so that a handle kept from an
//            ended world (a class-wide `instance`, say) reads empty instead of naming a newer
//            world's object in a reused slot.
//   worlds:  the live worlds, oldest first; the newest is World::Current().
//   slots:   state of one kind each that must span worlds too, made on first use: the asset
//            resolvers' tables of run-time keys ("runtime:<n>"), one per asset type.
// One per process, made on first use; main thread only.
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/handle.h"

namespace engine {

class World;

class EngineContext {
 public:
  static EngineContext& Get();

  detail::SlotTable& handles() { return handles_; }
  const std::vector<World*>& worlds() const { return worlds_; }
  template <class S>
  S& Slot() {
    std::shared_ptr<void>& slot = slots_[std::type_index(typeid(S))];
    if (!slot) slot = std::make_shared<S>();
    return *static_cast<S*>(slot.get());
  }

 private:
  friend class World;  // a world enters on construction and leaves on destruction
  EngineContext() = default;

  detail::SlotTable handles_;
  std::vector<World*> worlds_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace engine
