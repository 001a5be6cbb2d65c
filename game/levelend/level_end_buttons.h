#pragma once
// The level-end upgrade screen, reached by class and operation name so the fight works with
// whatever screen the level data holds (or none).
#include <string_view>

namespace engine {
class Component;
class GameObject;
class World;
}  // namespace engine

namespace game::level_end_buttons {

// The first LevelEndIncrementalButtonManager of the world, inactive objects included; null if none.
engine::Component* Manager(engine::World& world);
// Runs one of its operations; false when there is no manager or no such operation.
bool Call(engine::World& world, std::string_view operation);
// One of its scene-object fields (MyNextButton, TryAgainButton); null when unset or missing.
engine::GameObject* ObjectField(engine::World& world, std::string_view field);

}  // namespace game::level_end_buttons
