#pragma once

#include <string_view>

namespace engine {

// Easing curves for tweens. OutQuad is the default of every tween.
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;

// Eased progress for t in [0, 1]; Back and Elastic leave [0, 1] in between, every curve maps 0 -> 0 and
// 1 -> 1 exactly. t outside [0, 1] is clamped.
float EaseValue(Ease e, float t);

// "OutQuad" <-> Ease::OutQuad, for level data and logs; false / "Linear" fallbacks are the caller's choice.
bool ParseEase(std::string_view name, Ease& out);
std::string_view EaseName(Ease e);

}  // namespace engine
