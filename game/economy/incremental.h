#pragma once
// Upgrade buttons bought with rewarded videos, the start screen's upgrade group and the level-end
// button group.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reflect.h"

namespace game {

class IncrementalButtonBehaviour : public engine::Component {
  ENGINE_COMPONENT(IncrementalButtonBehaviour)
 public:
  enum class ButtonType : int32_t {
    EarningLevelButton = 0,
    StackCountButton = 1,
    AttackLevelButton = 2,
    DefenceLevelButton = 3,
  };

  static void Describe(engine::TypeBuilder<IncrementalButtonBehaviour>& t);
  void Awake() override;

  void IncrementalButtonRequestRewarded();
  void IncrementalButtonRewardedWatched();
  void DoScale();
  void ResetText();
  void IncreaseLevel() {}
  void SetOnlyRewardedVideo() {}

  // The level this button raises, from the progress record; 0 without one.
  int32_t CurrentLevel() const;
  // Level times priceMultiplier, widened so a very high level cannot wrap into a small price.
  int64_t Price() const;

  ButtonType btnType = ButtonType::EarningLevelButton;
  engine::Vec3 defaultScale{1.0f};
  int32_t priceMultiplier = 50;
  bool shouldWatchAds = false;
  engine::Handle<engine::GameObject> AdsIcon;
};

class IncrementalManager : public engine::Component {
  ENGINE_COMPONENT(IncrementalManager)
 public:
  static void Describe(engine::TypeBuilder<IncrementalManager>& t);
  static engine::Handle<IncrementalManager> instance;

  void Awake() override;
  void Start() override;

  std::vector<engine::Handle<IncrementalButtonBehaviour>> Buttons;
};

class LevelEndIncrementalButtonManager : public engine::Component {
  ENGINE_COMPONENT(LevelEndIncrementalButtonManager)
 public:
  static void Describe(engine::TypeBuilder<LevelEndIncrementalButtonManager>& t);
  static engine::Handle<LevelEndIncrementalButtonManager> instance;

  void Awake() override;

  void ActiveButtons();
  void DeActiveButton();
  void ActiveStats();
  void DeActiveStats();
  void CheckButtonStatus();
  void ShowLuckyWheel();

  std::vector<engine::Handle<IncrementalButtonBehaviour>> Buttons;
  std::vector<engine::Handle<engine::GameObject>> Stats;
  engine::Handle<engine::GameObject> MyNextButton;
  engine::Handle<engine::GameObject> TryAgainButton;
  engine::Handle<engine::GameObject> LuckyWheel;

 private:
  void SetButtonsActive(bool on);
};

// "Lv." followed by the level, as every level text reads.
std::string LevelLabel(int32_t level);

}  // namespace game
