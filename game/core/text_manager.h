#pragma once
#include "engine/reflect.h"

namespace engine {
class Text;
}

namespace game {

// Shows the level caption "Level N".
class TextManager : public engine::Component {
  ENGINE_COMPONENT(TextManager)
 public:
  static void Describe(engine::TypeBuilder<TextManager>& t);
  void Start() override;

  engine::Handle<engine::Text> levelText;
};

// Turns the first suitable touch on the start screen into the start of the run.
class playButton : public engine::Component {
  ENGINE_COMPONENT(playButton)
 public:
  void Update() override;
};

}  // namespace game
