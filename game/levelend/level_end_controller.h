#pragma once
// The chain level's end blocks: the multiplier the tower reached, the "highscore" best, the pay.
#include <cstdint>
#include <vector>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"

namespace engine {
class TextMesh;
}

namespace game {

class EndBlockBehaviour : public engine::Component {
  ENGINE_COMPONENT(EndBlockBehaviour)
 public:
  static void Describe(engine::TypeBuilder<EndBlockBehaviour>& t);
  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void NormalBlock();
  void ChangeHighScore();

  int32_t myPoint = 0;
  engine::Asset<engine::Material> mat1;  // even multipliers
  engine::Asset<engine::Material> mat2;  // odd multipliers
  engine::Asset<engine::Material> mat3;  // the best block
  engine::Handle<engine::TextMesh> XText;

 private:
  void Look(const engine::Asset<engine::Material>& mat);
};

class LevelEndController : public engine::Component {
  ENGINE_COMPONENT(LevelEndController)
 public:
  static void Describe(engine::TypeBuilder<LevelEndController>& t);
  static engine::Handle<LevelEndController> instance;

  void Awake() override;
  void Start() override;

  void CheckNewHighscore();
  void GiveNormalMoney();
  void GiveLuckyWheelMoney();

  // The money a multiplier pays: multiplier x earnings level, halved (toward zero) from level 8 on.
  static int32_t EarnedMoney(int32_t multiplier, int32_t earningLevel, int32_t level);

  engine::Handle<engine::GameObject> curLevelBlock;
  std::vector<engine::Handle<EndBlockBehaviour>> levelBlocks;
  int32_t highscore = 0;
  int32_t currentEarnedMoney = 0;
  int32_t newHighscore = 0;

  // Whether this level's reached block has been judged (CheckNewHighscore ran).
  bool highscoreChecked() const { return highscoreChecked_; }

 private:
  bool highscoreChecked_ = false;
};

// The camera dummy the tower moves past the blocks; the last block it touched is the reached one.
class LevelEndCamTarget : public engine::Component {
  ENGINE_COMPONENT(LevelEndCamTarget)
 public:
  static void Describe(engine::TypeBuilder<LevelEndCamTarget>&) {}
  void OnTriggerEnter(engine::Collider& other) override;
};

// A label that leaves its parent on start, keeping where it stands.
class EndTextBehaviour : public engine::Component {
  ENGINE_COMPONENT(EndTextBehaviour)
 public:
  static void Describe(engine::TypeBuilder<EndTextBehaviour>&) {}
  void Start() override;
};

// A marker of level data; it does nothing.
class LevelEndHider : public engine::Component {
  ENGINE_COMPONENT(LevelEndHider)
 public:
  static void Describe(engine::TypeBuilder<LevelEndHider>&) {}
};

// Level data's finish line: the first figure to reach it starts the stack's level-end action.
class LevelEndFinishLine : public engine::Component {
  ENGINE_COMPONENT(LevelEndFinishLine)
 public:
  static void Describe(engine::TypeBuilder<LevelEndFinishLine>& t);
  void OnTriggerEnter(engine::Collider& other) override;
  bool fired = false;
};

}  // namespace game
