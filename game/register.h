#pragma once
// Registers every game component with the reflection registry, subsystem by subsystem.
namespace engine {
class Registry;
}

namespace game {
void RegisterGameComponents(engine::Registry& registry);
// The engine's components and the game's: everything a game scene may hold.
void RegisterEngineAndGameComponents(engine::Registry& registry);

void RegisterCoreGameComponents(engine::Registry& registry);
void RegisterCrowdComponents(engine::Registry& registry);
void RegisterEconomyComponents(engine::Registry& registry);
void RegisterIdleComponents(engine::Registry& registry);
void RegisterLevelEndComponents(engine::Registry& registry);
void RegisterRunnerComponents(engine::Registry& registry);
void RegisterTrackComponents(engine::Registry& registry);
}  // namespace game
