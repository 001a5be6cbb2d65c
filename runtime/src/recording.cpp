/*
 * Turns live input into a script of one JSON object per line, and reads such a script back for
 * replay. While recording, the tap on the input system and calls to Ad both end in WriteLine. On
 * replay, SplitScriptExtras takes out the screen size and ad results, then the engine parses the
 * remaining lines into an input source. ScriptedAdPresenter later hands the recorded results, in
 * order, to the ads that get shown.
 */
#include "runtime/recording.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/input.h"
#include "engine/text.h"

namespace app {

bool InputRecorder::Open(const std::string& path, int screenWidth, int screenHeight, std::string* error) {
  path_ = path;
  out_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_) {
    if (error) *error = path + ": cannot write the recording";
    return false;
  }
  WriteLine(nlohmann::json{{"screen", {screenWidth, screenHeight}}}.dump());
  return !failed_;
}

void InputRecorder::Attach(engine::InputSystem& input) {
  // The tap holds `this`, so Detach must run before the recorder is destroyed if the input system
  // lives on.
  input.SetTap([this](double now, const std::vector<engine::InputEvent>& events) {
    for (const engine::InputEvent& e : events) {
      nlohmann::ordered_json line;
      line["t"] = now;
      switch (e.kind) {
        case engine::InputEvent::Kind::PointerDown: line["touch"] = "down"; break;
        case engine::InputEvent::Kind::PointerMove: line["touch"] = "move"; break;
        case engine::InputEvent::Kind::PointerUp: line["touch"] = "up"; break;
        case engine::InputEvent::Kind::KeyDown: line["key"] = std::string(engine::KeyName(e.key)); break;
        // A script's key line is a press whose release comes with it, as every source gives them.
        case engine::InputEvent::Kind::KeyUp: continue;
      }
      if (line.contains("touch")) {
        // Written as doubles: a float converts exactly, so the replay reads the same position.
        line["x"] = static_cast<double>(e.position.x);
        line["y"] = static_cast<double>(e.position.y);
        line["id"] = e.pointerId;
      }
      WriteLine(line.dump());
    }
  });
}

void InputRecorder::Detach(engine::InputSystem& input) { input.SetTap(nullptr); }

void InputRecorder::Ad(double t, services::TavrinRewardedAdResult result) {
  nlohmann::ordered_json line;
  line["t"] = t;
  line["ad"] = std::string(services::RewardedResultName(result));
  WriteLine(line.dump());
}

void InputRecorder::WriteLine(const std::string& line) {
  if (!out_.is_open()) return;
  out_ << line << '\n';
  out_.flush();  // a game closed any way keeps what it recorded
  // A bad write is remembered, so Close still reports it after later calls.
  if (!out_) failed_ = true;
  ++lines_;
}

bool InputRecorder::Close() {
  if (out_.is_open()) {
    out_.close();
    if (!out_) failed_ = true;
  }
  return !failed_;
}

bool SplitScriptExtras(std::string& text, std::string_view fileName, ScriptExtras& out, std::string* error) {
  size_t pos = 0;
  size_t lineNo = 0;
  double previousAd = 0.0;
  auto fail = [&](const std::string& message) {
    if (error) *error = engine::EscapeControls(std::string(fileName) + ":" + std::to_string(lineNo) + ": " + message);
    return false;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    ++lineNo;
    const std::string_view line(text.data() + pos, end - pos);
    // Only lines that name "screen" or "ad" are ours; anything else is the engine's to judge.
    if (line.find("\"screen\"") != std::string_view::npos || line.find("\"ad\"") != std::string_view::npos) {
      // With exceptions off, broken JSON gives a value that is not an object, so the line stays in
      // the text for the engine's parser.
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_object() && j.contains("screen")) {
        const auto& s = j["screen"];
        if (j.size() != 1 || !s.is_array() || s.size() != 2 || !s[0].is_number_integer() || !s[1].is_number_integer())
          return fail("\"screen\" must be the only field, [width, height] in pixels");
        // Read as 64 bits so a huge number fails the range check below instead of being cut down
        // to a plausible int.
        const auto w = s[0].get<int64_t>();
        const auto h = s[1].get<int64_t>();
        if (w < 16 || h < 16 || w > 16384 || h > 16384) return fail("the screen must be 16 to 16384 pixels a side");
        if (out.screen) return fail("a second \"screen\" line");
        out.screen = std::make_pair(static_cast<int>(w), static_cast<int>(h));
        // Overwritten with the same number of spaces and the newline kept, so a fault found later
        // in the text still has the right line number.
        text.replace(pos, end - pos, end - pos, ' ');
      } else if (j.is_object() && j.contains("ad")) {
        if (j.size() != 2 || !j.contains("t") || !j["t"].is_number()) return fail("an \"ad\" line needs \"t\" and nothing else");
        const double t = j["t"].get<double>();
        // Equal times pass: ads at 4.0 and 4.0 are accepted, 4.0 then 3.5 is not. previousAd
        // starts at 0, so a negative first time fails too.
        if (!(t >= previousAd) || !(t <= engine::kMaxScriptSeconds))
          return fail("\"t\" of an ad must not go back and must be at most " +
                      std::to_string(static_cast<int>(engine::kMaxScriptSeconds)));
        const auto result = j["ad"].is_string() ? services::ParseRewardedResult(j["ad"].get<std::string>()) : std::nullopt;
        if (!result) return fail("\"ad\" must be finished, skipped or failed");
        out.ads.push_back({t, *result});
        previousAd = t;
        text.replace(pos, end - pos, end - pos, ' ');
      }
    }
    pos = end + 1;
  }
  return true;
}

bool LoadScriptFile(const std::string& path, std::shared_ptr<engine::ScriptedInputSource>& script,
                    ScriptExtras& extras, std::string* error) {
  // No path means no script: success, with `script` and `extras` left as they came.
  if (path.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = engine::EscapeControls(path) + ":0: cannot read the file";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (!SplitScriptExtras(text, path, extras, error)) return false;
  std::vector<engine::ScriptedInputEvent> events;
  if (!engine::ParseInputScript(text, path, events, error)) return false;
  script = std::make_shared<engine::ScriptedInputSource>(std::move(events));
  return true;
}

void ScriptedAdPresenter::Present(services::AdKind, std::function<void(services::TavrinRewardedAdResult)> done) {
  done_ = std::move(done);
}

void ScriptedAdPresenter::Poll(double now) {
  // At most one ad closes per call, and a result whose time has come waits until an ad is up. With
  // closes at 5.0 and 9.0, an ad presented at 6.0 takes the first one at the next poll. Once the
  // list runs out, an ad stays open.
  if (!done_ || next_ >= closes_.size() || closes_[next_].t > now) return;
  // Emptied before the call, because the callback may present another ad, and clearing done_
  // afterwards would lose that ad's callback.
  auto done = std::move(done_);
  done_ = nullptr;
  done(closes_[next_++].result);
}

}  // namespace app
