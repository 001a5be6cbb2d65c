#pragma once
#include "engine/reflect.h"

namespace game {

// Lives in the start-up scene: hands over to the scene "Game" once the services have started.
class FirstSceneLoad : public engine::Component {
  ENGINE_COMPONENT(FirstSceneLoad)
 public:
  void Start() override;
};

}  // namespace game
