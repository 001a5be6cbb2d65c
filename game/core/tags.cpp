/*
 * Supplies the fixed list of tag names that the game's scene objects may use.
 */
#include "game/core/tags.h"

namespace game {

const std::vector<std::string>& GameTags() {
  // Built on the first call and shared by every later one; callers get a reference that stays
  // valid until the program shuts down, not a copy.
  static const std::vector<std::string> tags = {
      "StackMan",           "LevelEndStackMan", "Untagged",          "obstacle",         "Enemy",
      "ColorArea",          "PaintGate",        "EventArea",         "StackGroupObstacle", "LevelEndColorArea",
      "DroneArea",          "RainbowGateArea",  "RainbowColorArea",  "CountMastersZone", "CountMasterEnemy",
      "ColorStageGate",     "ColorDisabler",    "TurretActivator",   "LevelEndEnemy",    "PickerSpline",
      "GATE",               "CrowdColorArea",   "LevelEnd",          "endBlock",         "Animal",
      "Scooter",            "Building",         "FortunePartCollider", "LwMultiplier",   "TPlayer",
  };
  return tags;
}

}  // namespace game
