#pragma once
// The floating warning text ("Ad not ready", "Not enough money!").
#include "engine/reflect.h"

namespace engine {
class Text;
}

namespace game {

class MoneyWarningBehaviour : public engine::Component {
  ENGINE_COMPONENT(MoneyWarningBehaviour)
 public:
  static void Describe(engine::TypeBuilder<MoneyWarningBehaviour>& t);
  static engine::Handle<MoneyWarningBehaviour> instance;

  void Awake() override;
  void Start() override;

  void AdNotReadyText();
  void MoneyWarningText();

  engine::Handle<engine::Text> warningText;
  engine::Vec3 initialPos{0.0f};

 private:
  void Float(const char* message);
};

// The rewarded procedure's "no video" branch: floats "Ad not ready" when the screen has the text.
void ShowAdNotReady();

}  // namespace game
