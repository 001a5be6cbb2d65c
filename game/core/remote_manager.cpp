#include "game/core/remote_manager.h"

#include "engine/json_data.h"
#include "engine/log.h"
#include "engine/text.h"
#include "engine/world.h"
#include "services/remote_config.h"

namespace game {

engine::Handle<RemoteManager> RemoteManager::instance;

namespace {
// Parses the remote text, or the default text when the remote one is not usable: a text that
// cannot be parsed falls back with one log line naming the key.
template <class T, class Check>
void ReadJsonValue(const char* key, const char* defaultText, T& out, Check check) {
  auto& rc = services::RemoteConfig::GetInstance();
  const std::string text = rc.Get(key, defaultText);
  std::string error;
  if (engine::ReadJsonInto(text, out, &error)) {
    error = check(out);
    if (error.empty()) return;
    rc.ReportUnusable(key, error, "text");
    out = T{};
  } else {
    engine::Warn(std::string("remote value \"") + key + "\" is not usable (" + engine::EscapeControls(error) +
                 "); using the default");
  }
  engine::ReadJsonInto(std::string_view(defaultText), out);
}

// The ranges a real game could use: a few times the defaults, and never 0 where the game divides
// or moves by the value. What lies outside (1e8 enemies, a zero speed) is no level at all.
constexpr size_t kMaxListEntries = 1000;

std::string CheckList(const char* name, const std::vector<int32_t>& list, int32_t lo, int32_t hi) {
  if (list.size() > kMaxListEntries)
    return std::string("has ") + std::to_string(list.size()) + " entries in " + name + ", more than " +
           std::to_string(kMaxListEntries);
  for (const int32_t v : list)
    if (v < lo || v > hi)
      return std::string("has ") + std::to_string(v) + " in " + name + ", outside [" + std::to_string(lo) + ", " +
             std::to_string(hi) + "]";
  return {};
}
}  // namespace

void RemoteManager::Describe(engine::TypeBuilder<RemoteManager>& t) {
  t.Field("interstitialFrequency", &RemoteManager::interstitialFrequency);
  t.Field("interstitialStartLevel", &RemoteManager::interstitialStartLevel);
  t.Field("moveSpeed", &RemoteManager::moveSpeed);
  t.Field("swerveSpeed", &RemoteManager::swerveSpeed);
  t.Field("oribelInput", &RemoteManager::oribelInput);
  t.Field("doubleTripleColorAreaStartingLevel", &RemoteManager::doubleTripleColorAreaStartingLevel);
  t.Field("NextLevelButtonDelay", &RemoteManager::NextLevelButtonDelay);
  t.Field("arcadeIdleInterstitial", &RemoteManager::arcadeIdleInterstitial);
  t.Field("arcadeExtraStackAmount", &RemoteManager::arcadeExtraStackAmount);
}

void RemoteManager::Awake() {
  if (engine::RegisterInstance(instance, this)) world().DontDestroyOnLoad(&gameObject());
  Fetch();
}

void RemoteManager::Fetch() {
  AI_options = aiRemoteOptions{};
  ReadJsonValue("AI_Options", kDefaultAiOptions, AI_options, [](const aiRemoteOptions& ai) {
    // Attack divides the other side's interval; counts become figures on the screen.
    std::string fault = CheckList("AI_Atk_lvl", ai.AI_Atk_lvl, 1, 50);
    if (fault.empty()) fault = CheckList("AI_Def_lvl", ai.AI_Def_lvl, 1, 50);
    if (fault.empty()) fault = CheckList("AI_Count", ai.AI_Count, 0, 100);
    return fault;
  });
  levelOptions = LevelOptions{};
  ReadJsonValue("LevelOptions_V6", kDefaultLevelOptions, levelOptions, [](const LevelOptions& levels) {
    std::string fault = CheckList("uniqueLevels", levels.uniqueLevels, 1, 1000);
    if (fault.empty()) fault = CheckList("recurringLevels", levels.recurringLevels, 1, 1000);
    return fault;
  });
  auto& rc = services::RemoteConfig::GetInstance();
  interstitialStartLevel = rc.GetInt("InterstitialStartLevel", 2, 0, 1000000);
  interstitialFrequency = rc.GetFloat("InterstitialFrequency", 30.0f, 0.0f, 3600.0f);
  moveSpeed = rc.GetFloat("MoveSpeed", 4.2f, 0.5f, 20.0f);
  swerveSpeed = rc.GetFloat("SwerveSpeed", 0.25f, 0.01f, 2.0f);
  oribelInput = rc.GetBool("OribelInput", false);
  doubleTripleColorAreaStartingLevel = rc.GetInt("DoubleTripleColorAreaStartingLevel", 15, 0, 1000000);
  NextLevelButtonDelay = rc.GetFloat("NextLevelButtonDelay", 5.0f, 0.0f, 60.0f);
  arcadeIdleInterstitial = rc.GetBool("ArcadeIdleInterstitial", false);
  arcadeExtraStackAmount = rc.GetInt("ArcadeExtraStackAmount", 100, 0, 500);
}

const RemoteManager& Remote() {
  if (RemoteManager* r = RemoteManager::instance.Get()) return *r;
  static const RemoteManager* defaults = [] {
    auto* m = new RemoteManager();  // never attached: only its field values are read
    engine::ReadJsonInto(std::string_view(kDefaultLevelOptions), m->levelOptions);
    engine::ReadJsonInto(std::string_view(kDefaultAiOptions), m->AI_options);
    return m;
  }();
  return *defaults;
}

}  // namespace game
