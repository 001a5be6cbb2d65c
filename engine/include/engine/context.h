#pragma once
// The engine state that outlives any one world, in one place. Everything that lives for a world
// (objects, systems, input, screen, prefs, time, randomness) belongs to that World instead.
//   handles: the slot table behind every Handle. It spans worlds so that a handle kept from an
//            ended world (a class-wide `instance`, say) reads empty instead of naming a newer
//            world's object in a reused slot.
//   worlds:  the live worlds, oldest first; the newest is World::Current().
// One per process, made on first use; main thread only.
#include <vector>

#include "engine/handle.h"

namespace engine {

class World;

class EngineContext {
 public:
  static EngineContext& Get();

  detail::SlotTable& handles() { return handles_; }
  const std::vector<World*>& worlds() const { return worlds_; }

 private:
  friend class World;  // a world enters on construction and leaves on destruction
  EngineContext() = default;

  detail::SlotTable handles_;
  std::vector<World*> worlds_;
};

}  // namespace engine
