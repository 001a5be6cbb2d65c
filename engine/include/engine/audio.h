#pragma once
// Sound. Clips are the files of one data folder (sounds/gate_plus.wav is the clip "gate_plus");
// short effects play over each other, one music loop plays at a time, and effects and music are
// switched on and off separately. Every start that happens while its kind is on is reported to
// the observers (the device backend, traces, tests), so nothing here needs an audio device. The
// engine knows no sound of the game: the game plays clips by name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.h"

namespace engine {

struct SoundClip {
  std::string name;             // the file's stem
  std::filesystem::path path;   // the file
};

enum class SoundEventKind {
  Effect,       // an effect starts
  MusicStart,   // a loop starts (replacing any other)
  MusicStop,    // the loop stops
  EffectsStop,  // effects were switched off: whatever still rings stops
};

struct SoundEvent {
  SoundEventKind kind = SoundEventKind::Effect;
  std::string name;             // the clip; empty for the stops
  std::filesystem::path path;   // the clip's file; empty when no library is set
  float pitch = 1.0f;           // playback rate of an effect (2 = an octave up)
};

struct SoundOptions {
  float pitch = 1.0f;
  // The clip does not start again until this many unscaled seconds after its last start; a clip
  // starts at most once a frame in any case, so ten figures dying together make one sound.
  float minInterval = 0.0f;
};

class AudioSystem final : public System {
 public:
  using Observer = std::function<void(const SoundEvent&)>;

  // Reads the clip names from a folder (.wav and .ogg files; links are not followed). Until a
  // library is set every name plays, with no file (worlds of tests that have no data).
  void SetLibrary(const std::filesystem::path& folder);
  bool hasLibrary() const { return hasLibrary_; }
  const SoundClip* FindClip(std::string_view name) const;
  std::vector<std::string> clipNames() const;

  // Switching a kind off stops what of it is playing at once; music switched back on resumes the
  // loop that was asked for meanwhile.
  void SetEffectsOn(bool on);
  bool effectsOn() const { return effectsOn_; }
  void SetMusicOn(bool on);
  bool musicOn() const { return musicOn_; }

  // Starts an effect; false when effects are off, the clip is missing (one log line per name) or
  // it was held back by SoundOptions.
  bool Play(std::string_view name, const SoundOptions& options = {});
  // Makes `name` the loop; the loop already playing goes on without a restart.
  void PlayMusic(std::string_view name);
  void StopMusic();
  const std::string& music() const { return music_; }  // the loop asked for, also while music is off

  // The effect every screen button plays after its tap (empty: none).
  void SetButtonSound(std::string name) { buttonSound_ = std::move(name); }
  const std::string& buttonSound() const { return buttonSound_; }

  // Returns an id for RemoveObserver.
  int AddObserver(Observer o);
  void RemoveObserver(int id);

 private:
  struct LastStart {
    uint64_t frame = 0;
    double time = 0.0;
  };
  const SoundClip* Resolve(std::string_view name);
  void Tell(const SoundEvent& e);

  bool hasLibrary_ = false;
  std::map<std::string, SoundClip, std::less<>> clips_;
  std::vector<std::string> reportedMissing_;
  std::map<std::string, LastStart, std::less<>> lastStart_;
  bool effectsOn_ = true;
  bool musicOn_ = true;
  std::string music_;
  bool musicPlaying_ = false;
  std::string buttonSound_;
  int nextId_ = 1;
  std::vector<std::pair<int, Observer>> observers_;
};

// Static access through the current world, as game code calls it: Audio::Play("coin").
class Audio {
 public:
  static bool Play(std::string_view name, const SoundOptions& options = {});
  static void PlayMusic(std::string_view name);
  static void StopMusic();
  static void SetEffectsOn(bool on);
  static bool EffectsOn();
  static void SetMusicOn(bool on);
  static bool MusicOn();
};

}  // namespace engine
