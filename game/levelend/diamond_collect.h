#pragma once
// The money counter on the screen and the banking of what a level pays.
#include <cstdint>
#include <vector>

#include "engine/asset.h"
#include "engine/reflect.h"

namespace engine {
class Text;
}

namespace game {

class DiamondCollect : public engine::Component {
  ENGINE_COMPONENT(DiamondCollect)
 public:
  static void Describe(engine::TypeBuilder<DiamondCollect>& t);
  static engine::Handle<DiamondCollect> instance;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Banks the amount (saved at once) and plays the flying sprites and the count-up.
  void LevelEndDiamond(int32_t diamondNumber);
  // The count-up of the label to the banked total, one unit per step.
  engine::Routine MoneyTextUpdate(int32_t diamondNum);
  void UpdateDiamondText();

  // What this level paid, for the win screen: the total banked, the part the count-up has shown so
  // far, and the multiplier the level end reached (0 when it had none).
  int32_t earnedThisLevel() const { return paid_; }
  int32_t earnedShown() const;
  int32_t reachedMultiplier() const { return multiplier_; }
  void SetReachedMultiplier(int32_t m) { multiplier_ = m; }

  engine::AssetRef diamondPrefab;  // one flying money sprite, e.g. "prefabs/MoneySprite"
  engine::Handle<engine::Text> diamondCountTxt;
  int32_t diamondCount = 0;
  bool moneyPause = false;

 private:
  void ShowCount(int32_t value);
  void LaunchSprite(engine::GameObject& prototype, engine::GameObject& icon);
  int32_t countTarget_ = 0;
  int32_t paid_ = 0;
  int32_t multiplier_ = 0;
  bool SpritesFlying() const;
  std::vector<engine::Handle<engine::GameObject>> sprites_;  // on their way to the icon
  engine::RoutineHandle countUp_;
};

}  // namespace game
