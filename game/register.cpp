/*
 * Fans one call out to the subsystems' own register functions, on one registry.
 * RegisterEngineAndGameComponents ends by calling RegisterGameComponents, so calling both would
 * register the game's types twice.
 */
#include "game/register.h"

#include "engine/facilities.h"
#include "engine/physics.h"
#include "engine/reflect.h"

namespace game {

void RegisterGameComponents(engine::Registry& registry) {
  RegisterCoreGameComponents(registry);
  RegisterCrowdComponents(registry);
  RegisterEconomyComponents(registry);
  RegisterIdleComponents(registry);
  RegisterLevelEndComponents(registry);
  RegisterRunnerComponents(registry);
  RegisterTrackComponents(registry);
}

void RegisterEngineAndGameComponents(engine::Registry& registry) {
  engine::RegisterCoreComponents(registry);
  engine::RegisterPhysicsComponents(registry);
  engine::RegisterSystemsComponents(registry);
  RegisterGameComponents(registry);
}

}  // namespace game
