#pragma once
// Premium areas: spots in the city that offer the unicorn, the scooter or extra money for a
// rewarded video through a pop-up that grows in while the city figure stands on the spot.
#include <cstdint>
#include <string>

#include "engine/reflect.h"
#include "engine/ui.h"

namespace game {

class PremiumAreaBehaviour : public engine::Component {
  ENGINE_COMPONENT(PremiumAreaBehaviour)
 public:
  enum class premiumType : int32_t { premiumUnicorn = 0, premiumScooter, premiumPetReward, premiumStackMan };
  static void Describe(engine::TypeBuilder<PremiumAreaBehaviour>& t);

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  void PremiumObjectRequestRewarded();
  void PremiumObjectRewardedAdResultCallback();
  void PremiumObjectWatchedRewardedAds();
  void ObjectsInit();

  premiumType premiumAreas = premiumType::premiumUnicorn;
  bool isClaim = false;
  float yOffset = 0.0f;
  engine::Handle<engine::GameObject> rewardCanvas;
  engine::Handle<engine::GameObject> Image;
  engine::Handle<engine::GameObject> premiumObj;
  engine::Vec3 initScale{1.0f};
  engine::Handle<engine::RectTransform> PopUpTransform;
};

// A screen button (or an animation event) whose operation lives on a component elsewhere in the same
// template (a pop-up's video button and its area, the bus's boarding and its manager): buttons bind
// by path from a scene root, which a template cannot know, and events call their own object only.
class ButtonRelay : public engine::Component {
  ENGINE_COMPONENT(ButtonRelay)
 public:
  static void Describe(engine::TypeBuilder<ButtonRelay>& t);
  void Relay();
  engine::Handle<engine::Component> target;
  std::string operation;
};

}  // namespace game
