#pragma once
// Store in-app review flow.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace services {

namespace detail {
struct Context;
}

enum class ReviewErrorCode : int32_t {
  NoError = 0,
  PlayStoreNotFound,
  NoActiveFlow,
  ErrorUnknown,
};

std::string_view ReviewErrorCodeName(ReviewErrorCode code);

// What a successful request hands back, to be passed to LaunchReviewFlow.
struct ReviewInfo {
  uint64_t id = 0;
};

class ReviewManager {
 public:
  using RequestHandler = std::function<void(ReviewErrorCode, std::optional<ReviewInfo>)>;

  explicit ReviewManager(detail::Context& context) : context_(&context) {}

  static ReviewManager& Instance();

  // Completes at the next Tick with the configured error, and with info only when there is none.
  void RequestReviewFlow(RequestHandler done);
  // Returns false (and records "valid":false) for info this manager did not hand out.
  bool LaunchReviewFlow(const ReviewInfo& info);

  void SetRequestError(ReviewErrorCode error) { requestError_ = error; }
  uint64_t launches() const { return launches_; }

 private:
  friend class Services;
  void ResetState();

  detail::Context* context_;
  ReviewErrorCode requestError_ = ReviewErrorCode::NoError;
  uint64_t lastInfo_ = 0;
  uint64_t launches_ = 0;
};

}  // namespace services
