/*
 * Decides which sounds start and stop, and tells observers about it instead of playing anything
 * itself. Requests pass through Resolve, which looks the name up in the clip table, and then leave
 * through Tell as events. Effects are throttled per name, while music is one remembered track that
 * survives being switched off. The Audio functions at the end forward to the system of the current
 * world.
 */
#include "engine/audio.h"

#include <algorithm>
#include <system_error>

#include "engine/log.h"

namespace engine {

void AudioSystem::SetLibrary(const std::filesystem::path& folder) {
  // Set before the folder is opened, so an unreadable folder still counts as a library: the table
  // stays empty and requested names are reported missing.
  hasLibrary_ = true;
  clips_.clear();
  reportedMissing_.clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) {
    Warn("sound: no clip folder " + folder.string() + " (" + ec.message() + ")");
    return;
  }
  for (const auto& entry : it) {
    // A link could point outside the data folder; clips are plain files inside it.
    if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".wav" && ext != ".ogg") continue;
    const std::string name = entry.path().stem().string();
    clips_[name] = SoundClip{name, entry.path()};
  }
}

const SoundClip* AudioSystem::FindClip(std::string_view name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : &it->second;
}

std::vector<std::string> AudioSystem::clipNames() const {
  std::vector<std::string> out;
  for (const auto& [name, clip] : clips_) out.push_back(name);
  return out;
}

// With no library set, any name resolves to a shared default clip, so requests can still reach the
// observers. Otherwise an unknown name gives null and warns once, until SetLibrary clears the list
// of reported names.
const SoundClip* AudioSystem::Resolve(std::string_view name) {
  static const SoundClip kUnchecked;
  if (!hasLibrary_) return &kUnchecked;
  if (const SoundClip* c = FindClip(name)) return c;
  if (std::find(reportedMissing_.begin(), reportedMissing_.end(), name) == reportedMissing_.end()) {
    reportedMissing_.emplace_back(name);
    Warn("sound: no clip \"" + std::string(name) + "\"");
  }
  return nullptr;
}

// An observer removed during the call still gets this event; one added does not.
void AudioSystem::Tell(const SoundEvent& e) {
  // Copy: an observer may add or remove observers while being told.
  auto observers = observers_;
  for (auto& [id, o] : observers)
    if (o) o(e);
}

void AudioSystem::SetEffectsOn(bool on) {
  if (effectsOn_ == on) return;
  effectsOn_ = on;
  if (!on) Tell({SoundEventKind::EffectsStop, "", {}, 1.0f});
}

void AudioSystem::SetMusicOn(bool on) {
  if (musicOn_ == on) return;
  musicOn_ = on;
  if (!on && musicPlaying_) {
    // music_ is kept, so switching music on again restarts the same track.
    musicPlaying_ = false;
    Tell({SoundEventKind::MusicStop, "", {}, 1.0f});
  } else if (on && !music_.empty()) {
    if (const SoundClip* c = Resolve(music_)) {
      musicPlaying_ = true;
      Tell({SoundEventKind::MusicStart, music_, c->path, 1.0f});
    }
  }
}

bool AudioSystem::Play(std::string_view name, const SoundOptions& options) {
  if (!effectsOn_) return false;
  const SoundClip* clip = Resolve(name);
  if (!clip) return false;
  const Time& t = world().time();
  auto last = lastStart_.find(name);
  if (last != lastStart_.end()) {
    if (last->second.frame == t.frameCount) return false;
    // With minInterval 0.25 and a start at 2.0, a request at 2.125 is refused and one at 2.25
    // passes. Refused requests do not store a new start, so a steady stream of them cannot hold
    // the sound off for good.
    if (t.unscaledTimeAsDouble - last->second.time < static_cast<double>(options.minInterval)) return false;
  } else {
    last = lastStart_.emplace(std::string(name), LastStart{}).first;
  }
  // Stored before Tell, so an observer that plays the same name from its callback is refused by
  // the frame test.
  last->second = LastStart{t.frameCount, t.unscaledTimeAsDouble};
  Tell({SoundEventKind::Effect, std::string(name), clip->path, options.pitch});
  return true;
}

void AudioSystem::PlayMusic(std::string_view name) {
  if (name.empty()) {
    StopMusic();
    return;
  }
  if (music_ == name && (musicPlaying_ || !musicOn_)) return;
  const SoundClip* clip = Resolve(name);
  if (!clip) return;
  // Stored even while music is off, so SetMusicOn can start it later. An unknown name has already
  // returned, leaving the previous track in place.
  music_ = std::string(name);
  if (!musicOn_) return;
  musicPlaying_ = true;
  Tell({SoundEventKind::MusicStart, music_, clip->path, 1.0f});
}

void AudioSystem::StopMusic() {
  music_.clear();
  if (!musicPlaying_) return;
  musicPlaying_ = false;
  Tell({SoundEventKind::MusicStop, "", {}, 1.0f});
}

int AudioSystem::AddObserver(Observer o) {
  const int id = nextId_++;
  observers_.emplace_back(id, std::move(o));
  return id;
}

void AudioSystem::RemoveObserver(int id) {
  std::erase_if(observers_, [id](const auto& p) { return p.first == id; });
}

bool Audio::Play(std::string_view name, const SoundOptions& options) {
  return World::Current().system<AudioSystem>().Play(name, options);
}
void Audio::PlayMusic(std::string_view name) { World::Current().system<AudioSystem>().PlayMusic(name); }
void Audio::StopMusic() { World::Current().system<AudioSystem>().StopMusic(); }
void Audio::SetEffectsOn(bool on) { World::Current().system<AudioSystem>().SetEffectsOn(on); }
bool Audio::EffectsOn() { return World::Current().system<AudioSystem>().effectsOn(); }
void Audio::SetMusicOn(bool on) { World::Current().system<AudioSystem>().SetMusicOn(on); }
bool Audio::MusicOn() { return World::Current().system<AudioSystem>().musicOn(); }

}  // namespace engine
