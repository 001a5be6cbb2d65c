#pragma once
// The extra values of jumps and punches, shared by the generic and the direct forms.
#include "engine/math.h"

namespace engine::detail {

inline Vec4 JumpExtra(float jumpPower, int numJumps) {
  return Vec4(jumpPower, static_cast<float>(numJumps < 1 ? 1 : numJumps), 0.0f, 0.0f);
}

inline Vec4 PunchExtra(int vibrato, float elasticity) {
  return Vec4(static_cast<float>(vibrato < 1 ? 1 : vibrato), Clamp01(elasticity), 0.0f, 0.0f);
}

}  // namespace engine::detail
