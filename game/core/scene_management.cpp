/*
 * Turns a stored level number into a playing level. Awake reads the number from the preferences,
 * TemplateForLevel maps it through the remote level options to a template number, and that
 * template is loaded and instantiated into the scene. Moving on stores the next number and reloads
 * the same scene, so a fresh Awake picks the new template; a restart reloads without storing.
 */
#include "game/core/scene_management.h"

#include <limits>
#include <string>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/desk_keys.h"
#include "game/core/remote_manager.h"
#include "services/attribution.h"

namespace game {

namespace {
constexpr const char* kLevelKey = "SceneSaved";
constexpr const char* kGameScene = "Game";
}  // namespace

std::optional<int32_t> TemplateForLevel(int32_t n, const LevelOptions& options) {
  const auto unique = static_cast<int64_t>(options.uniqueLevels.size());
  const auto recurring = static_cast<int64_t>(options.recurringLevels.size());
  if (n > unique) {
    if (recurring == 0) return std::nullopt;
    // Past the unique levels the recurring list repeats. With 10 unique and 3 recurring levels,
    // level 11 gives (11 - 10 - 1) % 3 = 0 and level 14 gives 0 again. The 64-bit arithmetic keeps
    // the largest level from overflowing.
    const int64_t index = (static_cast<int64_t>(n) - unique - 1) % recurring;
    return options.recurringLevels[static_cast<size_t>(index)];
  }
  if (n < 1) return std::nullopt;  // a stored level below 1 is not a level
  return options.uniqueLevels[static_cast<size_t>(n - 1)];
}

void SceneManagement::Describe(engine::TypeBuilder<SceneManagement>& t) {
  t.Field("level", &SceneManagement::level);
  t.Operation("LoadNextScene", &SceneManagement::LoadNextScene);
  t.Operation("RestartScene", &SceneManagement::RestartScene);
}

int32_t SceneManagement::loadLastIndex() { return engine::PlayerPrefs::GetInt(kLevelKey, 1); }

void SceneManagement::save() {
  // The largest level stays the largest: one past it would wrap to a negative level.
  const int32_t n = loadLastIndex();
  engine::PlayerPrefs::SetInt(kLevelKey, n < std::numeric_limits<int32_t>::max() ? n + 1 : n);
}

void SceneManagement::load() { engine::World::Current().LoadScene(kGameScene); }

void SceneManagement::LoadNextScene() {
  // The number must be stored before the reload, because the new scene's Awake reads it to choose
  // the template.
  save();
  load();
}

void SceneManagement::RestartScene() { load(); }

void SceneManagement::Awake() {
  const int32_t n = loadLastIndex();
  const LevelOptions& options = Remote().levelOptions;
  std::optional<int32_t> number = TemplateForLevel(n, options);
  if (!number) {
    // An order without a template for this level (an empty recurring list): replay the last
    // unique template rather than leaving the player on an empty track.
    engine::Warn("level " + std::to_string(n) + " has no template in the level order; replaying the last unique one");
    if (!options.uniqueLevels.empty()) number = options.uniqueLevels.back();
  }
  if (number) {
    const std::string path = "LevelData/Level" + std::to_string(*number);
    // templateNumber is set only after a successful load, so a missing asset leaves it at 0.
    if (engine::GameObject* prototype = engine::Resources::Current().Load(path)) {
      level = engine::Handle<engine::GameObject>::From(world().Instantiate(*prototype));
      templateNumber = *number;
    }
  }

  // The event is looked up by the stored level, not by the template it plays.
  const auto token = services::Attribution::Instance().settings().TokenForLevel(n);
  if (token) services::Attribution::Instance().TrackEvent(services::AdjustEvent(*token));
}

void SceneManagement::Update() {
  if (engine::Input::GetKeyDown(desk_keys::kNextLevel)) LoadNextScene();
}

}  // namespace game
