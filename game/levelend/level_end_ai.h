#pragma once
// The enemy column of the fight levels: it runs into the level-end colour areas from the far side,
// the first ones into the true area, the rest into false areas where they die.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/asset.h"
#include "engine/reflect.h"

namespace engine {
class Animator;
class Material;
}  // namespace engine

namespace game {

class LevelEndAIColorArea : public engine::Component {
  ENGINE_COMPONENT(LevelEndAIColorArea)
 public:
  static void Describe(engine::TypeBuilder<LevelEndAIColorArea>& t);
  bool isTrueArea = false;
};

class LevelEndAISystem : public engine::Component {
  ENGINE_COMPONENT(LevelEndAISystem)
 public:
  static void Describe(engine::TypeBuilder<LevelEndAISystem>& t);
  static engine::Handle<LevelEndAISystem> instance;

  void Awake() override;
  void Start() override;
  void Update() override;

  engine::Routine CheckAndKillProcess();
  void RemoveFirstStack();
  void CloseFalseAreas();
  void FindTrueArea();
  void SpawnAIEnemiesCreateTheList();
  engine::Routine FalseGateSwap();

  bool stopForwarding = false;
  engine::AssetRef levelEndEnemy;  // the enemy template, e.g. "prefabs/LevelEndEnemy"
  int32_t levelEndEnemyCount = 0;
  int32_t howManyAtTrueArea = 0;
  std::vector<engine::Handle<engine::GameObject>> enemyList;
  engine::Handle<engine::GameObject> DroneObject;
  engine::Handle<engine::GameObject> trueGateTransform;
  std::vector<engine::Handle<engine::GameObject>> falseGateTransforms;
  bool ChangeToFalseGates = false;
  int32_t randX = 0;
  bool once = false;
  std::vector<engine::Handle<LevelEndAIColorArea>> falseAreas;

 private:
  void MoveColumn();
  void Close(engine::GameObject& area);
};

class LevelEndEnemyBehaviour : public engine::Component {
  ENGINE_COMPONENT(LevelEndEnemyBehaviour)
 public:
  static void Describe(engine::TypeBuilder<LevelEndEnemyBehaviour>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void EquipmentActive();
  void Die();
  void CheckIfDie();
  void DoScaleZero();
  void BloodSplash();
  void PlaceMeToRandomPoint(engine::GameObject& area);

  engine::Handle<engine::Animator> myAnimator;
  bool shouldDie = false;
  bool once = false;
  std::shared_ptr<engine::Material> levelEndEnemyMaterial;
  engine::Handle<engine::GameObject> sword;
  engine::Handle<engine::GameObject> shield;
  engine::AssetRef bloodExplosion;  // a template with a particle system
};

class LevelEndSelectBasedOnLevel : public engine::Component {
  ENGINE_COMPONENT(LevelEndSelectBasedOnLevel)
 public:
  static void Describe(engine::TypeBuilder<LevelEndSelectBasedOnLevel>& t);
  void Start() override;

  engine::Handle<engine::GameObject> levelEnd_2_Area;
  engine::Handle<engine::GameObject> levelEnd_3_Area;
};

// Level data's start of the enemy column: the first figure through this trigger sets it running,
// so the column meets the areas about when the chain does.
class LevelEndAIStarter : public engine::Component {
  ENGINE_COMPONENT(LevelEndAIStarter)
 public:
  static void Describe(engine::TypeBuilder<LevelEndAIStarter>& t);
  void OnTriggerEnter(engine::Collider& other) override;

  engine::Handle<LevelEndAISystem> aiSystem;  // empty: the registered instance
  bool fired = false;
};

}  // namespace game
