#pragma once
// The local stand-ins for every outside service, owned together.
//
// The newest live Services is the current one: Orvex, RemoteConfig::GetInstance() and each
// Instance() reach its members. Reaching them while none exists is a programming error: the
// process stops with one line on stderr.
// Nothing runs on its own: Tick(dt) once per frame advances the simulated clock and runs
// completions and ad closes that are due, so runs are deterministic.

#include <functional>
#include <memory>
#include <string_view>

#include "services/ads.h"
#include "services/analytics.h"
#include "services/attribution.h"
#include "services/orvex.h"
#include "services/recorder.h"
#include "services/remote_config.h"
#include "services/review.h"
#include "services/social.h"

namespace services {

using LogFn = std::function<void(std::string_view line)>;

namespace detail {
struct Context;
Context& CurrentContext();
}  // namespace detail

class Services {
 public:
  Services();
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  static Services& Current();  // stops the process when none exists
  static bool HasCurrent();

  // Advances the simulated clock by dt seconds. Work scheduled during a tick waits for the next.
  void Tick(float dt);
  // Back to the just-made state (policy, values, subscriptions, pending work, settings); the
  // recorder, log and presenter stay wired.
  void Reset();

  void SetPolicy(const AdPolicy& policy);
  const AdPolicy& policy() const;
  // Not owned; nullptr records nothing.
  void SetRecorder(Recorder* recorder);
  // Where the stand-ins' own diagnostic lines go (default: engine::Log).
  void SetLog(LogFn log);
  // Not owned; nullptr restores the headless presenter.
  void SetPresenter(AdPresenter* presenter);
  double time() const;

  RemoteConfig& remoteConfig() { return remoteConfig_; }
  TavrinAdvertisementManager& ads() { return ads_; }
  AdMediation& mediation() { return mediation_; }
  AnalyticsService& analytics() { return analytics_; }
  Attribution& attribution() { return attribution_; }
  SocialSdk& social() { return social_; }
  ReviewManager& review() { return review_; }

 private:
  friend detail::Context& detail::CurrentContext();

  std::unique_ptr<detail::Context> context_;
  std::unique_ptr<AdPresenter> headless_;
  RemoteConfig remoteConfig_;
  AdMediation mediation_;
  TavrinAdvertisementManager ads_;
  AnalyticsService analytics_;
  Attribution attribution_;
  SocialSdk social_;
  ReviewManager review_;
  Services* previous_ = nullptr;
};

}  // namespace services
