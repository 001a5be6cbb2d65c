#include "game/register.h"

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

}  // namespace game
