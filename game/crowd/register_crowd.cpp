#include "engine/reflect.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/crowd_elements.h"
#include "game/register.h"

namespace game {

void RegisterCrowdComponents(engine::Registry& r) {
  r.Register<CrowdManager>();
  r.Register<CrowdMovementManager>();
  r.Register<CrowdStackBehaviour>();
  r.Register<DoorBehaviour>();
  r.Register<CrowdColorAreaBehaviour>();
  r.Register<CrowdColorAreaManager>();
  r.Register<CrowdRewardBehaviour>();
}

}  // namespace game
