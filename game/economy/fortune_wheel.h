#pragma once
// The city's fortune wheel: it spins all the time; walking onto it brings it in front of the
// camera, and a rewarded video pays the amount of the part under its pointer into the carried money.
#include <cstdint>
#include <vector>

#include "engine/facilities.h"
#include "engine/physics.h"
#include "engine/reflect.h"

namespace game {

class FortunePartBeh : public engine::Component {
  ENGINE_COMPONENT(FortunePartBeh)
 public:
  enum class RewardType : int32_t { x2 = 0, x3, x5, tigerPet };
  static void Describe(engine::TypeBuilder<FortunePartBeh>& t);
  RewardType myRewardType = RewardType::x2;
};

// What the pointer takes for a part.
int32_t FortuneRewardAmount(FortunePartBeh::RewardType type);

class LuckywheelBehaviour : public engine::Component {
  ENGINE_COMPONENT(LuckywheelBehaviour)
 public:
  static void Describe(engine::TypeBuilder<LuckywheelBehaviour>& t);
  static engine::Handle<LuckywheelBehaviour> instance;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void FortuneWheelRequestRewarded();
  void FortuneWheelRewardedAdResultCallback();
  void DoRewardedButton();
  void FocusOnWheel();
  void GoDefaultPos();
  bool inFocus() const { return inFocus_; }

  int32_t rewardAmount = 0;
  engine::Handle<engine::GameObject> RewardCanvas;
  engine::Handle<engine::GameObject> wheelMain;
  engine::Handle<engine::GameObject> wheelRotating;
  float rotateSpeed = 100.0f;
  engine::Handle<engine::GameObject> defaultParent;
  engine::Vec3 defaultLocalPosition{0.0f};
  engine::Vec3 defaultLocalRotation{0.0f};
  std::vector<engine::Handle<engine::Outline>> outlineList;

 private:
  bool inFocus_ = false;
};

class LuckyRewardPointer : public engine::Component {
  ENGINE_COMPONENT(LuckyRewardPointer)
 public:
  static void Describe(engine::TypeBuilder<LuckyRewardPointer>&) {}
  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
