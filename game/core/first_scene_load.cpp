/*
 * Calls SceneManagement::load as soon as its component starts.
 */
#include "game/core/first_scene_load.h"

#include "game/core/scene_management.h"

namespace game {

void FirstSceneLoad::Start() { SceneManagement::load(); }

}  // namespace game
