/*
 * Starts the ad, analytics and social SDKs and carries their events into the game. The components
 * subscribe or ask for initialisation in Awake or Start, and later answers reach them through
 * handles or functions that need no object. AdsManager counts seconds; closing an interstitial or
 * finishing a rewarded video puts the count back to zero, and GameManager::ShowInterstitial reads
 * it to pace the ads. RequestRewarded belongs to no component and reaches that timer through
 * AdsManager::instance.
 */
#include "game/core/ads_manager.h"

#include "engine/log.h"
#include "engine/world.h"
#include "game/core/remote_manager.h"
#include "game/economy/money_warning.h"
#include "services/analytics.h"
#include "services/social.h"

namespace game {

engine::Handle<AdsManager> AdsManager::instance;
engine::Handle<ControllerFirebase> ControllerFirebase::Instance;

void AdsManager::Describe(engine::TypeBuilder<AdsManager>& t) {
  t.Field("interstitialTimeLimit", &AdsManager::interstitialTimeLimit);
  t.Field("interstitialTimer", &AdsManager::interstitialTimer);
  t.Field("_appKey", &AdsManager::_appKey);
  t.Operation("LoadBanner", &AdsManager::LoadBanner);
  t.Operation("ResetInterstitialTimer", &AdsManager::ResetInterstitialTimer);
}

void AdsManager::Awake() {
  // Only an object for which RegisterInstance returns true is kept across scene loads.
  if (engine::RegisterInstance(instance, this)) world().DontDestroyOnLoad(&gameObject());
  auto& ads = services::TavrinAdvertisementManager::Instance();
  ads.init(_appKey);
  // The subscription holds a handle and not this, so an event that comes after the component is
  // destroyed does nothing.
  auto self = engine::Handle<AdsManager>::From(this);
  readySub_ = ads.OnTavrinAdsSdkInitializedEvent.Subscribe([self] {
    if (AdsManager* m = self.Get()) m->LoadBanner();
  });
}

void AdsManager::Start() {
  // The remote value replaces the 30 seconds set in the header.
  interstitialTimeLimit = Remote().interstitialFrequency;
  interstitialTimer = 0.0f;
  auto self = engine::Handle<AdsManager>::From(this);
  // ShowInterstitial already clears the timer when it shows the ad; clearing it again on close
  // keeps the time the ad was on screen from counting.
  closedSub_ = services::AdMediation::Instance().onInterstitialAdClosedEvent.Subscribe([self] {
    if (AdsManager* m = self.Get()) m->ResetInterstitialTimer();
  });
}

void AdsManager::Update() { interstitialTimer += world().time().deltaTime; }

void AdsManager::OnDestroy() {
  services::TavrinAdvertisementManager::Instance().OnTavrinAdsSdkInitializedEvent.Unsubscribe(readySub_);
  services::AdMediation::Instance().onInterstitialAdClosedEvent.Unsubscribe(closedSub_);
}

void AdsManager::LoadBanner() { services::TavrinAdvertisementManager::Instance().loadBanner(); }

void AdsManager::ResetInterstitialTimer() { interstitialTimer = 0.0f; }

void ControllerFirebase::Describe(engine::TypeBuilder<ControllerFirebase>& t) {
  (void)t;
}

void ControllerFirebase::Awake() {
  if (!engine::RegisterInstance(Instance, this)) {
    // A duplicate is switched off, then destroyed, and returns before subscribing, so no
    // impression is logged a second time through it.
    gameObject().SetActive(false);
    world().Destroy(&gameObject());
    return;
  }
  world().DontDestroyOnLoad(&gameObject());
  auto& analytics = services::AnalyticsService::Instance();
  // The continuation captures nothing, so it does not depend on this component still existing.
  analytics.CheckAndFixDependenciesAsync().ContinueWithOnMainThread([](services::DependencyStatus status) {
    auto& service = services::AnalyticsService::Instance();
    service.SetAnalyticsCollectionEnabled(true);
    if (status == services::DependencyStatus::Available) {
      service.DefaultInstance();
    } else {
      engine::Log("Could not resolve all Firebase dependencies: " + std::string(services::DependencyStatusName(status)));
    }
  });
  auto self = engine::Handle<ControllerFirebase>::From(this);
  impressionSub_ = services::AdMediation::Instance().onImpressionSuccessEvent.Subscribe(
      [self](const services::ImpressionData& data) {
        if (ControllerFirebase* c = self.Get()) c->OnImpressionTrackedEvent(data);
      });
}

void ControllerFirebase::OnDestroy() {
  services::AdMediation::Instance().onImpressionSuccessEvent.Unsubscribe(impressionSub_);
}

void ControllerFirebase::OnImpressionTrackedEvent(const services::ImpressionData& impressionData) {
  // Revenue is optional and is dereferenced below, so an impression without it is not logged at
  // all.
  if (!impressionData.revenue) return;
  const std::vector<services::AnalyticsParameter> parameters{
      {"ad_platform", "ironSource"},
      {"ad_source", impressionData.adNetwork},
      {"ad_unit_name", impressionData.adUnit},
      {"ad_format", impressionData.instanceName},
      {"value", *impressionData.revenue},
      {"currency", "USD"},
      {"precision", impressionData.precision},
  };
  auto& analytics = services::AnalyticsService::Instance();
  // Both events carry the same revenue; a total taken over the two names counts each impression
  // twice.
  analytics.LogEvent("ad_impression", parameters);
  analytics.LogEvent("custom_ad_impression", parameters);
}

void FB_Initialize::Awake() {
  auto& social = services::SocialSdk::Instance();
  if (social.IsInitialized()) {
    social.ActivateApp();
    return;
  }
  // The start-up scene is gone when the SDK answers, so the handler must not need this object.
  social.Init(&FB_Initialize::FinishInit);
}

void FB_Initialize::InitCallback() { FinishInit(); }

void FB_Initialize::FinishInit() {
  auto& sdk = services::SocialSdk::Instance();
  // The callback takes no result, so success is read back from the SDK.
  if (sdk.IsInitialized()) sdk.ActivateApp();
  else engine::Log("Failed to Initialize the Facebook SDK");
}

void RequestRewarded(engine::Component& owner, std::function<void()> reward) {
  auto& ads = services::TavrinAdvertisementManager::Instance();
  if (!ads.isRewardedVideoAvailable()) {
    ShowAdNotReady();
    return;
  }
  ads.showRewardedVideo();
  auto self = engine::Handle<engine::Component>::From(&owner);
  ads.rewardedAdResultCallback = [self, reward = std::move(reward)](services::TavrinRewardedAdResult result) {
    if (result != services::TavrinRewardedAdResult::Finished) return;
    if (!self.Get()) return;
    reward();
    // With a limit of 30, ShowInterstitial now refuses until more than 30 seconds have been
    // counted again.
    if (AdsManager* m = AdsManager::instance.Get()) m->interstitialTimer = 0.0f;
  };
}

}  // namespace game
