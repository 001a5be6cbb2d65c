#pragma once
// The feedback widget: the signed amount after a gate, the float-up "+1" and the tutorial hand.
#include <cstdint>
#include <optional>

#include "engine/reflect.h"

namespace engine {
class TextMesh;
class Text;
}  // namespace engine

namespace game {

class RemindManager : public engine::Component {
  ENGINE_COMPONENT(RemindManager)
 public:
  static void Describe(engine::TypeBuilder<RemindManager>& t);
  static engine::Handle<RemindManager> instance;

  void Awake() override;

  void DoAction(int32_t amount);
  void PositiveAction(int32_t amount);
  void NegativeAction(int32_t amount);
  void PlusAnim();
  void ShowTutorialHand();
  void LevelEndAction();

  engine::Handle<engine::TextMesh> addedAmountText;
  engine::Handle<engine::Text> comboText;
  engine::Handle<engine::TextMesh> updatedText;
  engine::Handle<engine::GameObject> TutorialHand;
  bool once = false;

 private:
  void ShowAmount(char sign, int32_t amount);
  struct AmountLook {
    engine::Vec3 scale;
    float alpha;
  };
  std::optional<AmountLook> amountLook_;  // the amount text as laid out, taken at its first show
};

}  // namespace game
