#pragma once
// The win screen's account of the level: the multiplier the level end reached and the money it
// added, counted up with the money counter while the coins fly.
#include "engine/reflect.h"

namespace engine {
class Text;
}

namespace game {

class WinScreenSummary : public engine::Component {
  ENGINE_COMPONENT(WinScreenSummary)
 public:
  static void Describe(engine::TypeBuilder<WinScreenSummary>& t);
  void OnEnable() override { Show(); }
  void Update() override { Show(); }

  engine::Handle<engine::Text> multiplierText;  // "12X", hidden when the level end had none
  engine::Handle<engine::Text> earnedText;      // "+50", hidden when nothing was paid

 private:
  void Show();
};

}  // namespace game
