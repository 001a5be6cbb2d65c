#pragma once
// Moving hazards of the runner track. They only move their parts, endlessly from Start; the killing
// is done by "obstacle"-tagged colliders on those parts, which the figures react to.
#include <cstdint>
#include <vector>

#include "engine/handle.h"
#include "engine/reflect.h"
#include "engine/tween.h"

namespace engine {
class ParticleSystem;
}  // namespace engine

namespace game {

// A head that swings down about z, rests, swings back up and rests: 5.8 s a cycle.
class HammerBehaviour : public engine::Component {
  ENGINE_COMPONENT(HammerBehaviour)
 public:
  static void Describe(engine::TypeBuilder<HammerBehaviour>& t);

  void Start() override;
  void SmashMoveRight();
  void SmashMoveLeft();

  engine::Handle<engine::GameObject> hammerHead;
  engine::Handle<engine::ParticleSystem> smashEffect;
  engine::Handle<engine::ParticleSystem> leftEffect;
  bool isLeft = false;

 private:
  void Cycle(float smashZ, const engine::Handle<engine::ParticleSystem>& effect, bool left);
};

// Two blades that drop by one unit in turn, 4 s per blade.
class GiotingBehaviour : public engine::Component {
  ENGINE_COMPONENT(GiotingBehaviour)
 public:
  static void Describe(engine::TypeBuilder<GiotingBehaviour>& t);

  void Start() override;
  void DoGiotinAction();

  engine::Handle<engine::GameObject> gioOne;
  engine::Handle<engine::GameObject> gioTwo;
  int32_t order = 0;  // 0 drops gioOne next, anything else gioTwo
};

// A block that punches along its parent's local z and pulls back, 2 s a cycle.
class PunchObstacleBehaviour : public engine::Component {
  ENGINE_COMPONENT(PunchObstacleBehaviour)
 public:
  static void Describe(engine::TypeBuilder<PunchObstacleBehaviour>& t);

  void Start() override;
  void RightPunchMove();

  engine::Handle<engine::GameObject> punchObj;
};

// One spike of the list is up at a time; the wave moves on every 0.4 s and wraps.
class SpineObstacleBehaviour : public engine::Component {
  ENGINE_COMPONENT(SpineObstacleBehaviour)
 public:
  static void Describe(engine::TypeBuilder<SpineObstacleBehaviour>& t);

  void Start() override;
  void SpineAnims();

  std::vector<engine::Handle<engine::GameObject>> SpineList;
  int32_t spineIndex = 0;
  int32_t currentSpine = 0;
};

// A block that runs back and forth across the track between x = -1.68 and 1.68 along its forward axis.
class MovingObstacleBehaviour : public engine::Component {
  ENGINE_COMPONENT(MovingObstacleBehaviour)
 public:
  static void Describe(engine::TypeBuilder<MovingObstacleBehaviour>& t);

  void Update() override;

  bool isLeft = false;
  float speed = 2.0f;
};

// A slider on a tween: to x = 0.8, then back and forth between 0.8 and -0.8, 2 s a leg.
class ObstacleMoveBehaviour : public engine::Component {
  ENGINE_COMPONENT(ObstacleMoveBehaviour)
 public:
  static void Describe(engine::TypeBuilder<ObstacleMoveBehaviour>& t);

  void Start() override;
};

}  // namespace game
