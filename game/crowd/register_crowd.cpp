/*
 * Enters the crowd component types, player side and enemy side alike, in the registry the caller
 * passes in, one call per type, so a type added to this group needs its own line here.
 */
#include "engine/reflect.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/count_masters.h"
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
  r.Register<CountMastersMechanic>();
  r.Register<CountMastersEnemyBehaviour>();
  r.Register<EnemyGroupBehaviour>();
  r.Register<EnemyCrowdManager>();
  r.Register<LotsOfEnemyPrefabBehaviour>();
}

}  // namespace game
