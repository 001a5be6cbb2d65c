/*
 * Owns the context that the service objects share and tracks which Services is current. Live
 * instances form a chain through previous_, with the newest at its head. Work that services put
 * off sits in the scheduler and runs inside Tick, in order of due time. Recording and logging do
 * nothing while no recorder or log function is set.
 */
#include "services/services.h"

#include "engine/text.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "engine/log.h"

#include "context.h"

namespace services {

namespace detail {

namespace {
// Keeps "after 0.5 s" on the tick where the clock reaches 0.5 despite float frame times.
constexpr double kDueTolerance = 1e-6;

// Returns the pointer by reference, so the constructor and destructor can relink the chain through
// it.
Services*& CurrentSlot() {
  static Services* current = nullptr;
  return current;
}
}  // namespace

void Scheduler::After(double delaySeconds, std::function<void()> callback) {
  // A negative delay counts as none. The sequence number decides between items due at the same
  // time: first scheduled, first run.
  items_.push_back(Item{now_ + std::max(0.0, delaySeconds), nextSequence_++, std::move(callback)});
}

void Scheduler::Advance(double dt) {
  now_ += std::max(0.0, dt);
  // Items added by a callback get numbers from limit upwards and wait for the next Advance.
  // Without this, a callback that schedules itself again with no delay would keep the loop going
  // forever.
  const uint64_t limit = nextSequence_;
  for (;;) {
    // The search starts afresh after each callback, because that callback may have changed items_
    // and invalidated its iterators.
    auto next = items_.end();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      // With the tolerance an item due at 0.5 runs when the clock reads 0.4999995.
      if (it->sequence >= limit || it->due > now_ + kDueTolerance) continue;
      if (next == items_.end() || it->due < next->due ||
          (it->due == next->due && it->sequence < next->sequence)) {
        next = it;
      }
    }
    if (next == items_.end()) return;
    // Taken out before it runs: the callback may schedule more or clear everything.
    auto callback = std::move(next->callback);
    items_.erase(next);
    callback();
  }
}

void Context::Record(std::string_view kind, std::string_view call, Json args) const {
  if (recorder == nullptr) return;
  recorder->Record(ServiceEvent{std::string(kind), std::string(call), std::move(args)});
}

void Context::Log(std::string_view line) const {
  if (log) log(line);
}

std::string OneLine(std::string_view text) { return engine::EscapeControls(text); }

Context& CurrentContext() { return *Services::Current().context_; }

}  // namespace detail

namespace {

// Closes every ad after the policy's duration with the policy's result.
class HeadlessPresenter final : public AdPresenter {
 public:
  explicit HeadlessPresenter(detail::Context& context) : context_(&context) {}

  void Present(AdKind kind, std::function<void(TavrinRewardedAdResult)> done) override {
    // Duration and result are fixed when the ad is presented, so a policy set while it shows
    // affects only later ads. Interstitials report Finished whatever the policy says.
    const AdPolicy& policy = context_->policy;
    const float seconds = kind == AdKind::Rewarded ? policy.rewardedSeconds : policy.interstitialSeconds;
    const TavrinRewardedAdResult result =
        kind == AdKind::Rewarded ? policy.rewardedResult : TavrinRewardedAdResult::Finished;
    context_->scheduler.After(seconds, [done = std::move(done), result] { done(result); });
  }

 private:
  detail::Context* context_;
};

}  // namespace

Json TraceLine(const ServiceEvent& event) {
  Json line = Json::object();
  line["type"] = event.kind;
  line["call"] = event.call;
  // Arguments lie flat beside "type" and "call"; anything but an object is left out.
  if (event.args.is_object()) {
    for (const auto& [key, value] : event.args.items()) line[key] = value;
  }
  return line;
}

std::vector<ServiceEvent> MemoryRecorder::Calls(std::string_view call) const {
  std::vector<ServiceEvent> found;
  for (const auto& event : events_) {
    if (event.call == call) found.push_back(event);
  }
  return found;
}

// The presenter and the services dereference context_ while being built, so the class must declare
// it before them: members are initialised in declaration order.
Services::Services()
    : context_(std::make_unique<detail::Context>()),
      headless_(std::make_unique<HeadlessPresenter>(*context_)),
      remoteConfig_(*context_),
      ads_(*context_),
      analytics_(*context_),
      attribution_(*context_),
      social_(*context_),
      review_(*context_) {
  context_->log = [](std::string_view line) { engine::Log(line); };
  context_->presenter = headless_.get();
  context_->mediation = &mediation_;
  // Remembering the former instance lets the destructor make it current again.
  previous_ = detail::CurrentSlot();
  detail::CurrentSlot() = this;
}

Services::~Services() {
  *context_->alive = false;
  // Unlink from the chain of live aggregates, also when destroyed out of order.
  Services** link = &detail::CurrentSlot();
  while (*link != nullptr && *link != this) link = &(*link)->previous_;
  if (*link == this) *link = previous_;
}

Services& Services::Current() {
  if (Services* current = detail::CurrentSlot()) return *current;
  // Whoever runs game code makes the services first; a silent stand-in would hide that.
  std::fputs("services: no Services exists\n", stderr);
  std::terminate();
}

bool Services::HasCurrent() { return detail::CurrentSlot() != nullptr; }

void Services::Tick(float dt) { context_->scheduler.Advance(static_cast<double>(dt)); }

// The recorder, log function and presenter stay as set, and so does this instance's place in the
// chain.
void Services::Reset() {
  context_->scheduler.Clear();
  context_->policy = AdPolicy();
  remoteConfig_.Clear();
  mediation_.onImpressionSuccessEvent.Clear();
  mediation_.onInterstitialAdClosedEvent.Clear();
  ads_.ResetState();
  analytics_.ResetState();
  attribution_.settings_ = AttributionSettings();
  social_.ResetState();
  review_.ResetState();
}

void Services::SetPolicy(const AdPolicy& policy) { context_->policy = policy; }
const AdPolicy& Services::policy() const { return context_->policy; }
// Only the pointer is kept, so the recorder must outlive its use here; null stops recording.
void Services::SetRecorder(Recorder* recorder) { context_->recorder = recorder; }
void Services::SetLog(LogFn log) { context_->log = std::move(log); }
// Null brings back the built-in presenter, so services find one either way. A presenter passed in
// stays the caller's to keep alive.
void Services::SetPresenter(AdPresenter* presenter) {
  context_->presenter = presenter != nullptr ? presenter : headless_.get();
}
double Services::time() const { return context_->scheduler.now(); }

}  // namespace services
