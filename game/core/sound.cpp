/*
 * Stores the effects and music switches as integer preferences and passes them on to the engine's
 * audio. The preferences are the only record of the switches: the setters write them and apply
 * them at once, and ApplySoundSettings pushes both out again. SoundSettings runs that at Start and
 * after each toggle, then rewrites its labels from the stored values.
 */
#include "game/core/sound.h"

#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/prefs.h"
#include "engine/ui.h"

namespace game {

namespace {
constexpr float kCoinGap = 0.07f;  // seconds between coin starts: about four frames
}  // namespace

bool SoundEffectsOn() { return engine::PlayerPrefs::GetInt(kSoundOnKey, 1) != 0; }

void SetSoundEffects(bool on) {
  engine::PlayerPrefs::SetInt(kSoundOnKey, on ? 1 : 0);
  engine::Audio::SetEffectsOn(on);
}

bool MusicOn() { return engine::PlayerPrefs::GetInt(kMusicOnKey, 1) != 0; }

void SetMusic(bool on) {
  engine::PlayerPrefs::SetInt(kMusicOnKey, on ? 1 : 0);
  engine::Audio::SetMusicOn(on);
}

void ApplySoundSettings() {
  auto& audio = engine::World::Current().system<engine::AudioSystem>();
  audio.SetEffectsOn(SoundEffectsOn());
  audio.SetMusicOn(MusicOn());
  audio.SetButtonSound(sounds::kButtonTap);
}

void PlaySound(const char* name) { engine::Audio::Play(name); }

void PlayCoinSound(float progress) {
  engine::SoundOptions options;
  // The pitch doubles over the count-up: progress 0 gives 1, 0.5 gives about 1.41 and 1 gives 2.
  // Clamping holds progress outside 0..1 to that octave.
  options.pitch = std::exp2(std::clamp(progress, 0.0f, 1.0f));
  options.minInterval = kCoinGap;
  engine::Audio::Play(sounds::kCoin, options);
}

// ---- SoundSettings ----

void SoundSettings::Describe(engine::TypeBuilder<SoundSettings>& t) {
  t.Field("soundLabel", &SoundSettings::soundLabel);
  t.Field("musicLabel", &SoundSettings::musicLabel);
  t.Operation("CheckSound", &SoundSettings::CheckSound);
  t.Operation("ToggleSound", &SoundSettings::ToggleSound);
  t.Operation("ToggleMusic", &SoundSettings::ToggleMusic);
}

void SoundSettings::Start() { CheckSound(); }

void SoundSettings::CheckSound() {
  // Applied before the labels are looked up, so the switches take effect even when no label is
  // bound.
  ApplySoundSettings();
  if (engine::Text* t = soundLabel.Get()) t->text = SoundEffectsOn() ? "Sound: on" : "Sound: off";
  if (engine::Text* t = musicLabel.Get()) t->text = MusicOn() ? "Music: on" : "Music: off";
}

void SoundSettings::ToggleSound() {
  SetSoundEffects(!SoundEffectsOn());
  CheckSound();
}

void SoundSettings::ToggleMusic() {
  SetMusic(!MusicOn());
  CheckSound();
}

}  // namespace game
