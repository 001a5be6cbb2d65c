/*
 * Plays one level from boot to result with the autopilot as input source, then adds up what the
 * save record holds as paid into the city.
 */
#include "support/level_play.h"

#include <memory>

#include "runtime/autopilot.h"
#include "runtime/runtime.h"
#include "game/core/save_manager.h"
#include "support/game_fixture.h"

namespace testing_support {

LevelOutcome PlayLevel(int level, uint64_t seed, bool contrary) {
  // Declared before the runtime, so the folder is removed only after the runtime is gone.
  TempDir save;
  app::GameOptions options;
  options.dataDir = STACKMEN_DATA_DIR;
  options.saveDir = save.path();
  options.level = level;
  options.seed = seed;
  app::GameRuntime runtime;
  std::string error;
  if (!runtime.Boot(options, &error)) return {"boot failed: " + error, 0};
  app::Autopilot::Options pilot;
  pilot.contrary = contrary;
  runtime.AddInputSource(std::make_shared<app::Autopilot>(pilot));
  constexpr float kFrame = 1.0f / 30.0f;
  // 30 * 90 is 2700 frames, or 90 game seconds at 1/30 each. A level still undecided by then is
  // returned as "none".
  for (int frame = 0; frame < 30 * 90 && runtime.result() == "none"; ++frame) runtime.Frame(kFrame);
  int paid = 0;
  // With no SaveManager alive the sum stays 0. The record is read here because the runtime is
  // destroyed on return.
  if (const game::SaveManager* record = game::SaveManager::instance.Get())
    for (int32_t v : {record->MS_SpendAreaOne, record->MS_SpendAreaTwo, record->MS_SpendAreaThree, record->MS_SpendAreaFour,
                      record->MS_SpendAreaFive, record->MS_SpendAreaSix, record->MS_SpendAreaSeven, record->SB_MS_SpendAreaOne,
                      record->SB_MS_SpendAreaTwo, record->SB_MS_SpendAreaThree, record->SB_MS_SpendAreaFour,
                      record->SB_MS_SpendAreaFive, record->SB_MS_SpendAreaSix, record->SB_MS_SpendAreaSeven})
      paid += v;
  return {runtime.result(), runtime.money(), paid};
}

}  // namespace testing_support
