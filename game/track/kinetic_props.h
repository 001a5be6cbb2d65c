#pragma once
// Kinetic props of the track: a spinner, a randomly turned prop, the ramp that makes the leader jump,
// and the crowd's spike row that rises when a placement ends.
#include <vector>

#include "engine/handle.h"
#include "engine/reflect.h"
#include "engine/routine.h"

namespace game {

class Rotator : public engine::Component {
  ENGINE_COMPONENT(Rotator)
 public:
  static void Describe(engine::TypeBuilder<Rotator>& t);

  void Update() override;

  float rotateSpeed = 200.0f;  // degrees per second about the object's own up axis
};

class RandomRotationBehaviour : public engine::Component {
  ENGINE_COMPONENT(RandomRotationBehaviour)
 public:
  static void Describe(engine::TypeBuilder<RandomRotationBehaviour>& t);

  void Start() override;
};

// Acts once: lifts the stack's leader by one unit and drops it onto the lower track.
class RampBehaviour : public engine::Component {
  ENGINE_COMPONENT(RampBehaviour)
 public:
  static void Describe(engine::TypeBuilder<RampBehaviour>& t);

  void OnTriggerEnter(engine::Collider& other) override;
};

class PickerSpineArea : public engine::Component {
  ENGINE_COMPONENT(PickerSpineArea)
 public:
  static void Describe(engine::TypeBuilder<PickerSpineArea>& t);

  void StartSpineSuccess();
  void StartSpineFail();
  engine::Routine StartSpineProcess(float time, bool win);

  std::vector<engine::Handle<engine::GameObject>> spineList;
};

}  // namespace game
