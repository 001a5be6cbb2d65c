/*
 * Hands the core game component types to the engine's registry in a single call.
 */
#include "engine/reflect.h"
#include "game/core/ads_manager.h"
#include "game/core/first_scene_load.h"
#include "game/core/game_manager.h"
#include "game/core/level_progress.h"
#include "game/core/remote_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/core/sound.h"
#include "game/core/settings_panel.h"
#include "game/core/text_manager.h"
#include "game/register.h"

namespace game {

// A component type added to the core needs its own line here to be registered by this call. The
// list is not one type per header: ControllerFirebase and FB_Initialize come from ads_manager.h.
void RegisterCoreGameComponents(engine::Registry& r) {
  r.Register<FirstSceneLoad>();
  r.Register<SceneManagement>();
  r.Register<GameManager>();
  r.Register<SaveManager>();
  r.Register<VibrationSettings>();
  r.Register<SoundSettings>();
  r.Register<RemoteManager>();
  r.Register<AdsManager>();
  r.Register<ControllerFirebase>();
  r.Register<FB_Initialize>();
  r.Register<TextManager>();
  r.Register<playButton>();
  r.Register<SettingsPanel>();
  r.Register<LevelProgressBar>();
  r.Register<SettingsToggleRow>();
}

}  // namespace game
