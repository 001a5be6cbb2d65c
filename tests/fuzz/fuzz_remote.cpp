// Remote values on hostile text: the configuration store, its typed getters, and the game's readers
// of JSON-valued keys (level lists and AI options), on the raw text and on each key's stored text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_data.h"
#include "fuzz_common.h"
#include "game/core/remote_manager.h"
#include "services/remote_config.h"
#include "services/services.h"

namespace {

// The parsed value is thrown away. What is checked is the refusal: a false return must come with
// an error that is not empty and fits on one line.
template <class T>
void ReadAs(std::string_view text) {
  T out{};
  std::string error;
  std::vector<std::string> missing;
  if (!engine::ReadJsonInto(text, out, &error, &missing)) {
    if (error.empty()) fuzz::Fault("refused without a reason", text);
    fuzz::RequireOneLine(error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  services::Services services;
  // Set before the load, so lines logged while the text is parsed go through the one-line check
  // too.
  services.SetLog([](std::string_view line) { fuzz::RequireOneLine(line); });
  services::RemoteConfig& rc = services.remoteConfig();
  rc.LoadText(text, "remote.json");
  static const char* const kKeys[] = {"LevelOptions_V6", "AI_Options", "InterstitialStartLevel",
                                      "InterstitialFrequency", "MoveSpeed", "OribelInput", "a", ""};
  for (const char* key : kKeys) {
    const std::string value = rc.Get(key, "{}");
    // The results of these three calls are dropped; they run only to show that converting the
    // stored text does not crash.
    rc.GetInt(key, 2);
    rc.GetFloat(key, 4.2f);
    rc.GetBool(key, false);
    const int32_t ranged = rc.GetInt(key, 2, 0, 100);
    const float rangedFloat = rc.GetFloat(key, 4.2f, 0.5f, 20.0f);
    // The float test is a negated in-range check because NaN fails both comparisons: written as
    // two out-of-range tests, it would let NaN through.
    if (ranged < 0 || ranged > 100 || !(rangedFloat >= 0.5f && rangedFloat <= 20.0f))
      fuzz::Fault("a value outside its range came back", text);
    ReadAs<game::LevelOptions>(value);
    ReadAs<game::aiRemoteOptions>(value);
  }
  // The whole input goes straight to the readers as well, so they meet text that the store's own
  // parsing would not hand on.
  ReadAs<game::LevelOptions>(text);
  ReadAs<game::aiRemoteOptions>(text);
  return 0;
}
