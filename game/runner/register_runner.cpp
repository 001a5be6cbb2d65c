/*
 * Adds the runner's components to the engine registry in a single call; a new component of this
 * group needs its own Register line here to be included.
 */
#include "engine/reflect.h"
#include "game/register.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/snake_movement.h"
#include "game/runner/stacking_manager.h"

namespace game {

void RegisterRunnerComponents(engine::Registry& r) {
  r.Register<StackingManager>();
  r.Register<PlacementBehaviour>();
  r.Register<PlayerMovement>();
  r.Register<SpeedChanger>();
  r.Register<SlowDownBehaviour>();
  r.Register<SnakeMovement>();
  r.Register<CameraFollow>();
}

}  // namespace game
