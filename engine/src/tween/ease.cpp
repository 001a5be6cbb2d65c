/*
 * Links easing values to their names and to their curves. EaseValue forwards to the inline
 * evaluator, while ParseEase and EaseName search one table in opposite directions. A listed value
 * therefore survives the trip to its name and back.
 */
#include "engine/ease.h"

#include <array>

#include "ease_curves.h"

namespace engine {
namespace {

struct Named {
  Ease ease;
  std::string_view name;
};

// Change the count together with the rows: too many rows fail to compile, but too few leave zeroed
// entries at the end.
constexpr std::array<Named, 31> kNames{{
    {Ease::Linear, "Linear"},
    {Ease::InSine, "InSine"}, {Ease::OutSine, "OutSine"}, {Ease::InOutSine, "InOutSine"},
    {Ease::InQuad, "InQuad"}, {Ease::OutQuad, "OutQuad"}, {Ease::InOutQuad, "InOutQuad"},
    {Ease::InCubic, "InCubic"}, {Ease::OutCubic, "OutCubic"}, {Ease::InOutCubic, "InOutCubic"},
    {Ease::InQuart, "InQuart"}, {Ease::OutQuart, "OutQuart"}, {Ease::InOutQuart, "InOutQuart"},
    {Ease::InQuint, "InQuint"}, {Ease::OutQuint, "OutQuint"}, {Ease::InOutQuint, "InOutQuint"},
    {Ease::InExpo, "InExpo"}, {Ease::OutExpo, "OutExpo"}, {Ease::InOutExpo, "InOutExpo"},
    {Ease::InCirc, "InCirc"}, {Ease::OutCirc, "OutCirc"}, {Ease::InOutCirc, "InOutCirc"},
    {Ease::InBack, "InBack"}, {Ease::OutBack, "OutBack"}, {Ease::InOutBack, "InOutBack"},
    {Ease::InElastic, "InElastic"}, {Ease::OutElastic, "OutElastic"}, {Ease::InOutElastic, "InOutElastic"},
    {Ease::InBounce, "InBounce"}, {Ease::OutBounce, "OutBounce"}, {Ease::InOutBounce, "InOutBounce"},
}};

}  // namespace

float EaseValue(Ease e, float t) { return detail::EaseCurve(e, t); }

// The match is exact, including case; on failure out keeps the caller's value.
bool ParseEase(std::string_view name, Ease& out) {
  for (const Named& n : kNames) {
    if (n.name == name) {
      out = n.ease;
      return true;
    }
  }
  return false;
}

std::string_view EaseName(Ease e) {
  for (const Named& n : kNames) {
    if (n.ease == e) return n.name;
  }
  // EvaluateCurve likewise treats a value without a case as linear.
  return "Linear";
}

}  // namespace engine
