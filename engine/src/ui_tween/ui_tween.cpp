#include "engine/ui_tween.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/ease.h"

namespace engine {

namespace {
// The setter goes through a handle: the tween system drops tweens of dead targets, but the
// lambdas must not touch a freed component in between.
TweenHandle AnchorTween(RectTransform& rect, Vec2 to, float duration, bool useX, bool useY) {
  auto h = Handle<RectTransform>::From(&rect);
  return To<Vec2>(
             [h] { return h.Get() ? h->anchoredPosition : Vec2(0.0f); },
             [h, useX, useY](Vec2 v) {
               if (RectTransform* r = h.Get()) {
                 if (useX) r->anchoredPosition.x = v.x;
                 if (useY) r->anchoredPosition.y = v.y;
               }
             },
             to, duration)
      .SetTarget(TweenTarget(static_cast<const Component*>(&rect)));
}
}  // namespace

TweenHandle DoAnchorPos(RectTransform& rect, Vec2 to, float duration) {
  return AnchorTween(rect, to, duration, true, true);
}
TweenHandle DoAnchorPosX(RectTransform& rect, float to, float duration) {
  return AnchorTween(rect, Vec2(to, rect.anchoredPosition.y), duration, true, false);
}
TweenHandle DoAnchorPosY(RectTransform& rect, float to, float duration) {
  return AnchorTween(rect, Vec2(rect.anchoredPosition.x, to), duration, false, true);
}

}  // namespace engine

namespace engine {

UiPop UiPopAt(float t, bool fullScreen) {
  UiPop p;
  if (t < 0.0f || t >= kUiPopSeconds) return p;
  const float x = t / kUiPopSeconds;
  p.alpha = std::min(1.0f, x * 3.0f);
  if (!fullScreen) p.scale = 0.35f + 0.65f * EaseValue(Ease::OutBack, x);
  return p;
}

UiPop UiPopOf(const RectTransform& rect, float unscaledNow) {
  const float t = unscaledNow - rect.appearedAt();
  if (t >= kUiPopSeconds) return {};
  const Vec2 size = rect.screenRect().size();
  const bool full = size.x >= 0.8f * static_cast<float>(Screen::width()) && size.y >= 0.6f * static_cast<float>(Screen::height());
  return UiPopAt(t, full);
}

}  // namespace engine
