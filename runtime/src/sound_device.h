#pragma once
// The window's sound: SDL_mixer plays what the engine's audio system starts (effects on free
// channels, the music loop on the music stream). sim and render never open it.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class AudioSystem;
struct SoundEvent;
}  // namespace engine

namespace app {

class SoundDevice {
 public:
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the audio device and plays what `audio` starts from now on (and the loop it already
  // asks for). False with the reason when there is no device: the game goes on silent.
  bool Open(engine::AudioSystem& audio, std::string* error);
  void Close();
  bool open() const { return open_; }
  // The window's pause holds every channel and the loop where they are.
  void SetPaused(bool paused);

 private:
  struct Chunk;
  void OnEvent(const engine::SoundEvent& e);
  // The clip at a pitch in whole semitones, loaded or resampled once and kept.
  Chunk* Load(const std::string& path, int semitones);

  engine::AudioSystem* audio_ = nullptr;
  int observer_ = -1;
  bool open_ = false;
  int channels_ = 2;
  bool s16_ = true;  // the device mixes 16-bit samples, which the pitch resampling needs
  std::map<std::pair<std::string, int>, std::unique_ptr<Chunk>> chunks_;
  std::vector<std::string> failed_;  // files that would not load, told once each
  void* music_ = nullptr;            // Mix_Music*
};

}  // namespace app
