#pragma once
// Start-up of ad mediation, analytics and the social SDK, the interstitial pacing timer, and the
// rewarded-video procedure shared by every reward button.
#include <functional>
#include <string>

#include "engine/reflect.h"
#include "services/ads.h"
#include "services/event_list.h"

namespace game {

class AdsManager : public engine::Component {
  ENGINE_COMPONENT(AdsManager)
 public:
  static void Describe(engine::TypeBuilder<AdsManager>& t);
  static engine::Handle<AdsManager> instance;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void LoadBanner();
  void ResetInterstitialTimer();

  float interstitialTimeLimit = 30.0f;
  float interstitialTimer = 0.0f;
  std::string _appKey = "7ac93d05e";

 private:
  services::Subscription readySub_{};
  services::Subscription closedSub_{};
};

class ControllerFirebase : public engine::Component {
  ENGINE_COMPONENT(ControllerFirebase)
 public:
  static void Describe(engine::TypeBuilder<ControllerFirebase>& t);
  static engine::Handle<ControllerFirebase> Instance;

  void Awake() override;
  void OnDestroy() override;
  void OnImpressionTrackedEvent(const services::ImpressionData& impressionData);

 private:
  services::Subscription impressionSub_{};
};

class FB_Initialize : public engine::Component {
  ENGINE_COMPONENT(FB_Initialize)
 public:
  void Awake() override;
  void InitCallback();

 private:
  static void FinishInit();
};

// The rewarded-video procedure: with no video available floats "Ad not ready"; otherwise shows
// the video and sets the result handler, which runs `reward` only on Finished and then resets the
// interstitial timer. The handler holds a handle to `owner`, so a result arriving after the
// owner's scene is gone grants nothing.
void RequestRewarded(engine::Component& owner, std::function<void()> reward);

}  // namespace game
