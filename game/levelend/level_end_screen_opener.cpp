/*
 * Waits in a routine until the controller reports the highscore as checked, then for `delay` more
 * seconds, and activates the screen.
 */
#include "game/levelend/level_end_screen_opener.h"

#include "engine/world.h"
#include "game/levelend/level_end_controller.h"

namespace game {

void LevelEndScreenOpener::Describe(engine::TypeBuilder<LevelEndScreenOpener>& t) {
  t.Field("screen", &LevelEndScreenOpener::screen);
  t.Field("controller", &LevelEndScreenOpener::controller);
  t.Field("delay", &LevelEndScreenOpener::delay);
}

void LevelEndScreenOpener::OnEnable() {
  // `opened_` is set only after the delay, so enabling the component again once the screen has
  // opened starts no new wait.
  if (!opened_) StartRoutine(OpenWhenJudged());
}

LevelEndController* LevelEndScreenOpener::Controller() const {
  if (LevelEndController* c = controller.Get()) return c;
  return LevelEndController::instance.Get();
}

engine::Routine LevelEndScreenOpener::OpenWhenJudged() {
  co_await engine::WaitUntil([this] {
    // Looked up afresh on each test, so a controller that registers after the wait began still
    // counts.
    const LevelEndController* c = Controller();
    return c && c->highscoreChecked();
  });
  co_await engine::WaitSeconds(delay);
  opened_ = true;
  if (engine::GameObject* s = screen.Get()) s->SetActive(true);
}

}  // namespace game
