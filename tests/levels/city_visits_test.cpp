// Two visits to the city on one save: the first finishes area one, the second starts with it
// finished and pays on into the next areas.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/autopilot.h"
#include "runtime/runtime.h"
#include "game/core/save_manager.h"
#include "game/idle/spend_areas.h"
#include "support/game_fixture.h"

namespace {

struct Visit {
  std::string result;
  bool areaOneFinishedAtStart = false;
  int32_t areaOne = 0, areaTwo = 0, envOne = 0;
  int32_t paidPastOne = 0;  // into every area after the first pair
};

Visit PlayCity(const std::filesystem::path& saveDir, uint64_t seed) {
  app::GameOptions options;
  options.dataDir = STACKMEN_DATA_DIR;
  options.saveDir = saveDir;
  options.level = 6;
  options.seed = seed;
  app::GameRuntime runtime;
  std::string error;
  Visit v;
  if (!runtime.Boot(options, &error)) {
    v.result = "boot failed: " + error;
    return v;
  }
  runtime.AddInputSource(std::make_shared<app::Autopilot>());
  constexpr float kFrame = 1.0f / 30.0f;
  bool looked = false;
  for (int frame = 0; frame < 30 * 90 && runtime.result() == "none"; ++frame) {
    runtime.Frame(kFrame);
    if (!looked)
      for (game::SpendAreaBehaviour* a : runtime.world().FindObjectsOfType<game::SpendAreaBehaviour>(true))
        if (a->spendObjects == game::SpendAreaBehaviour::SpendAreas::spendAreaOne && a->requiredMoney > 0) {
          // Its first frame has run: a finished area is already on its way out.
          looked = true;
          v.areaOneFinishedAtStart = a->maxSpend;
        }
  }
  v.result = runtime.result();
  if (const game::SaveManager* save = game::SaveManager::instance.Get()) {
    v.areaOne = save->MS_SpendAreaOne;
    v.areaTwo = save->MS_SpendAreaTwo;
    v.envOne = save->SB_MS_SpendAreaOne;
    for (int32_t x : {save->MS_SpendAreaTwo, save->MS_SpendAreaThree, save->MS_SpendAreaFour, save->MS_SpendAreaFive,
                      save->MS_SpendAreaSix, save->MS_SpendAreaSeven, save->SB_MS_SpendAreaTwo, save->SB_MS_SpendAreaThree,
                      save->SB_MS_SpendAreaFour, save->SB_MS_SpendAreaFive, save->SB_MS_SpendAreaSix,
                      save->SB_MS_SpendAreaSeven})
      v.paidPastOne += x;
  }
  return v;
}

TEST(CityVisits, ALaterVisitStartsWithAreaOneFinishedAndPaysIntoTheNext) {
  testing_support::TempDir save;
  const Visit first = PlayCity(save.path(), 1);
  EXPECT_EQ(first.result, "won");
  EXPECT_FALSE(first.areaOneFinishedAtStart);
  EXPECT_GE(first.areaOne, 10);
  EXPECT_EQ(first.envOne, 5);
  const Visit second = PlayCity(save.path(), 2);
  EXPECT_EQ(second.result, "won");
  EXPECT_TRUE(second.areaOneFinishedAtStart);
  EXPECT_EQ(second.areaOne, first.areaOne);
  // The wheel's payout may finish area two on the first visit; the second pays on past it.
  EXPECT_GE(second.areaTwo, first.areaTwo);
  EXPECT_GT(second.paidPastOne, first.paidPastOne);
}

}  // namespace
