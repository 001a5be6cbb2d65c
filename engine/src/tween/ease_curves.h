/*
 * Maps progress through a tween to eased progress. EaseCurve is the entry point: it settles NaN
 * and everything at or beyond the ends itself, answers two cheap curves directly and hands the
 * rest to EvaluateCurve. That function picks a formula by enumerator and builds the bounce curves
 * on OutBounce. On this path the formulas see only t strictly between 0 and 1, though Back and
 * Elastic results may leave that range.
 */
#pragma once
// The easing curves, inline so a tween pass evaluates them without a call; ease.cpp and the tween
// system share this one definition, so both give the same bits.
#include <cmath>
#include <numbers>

#include "engine/ease.h"

namespace engine::detail {

// Curves are evaluated in double so the end points and overshoots match the textbook formulas closely.
inline constexpr double kCurvePi = std::numbers::pi;
// Sets how far the Back curves overshoot: InBack dips to about -0.1 near t = 0.42.
inline constexpr double kCurveBack = 1.70158;
// InOutBack halves the height of each half, so it needs the larger constant to keep a dip of about
// 0.1.
inline constexpr double kCurveBackInOut = kCurveBack * 1.525;
// The sine's argument runs over 10t, so one swing lasts 0.3 of the tween; the in-out form runs
// over 20t and swings once per 0.225.
inline constexpr double kCurveElastic = 2.0 * kCurvePi / 3.0;
inline constexpr double kCurveElasticInOut = 2.0 * kCurvePi / 4.5;

// Four parabolas of equal steepness; the first reaches 1 at t = 1/d, and each later one is shifted
// and raised to dip less and return to 1. For t = 0.5 the second applies: t becomes -1/22, giving
// 0.015625 + 0.75 = 0.765625.
inline double OutBounce(double t) {
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (t < 1.0 / d) return n * t * t;
  if (t < 2.0 / d) { t -= 1.5 / d; return n * t * t + 0.75; }
  if (t < 2.5 / d) { t -= 2.25 / d; return n * t * t + 0.9375; }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

// Expects t in [0, 1]; above 1, for example, InCirc would take the root of a negative number.
inline double EvaluateCurve(Ease e, double t) {
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0 - std::cos(t * kCurvePi / 2.0);
    case Ease::OutSine: return std::sin(t * kCurvePi / 2.0);
    case Ease::InOutSine: return -(std::cos(kCurvePi * t) - 1.0) / 2.0;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1.0 - (1.0 - t) * (1.0 - t);
    // The second half mirrors the first about (0.5, 0.5): t = 0.25 gives 0.125 and t = 0.75 gives
    // 0.875.
    case Ease::InOutQuad: return t < 0.5 ? 2.0 * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 2.0) / 2.0;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1.0 - std::pow(1.0 - t, 3.0);
    case Ease::InOutCubic: return t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(-2.0 * t + 2.0, 3.0) / 2.0;
    case Ease::InQuart: return std::pow(t, 4.0);
    case Ease::OutQuart: return 1.0 - std::pow(1.0 - t, 4.0);
    case Ease::InOutQuart: return t < 0.5 ? 8.0 * std::pow(t, 4.0) : 1.0 - std::pow(-2.0 * t + 2.0, 4.0) / 2.0;
    case Ease::InQuint: return std::pow(t, 5.0);
    case Ease::OutQuint: return 1.0 - std::pow(1.0 - t, 5.0);
    case Ease::InOutQuint: return t < 0.5 ? 16.0 * std::pow(t, 5.0) : 1.0 - std::pow(-2.0 * t + 2.0, 5.0) / 2.0;
    // The power alone gives 2^-10, about 0.001, at t = 0, so the end is returned exactly.
    case Ease::InExpo: return t == 0.0 ? 0.0 : std::pow(2.0, 10.0 * t - 10.0);
    case Ease::OutExpo: return t == 1.0 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * t);
    case Ease::InOutExpo:
      if (t == 0.0 || t == 1.0) return t;
      return t < 0.5 ? std::pow(2.0, 20.0 * t - 10.0) / 2.0 : (2.0 - std::pow(2.0, -20.0 * t + 10.0)) / 2.0;
    case Ease::InCirc: return 1.0 - std::sqrt(1.0 - t * t);
    case Ease::OutCirc: return std::sqrt(1.0 - (t - 1.0) * (t - 1.0));
    case Ease::InOutCirc:
      return t < 0.5 ? (1.0 - std::sqrt(1.0 - 4.0 * t * t)) / 2.0
                     : (std::sqrt(1.0 - std::pow(-2.0 * t + 2.0, 2.0)) + 1.0) / 2.0;
    case Ease::InBack: return (kCurveBack + 1.0) * t * t * t - kCurveBack * t * t;
    case Ease::OutBack: return 1.0 + (kCurveBack + 1.0) * std::pow(t - 1.0, 3.0) + kCurveBack * std::pow(t - 1.0, 2.0);
    case Ease::InOutBack:
      return t < 0.5 ? (std::pow(2.0 * t, 2.0) * ((kCurveBackInOut + 1.0) * 2.0 * t - kCurveBackInOut)) / 2.0
                     : (std::pow(2.0 * t - 2.0, 2.0) * ((kCurveBackInOut + 1.0) * (2.0 * t - 2.0) + kCurveBackInOut) + 2.0) / 2.0;
    case Ease::InElastic:
      // Without this check t = 0 would give about -0.0005 instead of 0.
      if (t == 0.0 || t == 1.0) return t;
      return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((10.0 * t - 10.75) * kCurveElastic);
    case Ease::OutElastic:
      if (t == 0.0 || t == 1.0) return t;
      return std::pow(2.0, -10.0 * t) * std::sin((10.0 * t - 0.75) * kCurveElastic) + 1.0;
    case Ease::InOutElastic:
      if (t == 0.0 || t == 1.0) return t;
      return t < 0.5 ? -(std::pow(2.0, 20.0 * t - 10.0) * std::sin((20.0 * t - 11.125) * kCurveElasticInOut)) / 2.0
                     : (std::pow(2.0, -20.0 * t + 10.0) * std::sin((20.0 * t - 11.125) * kCurveElasticInOut)) / 2.0 + 1.0;
    // OutBounce reversed in both time and value, so the small bounces come first.
    case Ease::InBounce: return 1.0 - OutBounce(1.0 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce:
      // Each half replays a whole bounce at double speed and half height: t = 0.25 uses
      // OutBounce(0.5) and gives (1 - 0.765625) / 2 = 0.1171875.
      return t < 0.5 ? (1.0 - OutBounce(1.0 - 2.0 * t)) / 2.0 : (1.0 + OutBounce(2.0 * t - 1.0)) / 2.0;
  }
  return t;
}

// EaseValue's body: clamps t to [0, 1] and evaluates in double.
inline float EaseCurve(Ease e, float t) {
  if (!(t > 0.0f)) return 0.0f;  // also catches NaN
  if (t >= 1.0f) return 1.0f;
  const double d = static_cast<double>(t);
  // The default curve and Linear without the call into the whole table: most tweens use them.
  if (e == Ease::OutQuad) return static_cast<float>(1.0 - (1.0 - d) * (1.0 - d));
  if (e == Ease::Linear) return t;
  return static_cast<float>(EvaluateCurve(e, d));
}

}  // namespace engine::detail
