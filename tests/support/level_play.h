#pragma once
// One level played in-process by the autopilot from a fresh save folder, as the level tables do.
#include <cstdint>
#include <string>

namespace testing_support {

struct LevelOutcome {
  std::string result;  // "won", "failed", "none" or "boot failed: ..."
  int money = 0;
};

// 30 frames a game second keeps a full run cheap under the sanitizers; at most 90 game seconds.
LevelOutcome PlayLevel(int level, uint64_t seed, bool contrary);

// The levels that play from the start screen to a result today, and so must be won.
inline constexpr int kPlayableLevels[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12};

// Templates still being built, which may not reach a result yet; every other one must.
inline constexpr int kKnownOpenTemplates[] = {6, 10};

}  // namespace testing_support
