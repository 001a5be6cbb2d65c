/*
 * Start notes where the layout put the panel, moves it to x = 180 or -180, and SlideIn brings it
 * back over half a second.
 */
#include "game/economy/stat_panel.h"

#include "engine/ui.h"
#include "engine/ui_tween.h"
#include "engine/world.h"

namespace game {

namespace {
constexpr float kOffScreenX = 180.0f;
}  // namespace

void StatPanelAnimationBehaviour::Describe(engine::TypeBuilder<StatPanelAnimationBehaviour>& t) {
  t.Field("Right", &StatPanelAnimationBehaviour::Right);
  t.Field("initPosX", &StatPanelAnimationBehaviour::initPosX);
}

void StatPanelAnimationBehaviour::Start() {
  auto* rect = GetComponent<engine::RectTransform>();
  if (!rect) return;
  // Must be read before the next line overwrites x; it replaces any value set in data.
  initPosX = rect->anchoredPosition.x;
  rect->anchoredPosition.x = Right ? kOffScreenX : -kOffScreenX;
  StartRoutine(SlideIn());
}

engine::Routine StatPanelAnimationBehaviour::SlideIn() {
  co_await engine::WaitSeconds(0.1f);
  // Looked up again because the rect may be gone after the wait.
  if (auto* rect = GetComponent<engine::RectTransform>()) engine::DoAnchorPosX(*rect, initPosX, 0.5f);
}

}  // namespace game
