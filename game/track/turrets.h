#pragma once
// Turrets that guard colour groups, and the kill queue they shoot from.
#include <vector>

#include "engine/reflect.h"

namespace engine {
class Animator;
class ParticleSystem;
}  // namespace engine

namespace game {

class PlacementBehaviour;
class ColorAreaBehaviour;

class KillManager : public engine::Component {
  ENGINE_COMPONENT(KillManager)
 public:
  static void Describe(engine::TypeBuilder<KillManager>& t);
  static engine::Handle<KillManager> instance;

  void Awake() override;
  void Start() override;
  void Update() override;

  void DoKillProcess();
  void FindActivatedTurretsAndShoot();

  // The lane rules the figures apply: append once (first occurrence kept), spare, cancel all.
  void AddToKillList(PlacementBehaviour* figure);
  void RemoveFromKillList(PlacementBehaviour* figure);
  void ClearKillList();

  std::vector<engine::Handle<PlacementBehaviour>> killList;
  std::vector<engine::Handle<ColorAreaBehaviour>> CAB;
  float period = 0.1f;

 private:
  float initPeriodValue = 0.1f;
};

// True while the kill queue of the registered manager holds anyone.
bool KillQueueEmpty();

class TurretActivator : public engine::Component {
  ENGINE_COMPONENT(TurretActivator)
 public:
  static void Describe(engine::TypeBuilder<TurretActivator>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  bool isOwnTurretsActive = false;
  engine::Handle<engine::GameObject> turret1;
  engine::Handle<engine::GameObject> turret2;

 private:
  bool once = false;
};

class TurretBehaviour : public engine::Component {
  ENGINE_COMPONENT(TurretBehaviour)
 public:
  static void Describe(engine::TypeBuilder<TurretBehaviour>& t);

  void Start() override;
  void Update() override;

  void ShootTarget(engine::Transform* target);

  engine::Handle<engine::GameObject> bullet;
  engine::Handle<engine::GameObject> bulletPoint;
  engine::Handle<engine::ParticleSystem> bulletExp;
  engine::Handle<engine::GameObject> WarningSign;
  engine::Handle<engine::Animator> myAnim;
  engine::Handle<engine::GameObject> mainTarget;

 private:
  void Search();
  bool once = false;
  engine::Vec3 warningScale_{1.0f};  // the sign's rest scale, so a sign hidden mid-grow regrows fully
};

class TurretSelectBasedOnLevel : public engine::Component {
  ENGINE_COMPONENT(TurretSelectBasedOnLevel)
 public:
  static void Describe(engine::TypeBuilder<TurretSelectBasedOnLevel>& t);
  void Start() override;
  engine::Handle<engine::GameObject> turret_2_Area;
  engine::Handle<engine::GameObject> turret_3_Area;
};

}  // namespace game
