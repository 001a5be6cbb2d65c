#pragma once
// The game's desk-test shortcuts and the key each one listens to.
#include "engine/input.h"

namespace game::desk_keys {

inline constexpr engine::KeyCode kNextLevel = engine::KeyCode::N;   // SceneManagement: load the next level
inline constexpr engine::KeyCode kSave = engine::KeyCode::S;        // SaveManager: save now
inline constexpr engine::KeyCode kStart = engine::KeyCode::Space;   // TextManager: start the run
inline constexpr engine::KeyCode kPetLottery = engine::KeyCode::A;  // the pet corner's lottery
inline constexpr engine::KeyCode kWheelReset = engine::KeyCode::G;  // the wheel back to its start
inline constexpr engine::KeyCode kPause = engine::KeyCode::Escape;  // the window: pause and resume

}  // namespace game::desk_keys
