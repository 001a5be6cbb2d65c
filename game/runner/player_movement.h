#pragma once
// Moves the leader of the stack forward along +z and sideways under horizontal drags, in the normal,
// hold-to-run and level-end input modes; holds the forward speed presets.
#include "engine/reflect.h"

namespace game {

class SnakeMovement;

class PlayerMovement : public engine::Component {
  ENGINE_COMPONENT(PlayerMovement)
 public:
  static void Describe(engine::TypeBuilder<PlayerMovement>& t);
  static engine::Handle<PlayerMovement> instance;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Speed presets.
  void StandartSpeed();
  void ColorAreaSpeed();
  void FlySpeed();
  void SetLevelEndSpeedDependsOnCount();
  // Routines; the caller starts them on the component they belong to (a figure for BoostMe).
  engine::Routine BoostMe();
  engine::Routine DisableEnableInputForASecond();

  float speed = 4.2f;
  engine::Handle<engine::GameObject> mainCharacter;
  float inputActivator = 1.0f;
  engine::Handle<SnakeMovement> snakeMovement;
  bool isLevelEnd = false;

 private:
  void Swerve(engine::GameObject& leader, float factor, float bound);
};

// A track volume that applies a speed preset to the first figure that reaches it.
class SpeedChanger : public engine::Component {
  ENGINE_COMPONENT(SpeedChanger)
 public:
  static void Describe(engine::TypeBuilder<SpeedChanger>& t);
  void OnTriggerEnter(engine::Collider& other) override;
  bool slowMode = false;
};

// A track volume that tightens the chain once.
class SlowDownBehaviour : public engine::Component {
  ENGINE_COMPONENT(SlowDownBehaviour)
 public:
  static void Describe(engine::TypeBuilder<SlowDownBehaviour>& t);
  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
