/*
 * Writes the level caption once at Start and watches for the input that begins the run. A suitable
 * touch sets the playing flag, turns on the outline, hides the upgrades, enables the camera follow
 * and reports the level start. The button then destroys itself, so the start happens once.
 */
#include "game/core/text_manager.h"

#include <string>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/desk_keys.h"
#include "game/core/game_manager.h"
#include "game/core/scene_management.h"
#include "game/economy/incremental.h"
#include "game/runner/camera_follow.h"
#include "game/track/color_system.h"
#include "services/orvex.h"

namespace game {

void TextManager::Describe(engine::TypeBuilder<TextManager>& t) { t.Field("levelText", &TextManager::levelText); }

void TextManager::Start() {
  if (engine::Text* text = levelText.Get()) text->text = "Level " + std::to_string(SceneManagement::loadLastIndex());
}

void playButton::Update() {
  GameManager* gm = GameManager::instance.Get();
  if (engine::Input::touchCount() > 0) {
    const engine::Touch touch = engine::Input::GetTouch(0);
    // Dividing by 1.25 keeps 80 percent of the height: on a screen 1000 high, a touch starts the
    // run only with y below 800.
    const bool lowerPart = touch.position.y < static_cast<float>(engine::Screen::height()) / 1.25f;
    // Only a touch that begins in this frame counts, and one over a UI object is left to that
    // object.
    if (touch.phase == engine::TouchPhase::Began && lowerPart && !engine::EventSystem::IsPointerOverGameObject(touch.fingerId)) {
      if (gm) gm->isPlaying = true;
      if (ColorSetManager* outline = ColorSetManager::instance.Get()) outline->EnableOutline();
      if (IncrementalManager* upgrades = IncrementalManager::instance.Get()) upgrades->gameObject().SetActive(false);
      if (engine::Camera* cam = engine::Camera::main())
        if (engine::Transform* rig = cam->transform().parent())
          if (auto* follow = rig->gameObject().GetComponent<CameraFollow>()) follow->SetEnabled(true);
      services::Orvex::LevelStarted(SceneManagement::loadLastIndex());
      world().Destroy(&gameObject());
      return;
    }
  }
  if (engine::Input::GetKeyDown(desk_keys::kStart)) {
    if (gm) gm->isPlaying = true;
    world().Destroy(&gameObject());
  }
}

}  // namespace game
