#include "engine/ui_tween.h"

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
