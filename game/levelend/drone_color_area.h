#pragma once
// A stretch of track split into coloured parts: the stack settles in it, a drone appears, the false
// parts shrink away and the figures standing on them die.
#include "engine/reflect.h"

namespace engine {
class ParticleSystem;
}

namespace game {

class DroneBehaviour : public engine::Component {
  ENGINE_COMPONENT(DroneBehaviour)
 public:
  static void Describe(engine::TypeBuilder<DroneBehaviour>& t);
  void ActivateDrone();

  engine::Handle<engine::GameObject> Drone;  // the model, inactive until the area closes
  engine::Handle<engine::ParticleSystem> Muzzle;
};

class DroneColorArea : public engine::Component {
  ENGINE_COMPONENT(DroneColorArea)
 public:
  static void Describe(engine::TypeBuilder<DroneColorArea>& t);
  void DisableAreaColliders();
  void CloseFalseAreas();

  engine::Handle<game::DroneBehaviour> DroneBehaviour;
};

class DroneAreaPartBehaviour : public engine::Component {
  ENGINE_COMPONENT(DroneAreaPartBehaviour)
 public:
  static void Describe(engine::TypeBuilder<DroneAreaPartBehaviour>& t);
  void Start() override;

  bool isTrueArea = false;
};

}  // namespace game
