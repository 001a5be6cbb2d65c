#pragma once
// Recording a played game as an input script, and the script lines only the app reads.
//
// A recording is an input script (JSON lines of touches and keys, see engine/input.h) with two
// more kinds of line, so that `stackmen sim --input` with the same seed plays the same game:
//   {"screen":[W,H]}                 the game's screen in pixels; touches are in its pixels
//   {"t":T,"ad":"finished|skipped"}  the shown ad was closed this way after the frame at input time T
// Touch and key lines carry the input clock of the frame that received them.
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/ads.h"

namespace engine {
class InputSystem;
class ScriptedInputSource;
}  // namespace engine

namespace app {

class InputRecorder {
 public:
  // Starts the file with the screen line. False with a one-line error when it cannot be written.
  bool Open(const std::string& path, int screenWidth, int screenHeight, std::string* error);
  // Every event the input system receives from now on is written.
  void Attach(engine::InputSystem& input);
  void Detach(engine::InputSystem& input);
  void Ad(double t, services::TavrinRewardedAdResult result);
  // False when some line could not be written.
  bool Close();
  uint64_t lines() const { return lines_; }
  const std::string& path() const { return path_; }

 private:
  void WriteLine(const std::string& line);
  std::ofstream out_;
  std::string path_;
  uint64_t lines_ = 0;
  bool failed_ = false;
};

struct AdClose {
  double t = 0.0;
  services::TavrinRewardedAdResult result = services::TavrinRewardedAdResult::Finished;
};

// What a script file holds besides touches and keys.
struct ScriptExtras {
  std::optional<std::pair<int, int>> screen;
  std::vector<AdClose> ads;
};

// Takes the app's own lines out of a script text (blanked, so the engine's line numbers still
// name the file's lines). False with "FILE:LINE: message" on a bad one.
bool SplitScriptExtras(std::string& text, std::string_view fileName, ScriptExtras& out, std::string* error);

// Reads a script file: its touches and keys, and its extras. Empty path: nothing, true.
bool LoadScriptFile(const std::string& path, std::shared_ptr<engine::ScriptedInputSource>& script,
                    ScriptExtras& extras, std::string* error);

// Closes each shown ad as the script says, at the same point between frames as when it was recorded.
class ScriptedAdPresenter final : public services::AdPresenter {
 public:
  explicit ScriptedAdPresenter(std::vector<AdClose> closes) : closes_(std::move(closes)) {}
  void Present(services::AdKind kind, std::function<void(services::TavrinRewardedAdResult)> done) override;
  // Before each frame, with the input clock of the frame just run.
  void Poll(double now);

 private:
  std::vector<AdClose> closes_;
  size_t next_ = 0;
  std::function<void(services::TavrinRewardedAdResult)> done_;
};

}  // namespace app
