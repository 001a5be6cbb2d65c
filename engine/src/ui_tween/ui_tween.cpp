/*
 * Tweens a RectTransform's anchored position and works out the alpha and scale of an element that
 * has just appeared. The pop runs no tween: UiPopOf takes the element's age and size, and UiPopAt
 * turns them into values afresh on each call.
 */
#include "engine/ui_tween.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/ease.h"

namespace engine {

namespace {
// Direct tweens of the anchored position, guarded by the element: nothing is written once it is gone.
TweenTarget Owner(const RectTransform& rect) { return TweenTarget(static_cast<const Component*>(&rect)); }
}  // namespace

TweenHandle DoAnchorPos(RectTransform& rect, Vec2 to, float duration) {
  return ToField(&rect.anchoredPosition, to, duration, Owner(rect));
}
TweenHandle DoAnchorPosX(RectTransform& rect, float to, float duration) {
  return ToField(&rect.anchoredPosition.x, to, duration, Owner(rect));
}
TweenHandle DoAnchorPosY(RectTransform& rect, float to, float duration) {
  return ToField(&rect.anchoredPosition.y, to, duration, Owner(rect));
}

}  // namespace engine

namespace engine {

UiPop UiPopAt(float t, bool fullScreen) {
  UiPop p;
  if (t < 0.0f || t >= kUiPopSeconds) return p;
  const float x = t / kUiPopSeconds;
  // Full opacity comes a third of the way in: x = 0.2 gives 0.6.
  p.alpha = std::min(1.0f, x * 3.0f);
  // Scale starts at 0.35, and OutBack overshoots, so it passes 1 briefly before settling there.
  if (!fullScreen) p.scale = 0.35f + 0.65f * EaseValue(Ease::OutBack, x);
  return p;
}

UiPop UiPopOf(const RectTransform& rect, float unscaledNow) {
  const float t = unscaledNow - rect.appearedAt();
  if (t >= kUiPopSeconds) return {};
  const Vec2 size = rect.screenRect().size();
  // On a 1000 by 2000 screen, 800 by 1200 already counts as full, and such an element only fades.
  const bool full = size.x >= 0.8f * static_cast<float>(Screen::width()) && size.y >= 0.6f * static_cast<float>(Screen::height());
  return UiPopAt(t, full);
}

}  // namespace engine
