/*
 * Simulates a social SDK whose start-up completes on a Tick after Init, recording the calls made
 * to it.
 */
#include "services/social.h"

#include "context.h"
#include "services/services.h"

namespace services {

SocialSdk& SocialSdk::Instance() { return Services::Current().social(); }

bool SocialSdk::IsInitialized() {
  context_->Record(kServiceKind, "IsInitialized", Json{{"result", initialized_}});
  return initialized_;
}

void SocialSdk::Init(std::function<void()> onInitComplete) {
  context_->Record(kServiceKind, "Init");
  context_->scheduler.After(0.0, [this, done = std::move(onInitComplete)] {
    // Once set, the flag survives a later failing Init. The callback runs on failure too, so
    // callers must ask IsInitialized.
    initialized_ = initialized_ || initSucceeds_;
    if (done) done();
  });
}

void SocialSdk::ActivateApp() { context_->Record(kServiceKind, "ActivateApp"); }

void SocialSdk::ResetState() {
  initialized_ = false;
  initSucceeds_ = true;
}

}  // namespace services
