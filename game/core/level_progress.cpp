#include "game/core/level_progress.h"

#include <algorithm>
#include <limits>

#include "engine/ui.h"
#include "engine/world.h"
#include "game/levelend/level_end_controller.h"
#include "game/runner/player_movement.h"

namespace game {

void LevelProgressBar::Describe(engine::TypeBuilder<LevelProgressBar>& t) { t.Field("fill", &LevelProgressBar::fill); }

namespace {
// The nearest z where the run ends, searched the way each kind of level marks it.
std::optional<float> FinishZ(engine::World& w) {
  float z = std::numeric_limits<float>::max();
  for (const LevelEndFinishLine* line : w.FindObjectsOfType<LevelEndFinishLine>(true))
    z = std::min(z, line->transform().position().z);
  if (z == std::numeric_limits<float>::max())
    for (const char* tag : {"LevelEnd", "LevelEndColorArea"})
      for (const engine::GameObject* g : w.FindGameObjectsWithTag(tag)) z = std::min(z, g->transform().position().z);
  if (z == std::numeric_limits<float>::max()) return std::nullopt;
  return z;
}
}  // namespace

void LevelProgressBar::Update() {
  engine::Image* image = fill.Get();
  const PlayerMovement* pm = PlayerMovement::instance.Get();
  const engine::GameObject* leader = pm ? pm->mainCharacter.Get() : nullptr;
  if (!image || !leader) return;
  const float z = leader->transform().position().z;
  if (!startZ_) startZ_ = z;
  if (!finishZ_ && finishMissingAt_ != world().hierarchyVersion()) {
    finishZ_ = FinishZ(world());
    if (!finishZ_) finishMissingAt_ = world().hierarchyVersion();
  }
  if (!finishZ_ || *finishZ_ <= *startZ_) return;
  // Never back: a leader handed to a figure further behind does not undo the progress shown.
  image->fillAmount = std::max(image->fillAmount, engine::Clamp01((z - *startZ_) / (*finishZ_ - *startZ_)));
}

}  // namespace game
