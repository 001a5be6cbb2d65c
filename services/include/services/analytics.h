#pragma once
// Analytics service: dependency check, collection switch and typed events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services {

namespace detail {
struct Context;
}

enum class DependencyStatus : int32_t {
  Available = 0,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther,
};

std::string_view DependencyStatusName(DependencyStatus status);

// One named value of an event: text, 64-bit integer or 64-bit float.
struct AnalyticsParameter {
  using Value = std::variant<std::string, int64_t, double>;

  AnalyticsParameter(std::string parameterName, std::string text) : name(std::move(parameterName)), value(std::move(text)) {}
  AnalyticsParameter(std::string parameterName, const char* text) : name(std::move(parameterName)), value(std::string(text)) {}
  AnalyticsParameter(std::string parameterName, int64_t number) : name(std::move(parameterName)), value(number) {}
  AnalyticsParameter(std::string parameterName, int32_t number) : name(std::move(parameterName)), value(int64_t{number}) {}
  AnalyticsParameter(std::string parameterName, double number) : name(std::move(parameterName)), value(number) {}

  std::string name;
  Value value;
};

// The pending result of CheckAndFixDependenciesAsync.
class DependencyTask {
 public:
  using Handler = std::function<void(DependencyStatus)>;

  // The handler runs at the next Tick on the main thread, also when the check is already done.
  void ContinueWithOnMainThread(Handler handler);
  bool IsCompleted() const;
  DependencyStatus Result() const;  // meaningful once completed

 private:
  friend class AnalyticsService;
  struct State;
  std::shared_ptr<State> state_;
  detail::Context* context_ = nullptr;
};

class AnalyticsService {
 public:
  explicit AnalyticsService(detail::Context& context) : context_(&context) {}

  static AnalyticsService& Instance();

  DependencyTask CheckAndFixDependenciesAsync();
  void SetAnalyticsCollectionEnabled(bool enabled);
  // Touching the default app creates it.
  void DefaultInstance();
  void LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters);

  // What the next dependency check reports (Available unless a test says otherwise).
  void SetDependencyStatus(DependencyStatus status) { status_ = status; }
  bool collectionEnabled() const { return collectionEnabled_; }
  bool defaultAppCreated() const { return defaultAppCreated_; }

 private:
  friend class Services;
  void ResetState();

  detail::Context* context_;
  DependencyStatus status_ = DependencyStatus::Available;
  bool collectionEnabled_ = true;  // on unless switched off, as on a device
  bool defaultAppCreated_ = false;
};

}  // namespace services
