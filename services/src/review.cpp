/*
 * Simulates a review prompt in two steps. RequestReviewFlow delivers a numbered ReviewInfo through
 * the scheduler, and LaunchReviewFlow accepts only numbers already handed out.
 */
#include "services/review.h"

#include "context.h"
#include "services/services.h"

namespace services {

std::string_view ReviewErrorCodeName(ReviewErrorCode code) {
  switch (code) {
    case ReviewErrorCode::NoError: return "NoError";
    case ReviewErrorCode::PlayStoreNotFound: return "PlayStoreNotFound";
    case ReviewErrorCode::NoActiveFlow: return "NoActiveFlow";
    case ReviewErrorCode::ErrorUnknown: return "ErrorUnknown";
  }
  return "ErrorUnknown";
}

ReviewManager& ReviewManager::Instance() { return Services::Current().review(); }

void ReviewManager::RequestReviewFlow(RequestHandler done) {
  context_->Record(kServiceKind, "RequestReviewFlow");
  // Even with no delay the callback waits for a later Tick. requestError_ is read then, so a
  // change made after the request still counts.
  context_->scheduler.After(0.0, [this, done = std::move(done)] {
    if (!done) return;
    if (requestError_ != ReviewErrorCode::NoError) {
      done(requestError_, std::nullopt);
      return;
    }
    done(ReviewErrorCode::NoError, ReviewInfo{++lastInfo_});
  });
}

bool ReviewManager::LaunchReviewFlow(const ReviewInfo& info) {
  // With lastInfo_ at 3, ids 1 to 3 pass while 0 and 4 fail.
  const bool valid = info.id != 0 && info.id <= lastInfo_;
  context_->Record(kServiceKind, "LaunchReviewFlow", Json{{"info", info.id}, {"valid", valid}});
  if (valid) ++launches_;
  return valid;
}

// lastInfo_ is kept, so ids are not handed out twice.
void ReviewManager::ResetState() {
  requestError_ = ReviewErrorCode::NoError;
  launches_ = 0;
}

}  // namespace services
