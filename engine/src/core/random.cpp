/*
 * Draws integers and floats from one generator, so every call advances the same sequence and the
 * order of calls decides the results.
 */
#include "engine/random.h"

namespace engine {

void Random::Seed(uint64_t seed) { gen_.seed(seed); }

uint64_t Random::NextBits() { return gen_(); }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened first, since the distance between two ints can exceed an int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Reject the low values that would make the modulo uneven.
  const uint64_t threshold = (0 - span) % span;
  uint64_t r = gen_();
  while (r < threshold) r = gen_();
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(r % span));
}

float Random::Value() {
  // 24 bits divided by 2^24 - 1: exact floats, both 0 and 1 reachable.
  return static_cast<float>(gen_() >> 40) / 16777215.0f;
}

float Random::Range(float minInclusive, float maxInclusive) {
  const float v = minInclusive + (maxInclusive - minInclusive) * Value();
  const float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
  const float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
  // Rounding can step just outside the bounds, which may also come reversed.
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace engine
