/*
 * Registers the component types of the city part with the engine's registry, one call per type and
 * with no other state involved; a component type added to these headers needs its own line here to
 * be registered along with the rest.
 */
#include "engine/reflect.h"
#include "game/idle/bus.h"
#include "game/idle/idle_movement.h"
#include "game/idle/passers_by.h"
#include "game/idle/pets.h"
#include "game/idle/premium_areas.h"
#include "game/idle/spend_areas.h"
#include "game/register.h"

namespace game {

void RegisterIdleComponents(engine::Registry& r) {
  r.Register<IdleMovement>();
  r.Register<SpendAreaBehaviour>();
  r.Register<EnviromentSpendArea>();
  r.Register<AreaUpgradeChecker>();
  r.Register<BuildingRendererCont>();
  r.Register<CityManager>();
  r.Register<PetSlotBehaviour>();
  r.Register<RandomPetRewardSystem>();
  r.Register<CheckPets>();
  r.Register<DogBehaviour>();
  r.Register<CityScreenOpener>();
  r.Register<PremiumAreaBehaviour>();
  r.Register<ButtonRelay>();
  r.Register<NpcBehaviour>();
  r.Register<RandomNameGenarator>();
  r.Register<BusBehaviour>();
  r.Register<BusTextBehaviour>();
  r.Register<TriggerRelay>();
}

}  // namespace game
