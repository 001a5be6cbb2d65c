#pragma once
// The game's sounds: the clip names it plays at its moments, the two stored switches (effects,
// music) and the start-screen buttons that flip them. Sounds follow the moments that already
// give haptic feedback or change the screen; they never change what happens.
#include "engine/reflect.h"

namespace engine {
class Text;
}

namespace game {

// Clip names: files in data/sounds.
namespace sounds {
inline constexpr const char* kGatePlus = "gate_plus";
inline constexpr const char* kGateMinus = "gate_minus";  // minus gates and every figure death
inline constexpr const char* kRingBreak = "ring_break";
inline constexpr const char* kPaintGate = "paint_gate";
inline constexpr const char* kTurretShot = "turret_shot";
inline constexpr const char* kCoin = "coin";
inline constexpr const char* kTowerStep = "tower_step";
inline constexpr const char* kBlockHighscore = "block_highscore";
inline constexpr const char* kFightClash = "fight_clash";
inline constexpr const char* kCrowdFall = "crowd_fall";
inline constexpr const char* kCityThrow = "city_throw";                // city: money thrown into an area
inline constexpr const char* kBuildingFinished = "building_finished";  // city: an area completed
inline constexpr const char* kButtonTap = "button_tap";
inline constexpr const char* kWin = "win";
inline constexpr const char* kLose = "lose";
inline constexpr const char* kMusicRun = "music_run";
inline constexpr const char* kMusicCity = "music_city";  // city: engine::Audio::PlayMusic(sounds::kMusicCity)
}  // namespace sounds

// Preference keys, 1 = on (the default).
inline constexpr const char* kSoundOnKey = "SoundOn";
inline constexpr const char* kMusicOnKey = "MusicOn";

bool SoundEffectsOn();
void SetSoundEffects(bool on);  // stores it and applies it at once
bool MusicOn();
void SetMusic(bool on);
// Applies both stored switches to the engine's audio and names the button sound.
void ApplySoundSettings();

// Plays an effect by name; the one-line hook for game code.
void PlaySound(const char* name);
// One coin of a count-up, `progress` 0..1 through it: at most one start every few frames, rising
// an octave over the count-up, so a flood of coins is one rising sound.
void PlayCoinSound(float progress);

// The start screen's sound and music switches; each label reads its current state. The
// operations are callable by name, so a settings panel can bind them too.
class SoundSettings : public engine::Component {
  ENGINE_COMPONENT(SoundSettings)
 public:
  static void Describe(engine::TypeBuilder<SoundSettings>& t);
  void Start() override;

  void CheckSound();   // applies the stored switches and shows them
  void ToggleSound();  // sound effects on / off
  void ToggleMusic();

  engine::Handle<engine::Text> soundLabel;
  engine::Handle<engine::Text> musicLabel;
};

}  // namespace game
