/*
 * Defines the shared instance handle that ColliderManager fills in during Awake.
 */
#include "game/track/collider_manager.h"

namespace game {

engine::Handle<ColliderManager> ColliderManager::instance;

}  // namespace game
