#pragma once
// Tweens of screen elements; their target is the RectTransform component.
#include "engine/tween.h"
#include "engine/ui.h"

namespace engine {

TweenHandle DoAnchorPos(RectTransform& rect, Vec2 to, float duration);
TweenHandle DoAnchorPosX(RectTransform& rect, float to, float duration);
TweenHandle DoAnchorPosY(RectTransform& rect, float to, float duration);

// The pop every screen element shows when it appears: a scale about its centre and an opacity, eased
// from the moment it became active. It is worked out when drawing, not tweened: game code that kills
// an element's tweens cannot leave it half-popped, and nothing the game reads changes.
struct UiPop {
  float scale = 1.0f;
  float alpha = 1.0f;
};
inline constexpr float kUiPopSeconds = 0.32f;
// fullScreen: an element about the size of the screen only fades in; a growing backdrop looks broken.
UiPop UiPopAt(float secondsSinceAppeared, bool fullScreen);
UiPop UiPopOf(const RectTransform& rect, float unscaledNow);

}  // namespace engine
