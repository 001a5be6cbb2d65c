#pragma once
// The multiplier bar at the end of crowd levels: a pointer sweeping over multiplier zones, an
// offer of the level's money times the zone under it, taken with a rewarded video.
#include <cstdint>

#include "engine/reflect.h"
#include "engine/tween.h"

namespace engine {
class Text;
}

namespace game {

class LuckyWheelManager : public engine::Component {
  ENGINE_COMPONENT(LuckyWheelManager)
 public:
  static void Describe(engine::TypeBuilder<LuckyWheelManager>& t);
  static engine::Handle<LuckyWheelManager> instance;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

  void LuckyWheelRequestRewarded();
  void LuckyWheelRewardedWatched();
  void NoThanksPressed();
  void ResetMoneyText();

  // The money the level paid, which the zones multiply: the crowd fall's or the end blocks'.
  static int32_t LevelEarnedMoney();

  engine::Handle<engine::Text> MoneyText;
  int32_t currentX = 0;
  int32_t multipliedMoney = 0;
  engine::Handle<engine::GameObject> nextBtn;
  engine::Handle<engine::GameObject> purplePlane;

  // Whether the pointer stands still for a video that has not ended yet.
  bool waitingForVideo() const { return waitingForVideo_; }

 private:
  void Sweep();
  engine::Routine NoThanksRoutine();
  engine::TweenHandle sweep_;
  bool waitingForVideo_ = false;
  bool done_ = false;  // the bar has paid or been declined; it acts no more
};

class LwMultiplier : public engine::Component {
  ENGINE_COMPONENT(LwMultiplier)
 public:
  static void Describe(engine::TypeBuilder<LwMultiplier>& t);
  // The zone's trigger covers the zone as drawn on this screen: 2D sizes are in pixels, and the
  // canvas scales with the screen.
  void Start() override;
  int32_t My_X = 1;
};

// Pops its object in from nothing on start.
class LwScaleBehaviour : public engine::Component {
  ENGINE_COMPONENT(LwScaleBehaviour)
 public:
  static void Describe(engine::TypeBuilder<LwScaleBehaviour>&) {}
  void Start() override;
};

}  // namespace game
