#pragma once
// One level played in-process by the autopilot from a fresh save folder, as the level tables do.
#include <cstdint>
#include <string>

namespace testing_support {

struct LevelOutcome {
  std::string result;  // "won", "failed", "none" or "boot failed: ..."
  int money = 0;
  int cityPaid = 0;  // what the record holds as paid into the city's areas, all fourteen together
};

// 30 frames a game second keeps a full run cheap under the sanitizers; at most 90 game seconds.
LevelOutcome PlayLevel(int level, uint64_t seed, bool contrary);

// The levels that play from the start screen to a result today, and so must be won.
inline constexpr int kPlayableLevels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The levels that end in the idle city: they bank no money, they pay into the city instead, and a
// first visit finishes area one at least.
inline constexpr int kCityLevels[] = {6, 10};
inline bool EndsInCity(int level) {
  for (int l : kCityLevels)
    if (l == level) return true;
  return false;
}

}  // namespace testing_support
