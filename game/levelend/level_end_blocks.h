#pragma once
// The crowd level's multiplier blocks: the object that tips the tower over onto them, the blocks
// that record where figures land, and the best multiplier kept across runs.
#include <cstdint>
#include <vector>

#include "engine/asset.h"
#include "engine/reflect.h"

namespace engine {
class TextMesh;
}

namespace game {

inline constexpr const char* kBlockHighScoreKey = "BlockHighScore";

class LevelEndBlockManager : public engine::Component {
  ENGINE_COMPONENT(LevelEndBlockManager)
 public:
  static void Describe(engine::TypeBuilder<LevelEndBlockManager>& t);
  static engine::Handle<LevelEndBlockManager> instance;

  void Awake() override;
  void Start() override;
  void UpdateHighScoreText();
  // The highest recorded multiplier, 0 when none was recorded.
  int32_t HighestX() const;

  engine::AssetRef splashSprite;  // the mark a landing figure leaves, e.g. "prefabs/Splash"
  std::vector<int32_t> xList;
  engine::Handle<engine::GameObject> endTarget;
  int32_t blockHighScore = 0;
  int32_t currentScore = 0;
  int32_t paidMoney = 0;  // what the fall paid, which the multiplier bar multiplies
};

class LevelEndBlockBehaviour : public engine::Component {
  ENGINE_COMPONENT(LevelEndBlockBehaviour)
 public:
  static void Describe(engine::TypeBuilder<LevelEndBlockBehaviour>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  int32_t MyX = 1;
  engine::Handle<engine::TextMesh> myText;
};

}  // namespace game
