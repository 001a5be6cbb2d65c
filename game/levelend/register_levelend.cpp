/*
 * Adds the level end's component types to the registry the caller passes in: money, blocks, drone
 * and AI areas, the fight and the closing screens. RegisterGameComponents runs it between the idle
 * and the runner subsystems. The types are listed by hand, so a new level-end component needs a
 * line of its own here.
 */
#include "engine/reflect.h"
#include "game/economy/stat_manager.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/drone_color_area.h"
#include "game/levelend/level_end_ai.h"
#include "game/levelend/level_end_blocks.h"
#include "game/levelend/level_end_controller.h"
#include "game/levelend/level_end_fight.h"
#include "game/levelend/level_end_screen_opener.h"
#include "game/levelend/win_summary.h"
#include "game/register.h"

namespace game {

void RegisterLevelEndComponents(engine::Registry& r) {
  r.Register<DiamondCollect>();
  r.Register<LevelEndController>();
  r.Register<EndBlockBehaviour>();
  r.Register<LevelEndCamTarget>();
  r.Register<EndTextBehaviour>();
  r.Register<LevelEndHider>();
  r.Register<LevelEndFinishLine>();
  r.Register<LevelEndScreenOpener>();
  r.Register<WinScreenSummary>();
  r.Register<DroneColorArea>();
  r.Register<DroneAreaPartBehaviour>();
  r.Register<DroneBehaviour>();
  r.Register<LevelEndAISystem>();
  r.Register<LevelEndAIColorArea>();
  r.Register<LevelEndEnemyBehaviour>();
  r.Register<LevelEndSelectBasedOnLevel>();
  r.Register<LevelEndAIStarter>();
  // The starter holds a typed handle to the manager, so the two belong in the registry together.
  r.Register<LevelEndFightManager>();
  r.Register<LevelEndFightStarter>();
  // The fight's stat panel reads the fight, so it registers with it.
  r.Register<StatManager>();
  r.Register<LevelEndBlockManager>();
  r.Register<LevelEndBlockBehaviour>();
}

}  // namespace game
