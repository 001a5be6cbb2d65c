#pragma once
// The fight's stat panel: both sides' attack and defence levels and their fighter counts.
#include <string>

#include "engine/reflect.h"

namespace engine {
class Text;
}

namespace game {

class StatManager : public engine::Component {
  ENGINE_COMPONENT(StatManager)
 public:
  static void Describe(engine::TypeBuilder<StatManager>& t);
  static engine::Handle<StatManager> instance;

  void Awake() override;
  void Start() override;
  void Update() override;
  void ResetText();

  // "Lv." and a level in its shortest decimal form (2 reads Lv.2, 2.5 reads Lv.2.5).
  static std::string LevelText(float level);

  engine::Handle<engine::Text> MyAttackLevelText;
  engine::Handle<engine::Text> MyDefenceLevelText;
  engine::Handle<engine::Text> MyStackManCountText;
  engine::Handle<engine::Text> EnemyAttackLevelText;
  engine::Handle<engine::Text> EnemyDefenceLevelText;
  engine::Handle<engine::Text> EnemyStackManCountText;
};

}  // namespace game
