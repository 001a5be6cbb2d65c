#include "game/register.h"

namespace game {

void RegisterGameComponents(engine::Registry& registry) {
  RegisterCoreGameComponents(registry);
  RegisterCrowdComponents(registry);
  RegisterEconomyComponents(registry);
  RegisterLevelEndComponents(registry);
  RegisterRunnerComponents(registry);
  RegisterTrackComponents(registry);
}

}  // namespace game
