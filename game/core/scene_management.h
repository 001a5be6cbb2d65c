#pragma once
// The level number, level template selection and level loading.
#include <cstdint>
#include <optional>

#include "engine/reflect.h"

namespace game {

struct LevelOptions;

// The template number that stored level n plays, or nothing when the order has no entry for it.
std::optional<int32_t> TemplateForLevel(int32_t n, const LevelOptions& options);

class SceneManagement : public engine::Component {
  ENGINE_COMPONENT(SceneManagement)
 public:
  static void Describe(engine::TypeBuilder<SceneManagement>& t);

  static int32_t loadLastIndex();
  static void save();
  static void load();

  void LoadNextScene();
  void RestartScene();

  void Awake() override;
  void Update() override;

  engine::Handle<engine::GameObject> level;
  int32_t templateNumber = 0;  // the template instantiated into `level` (0: none)
};

}  // namespace game
