#pragma once
// The game's one seeded generator. Distributions are our own code so a seed gives the same
// sequence with every standard library.
#include <cstdint>
#include <random>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 5489u) { Seed(seed); }
  void Seed(uint64_t seed);
  int Range(int minInclusive, int maxExclusive);          // returns min when max <= min
  float Range(float minInclusive, float maxInclusive);    // both ends reachable
  float Value();                                          // [0, 1], both ends included
  uint64_t NextBits();                                    // raw 64 bits

 private:
  std::mt19937_64 gen_;
};

}  // namespace engine
