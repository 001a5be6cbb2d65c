/*
 * Plays the engine's sound events through SDL_mixer. Open starts the device, subscribes to the
 * audio system and feeds a loop already wanted through OnEvent, the same path later events take.
 * OnEvent gets effects from Load, which caches a clip per path and semitone shift, while music is
 * a single stream replaced on each start. Close unsubscribes before it frees what playback uses,
 * so no event reaches a device being taken down.
 */
#include "sound_device.h"

#include "mixer_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "engine/audio.h"

namespace app {

namespace {
constexpr int kRate = 44100;
constexpr int kMixChannels = 16;
// Multiplied before dividing to stay in integers: with a maximum of 128 this gives 80, and the
// music volume below gives 38.
constexpr int kEffectVolume = MIX_MAX_VOLUME * 5 / 8;
constexpr int kMusicVolume = MIX_MAX_VOLUME * 3 / 10;  // the loops sit quietly under the effects
}  // namespace

// A loaded clip, or a resampled copy whose samples we own.
struct SoundDevice::Chunk {
  Mix_Chunk* chunk = nullptr;
  // Mix_QuickLoad_RAW keeps a pointer into this buffer instead of copying it, so the buffer must
  // not be resized once the chunk exists and must outlive it.
  std::vector<int16_t> samples;
  ~Chunk() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

SoundDevice::SoundDevice() = default;
SoundDevice::~SoundDevice() { Close(); }

bool SoundDevice::Open(engine::AudioSystem& audio, std::string* error) {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
    if (error) *error = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  int rate = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels_);
  s16_ = format == AUDIO_S16SYS;
  Mix_AllocateChannels(kMixChannels);
  Mix_VolumeMusic(kMusicVolume);
  open_ = true;
  audio_ = &audio;
  observer_ = audio.AddObserver([this](const engine::SoundEvent& e) { OnEvent(e); });
  // A loop asked for before the device opened starts now.
  if (audio.musicOn() && !audio.music().empty())
    if (const engine::SoundClip* clip = audio.FindClip(audio.music()))
      OnEvent({engine::SoundEventKind::MusicStart, clip->name, clip->path, 1.0f});
  return true;
}

void SoundDevice::Close() {
  if (!open_) return;
  if (audio_) audio_->RemoveObserver(observer_);
  audio_ = nullptr;
  // Playback stops before the clips and music are freed, and those go before Mix_CloseAudio shuts
  // the mixer.
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  if (music_) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
  music_ = nullptr;
  chunks_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
}

void SoundDevice::SetPaused(bool paused) {
  if (!open_) return;
  if (paused) {
    Mix_Pause(-1);
    Mix_PauseMusic();
  } else {
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }
}

SoundDevice::Chunk* SoundDevice::Load(const std::string& path, int semitones) {
  const auto key = std::make_pair(path, semitones);
  if (auto it = chunks_.find(key); it != chunks_.end()) return it->second.get();
  if (std::find(failed_.begin(), failed_.end(), path) != failed_.end()) return nullptr;
  auto c = std::make_unique<Chunk>();
  if (semitones == 0) {
    c->chunk = Mix_LoadWAV(path.c_str());
    if (!c->chunk) {
      failed_.push_back(path);
      std::cerr << "stackmen play: " << path << ": " << Mix_GetError() << "\n";
      return nullptr;
    }
    Mix_VolumeChunk(c->chunk, kEffectVolume);
  } else {
    // Resampled by linear interpolation from the clip as the device plays it (16-bit frames).
    Chunk* base = Load(path, 0);
    // The unshifted clip stands in when it cannot be resampled; null comes back only if the file
    // itself fails to load.
    if (!base || !s16_) return base;
    const auto* src = reinterpret_cast<const int16_t*>(base->chunk->abuf);
    const size_t ch = static_cast<size_t>(std::max(1, channels_));
    const size_t frames = base->chunk->alen / sizeof(int16_t) / ch;
    // Twelve semitones double the step: +12 gives 2.0 and half the frames, -12 gives 0.5 and twice
    // the frames.
    const double step = std::exp2(static_cast<double>(semitones) / 12.0);
    const auto outFrames = static_cast<size_t>(static_cast<double>(frames) / step);
    if (outFrames < 2 || frames < 2) return base;
    c->samples.resize(outFrames * ch);
    for (size_t i = 0; i < outFrames; ++i) {
      const double at = static_cast<double>(i) * step;
      // Leaves room for the i0 + 1 read. Shifting 100 frames down an octave, output frame 199
      // lands at 99.5: i0 is held at 98 and f at 1.0, so the last frame repeats.
      const auto i0 = std::min(static_cast<size_t>(at), frames - 2);
      const double f = std::min(1.0, at - static_cast<double>(i0));
      for (size_t k = 0; k < ch; ++k) {
        const double a = src[i0 * ch + k];
        const double b = src[(i0 + 1) * ch + k];
        c->samples[i * ch + k] = static_cast<int16_t>(std::lround(a + (b - a) * f));
      }
    }
    c->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c->samples.data()),
                                 static_cast<Uint32>(c->samples.size() * sizeof(int16_t)));
    if (!c->chunk) return base;
    Mix_VolumeChunk(c->chunk, kEffectVolume);
  }
  Chunk* out = c.get();
  chunks_[key] = std::move(c);
  return out;
}

void SoundDevice::OnEvent(const engine::SoundEvent& e) {
  switch (e.kind) {
    case engine::SoundEventKind::Effect: {
      if (e.path.empty()) return;
      // The floor keeps the logarithm finite for a pitch of zero or less, and gives -24 at 0.25. A
      // pitch of 1.5 gives about 7.02, rounded to 7.
      const int semitones = static_cast<int>(std::lround(12.0 * std::log2(std::max(0.25f, e.pitch))));
      if (Chunk* c = Load(e.path.string(), std::clamp(semitones, -24, 24))) Mix_PlayChannel(-1, c->chunk, 0);
      return;  // no free channel: this one is dropped, the others ring on
    }
    case engine::SoundEventKind::MusicStart: {
      if (e.path.empty()) return;
      // The old loop stops before the new file is tried, so a file that fails to load leaves
      // silence.
      Mix_HaltMusic();
      if (music_) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
      music_ = Mix_LoadMUS(e.path.string().c_str());
      if (!music_) {
        std::cerr << "stackmen play: " << e.path.string() << ": " << Mix_GetError() << "\n";
        return;
      }
      Mix_PlayMusic(static_cast<Mix_Music*>(music_), -1);
      return;
    }
    case engine::SoundEventKind::MusicStop: Mix_HaltMusic(); return;
    case engine::SoundEventKind::EffectsStop: Mix_HaltChannel(-1); return;
  }
}

}  // namespace app
