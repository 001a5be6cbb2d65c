#include "game/register.h"

namespace game {

void RegisterGameComponents(engine::Registry& registry) {
  RegisterCoreGameComponents(registry);
  RegisterEconomyComponents(registry);
  RegisterRunnerComponents(registry);
}

}  // namespace game
