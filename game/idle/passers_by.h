#pragma once
// Small pieces of life in the city: passers-by that stroll along their paths and stop now and
// then, and name labels that show a random first name.
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/facilities.h"
#include "engine/reflect.h"

namespace game {

class NpcBehaviour : public engine::Component {
  ENGINE_COMPONENT(NpcBehaviour)
 public:
  static void Describe(engine::TypeBuilder<NpcBehaviour>& t);
  void Start() override;
  void Walk();
  void Idle();

  engine::Handle<engine::Animator> myAnim;
  engine::Handle<engine::PathFollower> myPathFollower;
};

class RandomNameGenarator : public engine::Component {
  ENGINE_COMPONENT(RandomNameGenarator)
 public:
  static void Describe(engine::TypeBuilder<RandomNameGenarator>& t);
  void Start() override;
  std::vector<std::string> Names;
};

}  // namespace game
