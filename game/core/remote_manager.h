#pragma once
// Tunable values fetched once at start-up from the publisher's remote configuration.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/json_data.h"
#include "engine/reflect.h"

namespace game {

struct LevelOptions {
  std::vector<int32_t> uniqueLevels;
  std::vector<int32_t> recurringLevels;
  static void DescribeJson(engine::JsonFields<LevelOptions>& f) {
    f.IntArray("uniqueLevels", &LevelOptions::uniqueLevels);
    f.IntArray("recurringLevels", &LevelOptions::recurringLevels);
  }
};

struct aiRemoteOptions {
  std::vector<int32_t> AI_Atk_lvl;
  std::vector<int32_t> AI_Def_lvl;
  std::vector<int32_t> AI_Count;
  static void DescribeJson(engine::JsonFields<aiRemoteOptions>& f) {
    f.IntArray("AI_Atk_lvl", &aiRemoteOptions::AI_Atk_lvl);
    f.IntArray("AI_Def_lvl", &aiRemoteOptions::AI_Def_lvl);
    f.IntArray("AI_Count", &aiRemoteOptions::AI_Count);
  }
};

inline constexpr const char* kDefaultLevelOptions =
    R"({"uniqueLevels":[1,2,3,4,5,6,7,8,9,10,11,12],"recurringLevels":[4,5,6,7,8,9,10,11,12]})";
inline constexpr const char* kDefaultAiOptions =
    R"({"AI_Atk_lvl":[1,1,1,1,1,2,3,3,3,4,4,4,3,4,5,3,3],"AI_Def_lvl":[1,1,1,1,2,2,3,3,3,3,2,4,2,4,4,3,2],"AI_Count":[8,15,15,16,17,13,21,23,21,22,16,13,14,23,17,19,15]})";


class RemoteManager : public engine::Component {
  ENGINE_COMPONENT(RemoteManager)
 public:
  static void Describe(engine::TypeBuilder<RemoteManager>& t);
  static engine::Handle<RemoteManager> instance;

  void Awake() override;

  LevelOptions levelOptions;
  aiRemoteOptions AI_options;
  float interstitialFrequency = 30.0f;
  int32_t interstitialStartLevel = 2;
  float moveSpeed = 4.2f;
  float swerveSpeed = 0.25f;
  bool oribelInput = false;
  int32_t doubleTripleColorAreaStartingLevel = 15;
  float NextLevelButtonDelay = 5.0f;
  bool arcadeIdleInterstitial = false;
  int32_t arcadeExtraStackAmount = 100;

  // Reads every value from the remote store (also used by tests on a bare component).
  void Fetch();
};

// The remote values in force: the registered instance's, or the code defaults when there is none
// (a level played without the start-up scene).
const RemoteManager& Remote();

}  // namespace game
