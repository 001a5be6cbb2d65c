/*
 * Simulates the analytics SDK by recording calls and keeping a few flags. A dependency check
 * creates state shared by the returned task and the scheduler, which marks it completed on a later
 * tick; handlers attached to the task go through the same scheduler and read the same state.
 */
#include "services/analytics.h"

#include "context.h"
#include "services/services.h"

namespace services {

std::string_view DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "UnavailableOther";
}

struct DependencyTask::State {
  bool completed = false;
  DependencyStatus status = DependencyStatus::Available;
};

void DependencyTask::ContinueWithOnMainThread(Handler handler) {
  // A default-constructed task has no state or context, so its handler is dropped, as is an empty
  // one.
  if (!state_ || context_ == nullptr || !handler) return;
  // The check completes on the tick after it starts; a handler attached later runs on the tick after that.
  context_->scheduler.After(0.0, [state = state_, handler = std::move(handler)] { handler(state->status); });
}

bool DependencyTask::IsCompleted() const { return state_ && state_->completed; }

// The status is readable even before completion; a task without state gives UnavailableOther.
DependencyStatus DependencyTask::Result() const { return state_ ? state_->status : DependencyStatus::UnavailableOther; }

AnalyticsService& AnalyticsService::Instance() { return Services::Current().analytics(); }

DependencyTask AnalyticsService::CheckAndFixDependenciesAsync() {
  context_->Record(kServiceKind, "CheckAndFixDependenciesAsync");
  DependencyTask task;
  task.state_ = std::make_shared<DependencyTask::State>();
  task.context_ = context_;
  // Fixed when the check starts, so a later SetDependencyStatus or ResetState affects only
  // subsequent checks.
  task.state_->status = status_;
  // Scheduled before the caller can attach a handler. Both have zero delay and ties run in
  // scheduling order, so a handler attached at once sees the task completed.
  context_->scheduler.After(0.0, [state = task.state_] { state->completed = true; });
  return task;
}

void AnalyticsService::SetAnalyticsCollectionEnabled(bool enabled) {
  context_->Record(kServiceKind, "SetAnalyticsCollectionEnabled", Json{{"enabled", enabled}});
  // Only stored for collectionEnabled(); LogEvent records whatever the flag says.
  collectionEnabled_ = enabled;
}

void AnalyticsService::DefaultInstance() {
  context_->Record(kServiceKind, "DefaultInstance");
  defaultAppCreated_ = true;
}

void AnalyticsService::LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters) {
  Json params = Json::object();
  for (const auto& parameter : parameters) {
    // The visit keeps each value's own type, so integers and floats stay distinct in the trace. A
    // repeated name overwrites in place: a=1, b=2, a=3 gives a=3, b=2.
    std::visit([&](const auto& value) { params[parameter.name] = value; }, parameter.value);
  }
  context_->Record(kServiceKind, "LogEvent", Json{{"name", name}, {"params", std::move(params)}});
}

void AnalyticsService::ResetState() {
  status_ = DependencyStatus::Available;
  collectionEnabled_ = true;
  defaultAppCreated_ = false;
}

}  // namespace services
