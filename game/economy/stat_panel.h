#pragma once
// The level-end fight's stat panels slide in from the side.
#include "engine/reflect.h"

namespace game {

class StatPanelAnimationBehaviour : public engine::Component {
  ENGINE_COMPONENT(StatPanelAnimationBehaviour)
 public:
  static void Describe(engine::TypeBuilder<StatPanelAnimationBehaviour>& t);
  void Start() override;

  bool Right = false;
  float initPosX = 0.0f;

 private:
  engine::Routine SlideIn();
};

}  // namespace game
