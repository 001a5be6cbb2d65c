#include "game/core/remote_manager.h"

#include "engine/json_data.h"
#include "engine/log.h"
#include "engine/world.h"
#include "services/remote_config.h"

namespace game {

engine::Handle<RemoteManager> RemoteManager::instance;

namespace {
// Parses the remote text, or the default text when the remote one is not usable: a text that
// cannot be parsed falls back with one log line naming the key.
template <class T>
void ReadJsonValue(const char* key, const char* defaultText, T& out) {
  const std::string text = services::RemoteConfig::GetInstance().Get(key, defaultText);
  std::string error;
  if (engine::ReadJsonInto(text, out, &error)) return;
  engine::Warn(std::string("remote value \"") + key + "\" is not usable (" + error + "); using the default");
  engine::ReadJsonInto(std::string_view(defaultText), out);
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
  ReadJsonValue("AI_Options", kDefaultAiOptions, AI_options);
  levelOptions = LevelOptions{};
  ReadJsonValue("LevelOptions_V6", kDefaultLevelOptions, levelOptions);
  auto& rc = services::RemoteConfig::GetInstance();
  interstitialStartLevel = rc.GetInt("InterstitialStartLevel", 2);
  interstitialFrequency = rc.GetFloat("InterstitialFrequency", 30.0f);
  moveSpeed = rc.GetFloat("MoveSpeed", 4.2f);
  swerveSpeed = rc.GetFloat("SwerveSpeed", 0.25f);
  oribelInput = rc.GetBool("OribelInput", false);
  doubleTripleColorAreaStartingLevel = rc.GetInt("DoubleTripleColorAreaStartingLevel", 15);
  NextLevelButtonDelay = rc.GetFloat("NextLevelButtonDelay", 5.0f);
  arcadeIdleInterstitial = rc.GetBool("ArcadeIdleInterstitial", false);
  arcadeExtraStackAmount = rc.GetInt("ArcadeExtraStackAmount", 100);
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
