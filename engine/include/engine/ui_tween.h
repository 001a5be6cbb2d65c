#pragma once
// Tweens of screen elements; their target is the RectTransform component.
#include "engine/tween.h"
#include "engine/ui.h"

namespace engine {

TweenHandle DoAnchorPos(RectTransform& rect, Vec2 to, float duration);
TweenHandle DoAnchorPosX(RectTransform& rect, float to, float duration);
TweenHandle DoAnchorPosY(RectTransform& rect, float to, float duration);

}  // namespace engine
