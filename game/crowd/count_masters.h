#pragma once
// Where the chain meets enemy figures one for one: the count-masters zone with its enemy crowd,
// the zone's enemies, rows of enemies that give or take figures, and two scene helpers.
#include <cstdint>
#include <vector>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"

namespace engine {
class TextMesh;
}

namespace game {

class CountMastersMechanic : public engine::Component {
  ENGINE_COMPONENT(CountMastersMechanic)
 public:
  static void Describe(engine::TypeBuilder<CountMastersMechanic>& t);

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  void EnterCountMastersZone();
  void EndCountMastersMechanic();

  engine::AssetRef countMastersEnemy;  // the enemy template, e.g. "prefabs/CountMastersEnemy"
  int32_t enemyNumber = 0;
  engine::Handle<engine::GameObject> countMastersEnemyTarget;
  engine::Handle<engine::GameObject> countMastersTarget;
  std::vector<engine::Handle<engine::GameObject>> countMastersEnemiesList;
  bool isCountMastersZone = false;
  bool once = false;
  engine::Handle<engine::TextMesh> CountNumberText;
  engine::Handle<engine::GameObject> CountBackGround;
};

class CountMastersEnemyBehaviour : public engine::Component {
  ENGINE_COMPONENT(CountMastersEnemyBehaviour)
 public:
  static void Describe(engine::TypeBuilder<CountMastersEnemyBehaviour>& t);
  void OnCollisionEnter(engine::Collision& collision) override;

  bool isCollided = false;
  engine::AssetRef bloodExplosion;  // the death burst's template
};

class EnemyGroupBehaviour : public engine::Component {
  ENGINE_COMPONENT(EnemyGroupBehaviour)
 public:
  static void Describe(engine::TypeBuilder<EnemyGroupBehaviour>& t);

  void Start() override;
  // The stack's first figure in the group's trigger acts on the group, once per figure.
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;

  void EnemyGroupAction();
  void GiveStackAndSetPositions();
  void KillFirstIndexAndSetPositions();
  engine::Routine DestroyAndMoveList();

  std::vector<engine::Handle<engine::GameObject>> enemyList;
  bool once = false;
  bool isTrueGate = false;
  engine::AssetRef enemyPrefab;
  engine::Asset<engine::Material> enemyMat;
  int32_t enemyNumber = 0;

 private:
  void CloseUpRow();
  void Touched(engine::Collider& other);
  engine::Handle<engine::GameObject> lastFigure_;  // the first figure that acted last
};

class EnemyCrowdManager : public engine::Component {
  ENGINE_COMPONENT(EnemyCrowdManager)
 public:
  static void Describe(engine::TypeBuilder<EnemyCrowdManager>& t);
  void FixedUpdate() override;

  void CreateTheEnemyList();

  int32_t enemyCount = 0;
  engine::AssetRef countMastersEnemy;
  std::vector<engine::Handle<engine::GameObject>> countMastersEnemiesList;
  engine::Handle<engine::GameObject> countMastersEnemyTarget;
  engine::Handle<engine::GameObject> countMastersTarget;
  bool isCountMastersZone = false;
};

class LotsOfEnemyPrefabBehaviour : public engine::Component {
  ENGINE_COMPONENT(LotsOfEnemyPrefabBehaviour)
 public:
  static void Describe(engine::TypeBuilder<LotsOfEnemyPrefabBehaviour>& t);
  void Start() override;
  void SetChildMaterials();

  engine::Asset<engine::Material> whatIsColor;
};

}  // namespace game
