#pragma once
// Social SDK: initialisation and app activation.

#include <functional>

namespace services {

namespace detail {
struct Context;
}

class SocialSdk {
 public:
  explicit SocialSdk(detail::Context& context) : context_(&context) {}

  static SocialSdk& Instance();

  bool IsInitialized();
  // Completes at the next Tick: the SDK is then initialised unless a test made init fail, and
  // the handler runs either way.
  void Init(std::function<void()> onInitComplete);
  void ActivateApp();

  void SetInitSucceeds(bool succeeds) { initSucceeds_ = succeeds; }
  bool initialized() const { return initialized_; }

 private:
  friend class Services;
  void ResetState();

  detail::Context* context_;
  bool initialized_ = false;
  bool initSucceeds_ = true;
};

}  // namespace services
