/*
 * Turns raw pointer and key events into the per-frame state that the static Input calls read.
 * Sources append events to a scratch list behind those put off from the previous frame, and
 * InputSystem::Poll applies them in order to its fingers and key flags, then rebuilds the touch
 * list. BeginFrame has to run before a frame's queries, since down, up and touch phases hold for
 * one poll only. A script of JSON lines can act as a source too: it is parsed whole into timed
 * events, which are released as the clock passes them.
 */
#include "engine/input.h"
#include "engine/json_data.h"
#include "engine/text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace engine {

namespace {
struct NamedKey {
  KeyCode code;
  std::string_view name;
};
// KeyName and ParseKey both search this table, so an entry added here works in both directions.
constexpr NamedKey kNamedKeys[] = {
    {KeyCode::Backspace, "Backspace"}, {KeyCode::Tab, "Tab"},       {KeyCode::Return, "Return"},
    {KeyCode::Escape, "Escape"},       {KeyCode::Space, "Space"},   {KeyCode::Delete, "Delete"},
    {KeyCode::UpArrow, "UpArrow"},     {KeyCode::DownArrow, "DownArrow"},
    {KeyCode::LeftArrow, "LeftArrow"}, {KeyCode::RightArrow, "RightArrow"},
};
// The position in this list is the offset from KeyCode::F1, so the order must match the enum and
// the enum values must be consecutive.
constexpr std::string_view kFunctionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
// One-character names ("A", "7") live here so KeyName can return a view of them.
constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
}  // namespace

std::string_view KeyName(KeyCode k) {
  const auto v = static_cast<size_t>(k);
  if (v >= '0' && v <= '9') return std::string_view(kCharacters + (v - '0'), 1);
  // Letters follow the ten digits in kCharacters: 'C' gives 10 + 2 = 12, the index of "C".
  if (v >= 'A' && v <= 'Z') return std::string_view(kCharacters + 10 + (v - 'A'), 1);
  const auto f1 = static_cast<size_t>(KeyCode::F1);
  if (v >= f1 && v < f1 + std::size(kFunctionKeys)) return kFunctionKeys[v - f1];
  for (const NamedKey& n : kNamedKeys)
    if (n.code == k) return n.name;
  return "?";
}

// Reverse of KeyName. The match is exact, so "a" or "escape" is refused, and out is left untouched
// on failure.
bool ParseKey(std::string_view name, KeyCode& out) {
  if (name.size() == 1 && ((name[0] >= '0' && name[0] <= '9') || (name[0] >= 'A' && name[0] <= 'Z'))) {
    out = static_cast<KeyCode>(name[0]);
    return true;
  }
  for (size_t i = 0; i < std::size(kFunctionKeys); ++i) {
    if (kFunctionKeys[i] == name) {
      out = static_cast<KeyCode>(static_cast<size_t>(KeyCode::F1) + i);
      return true;
    }
  }
  for (const NamedKey& n : kNamedKeys) {
    if (n.name == name) {
      out = n.code;
      return true;
    }
  }
  return false;
}

void ManualInputSource::Poll(double, std::vector<InputEvent>& out) {
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

// ---- script parsing ----

namespace {

// Checks one parsed line; returns an empty string when it is good.
std::string ParseLine(const nlohmann::json& j, double previousT, ScriptedInputEvent& ev) {
  if (!j.is_object()) return "expected a JSON object";
  // Unknown fields are refused before anything else is read, so a misspelt optional field such as
  // "id" gives an error instead of being ignored.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k != "t" && k != "touch" && k != "key" && k != "x" && k != "y" && k != "id")
      return "unknown field \"" + k + "\"";
  }
  if (!j.contains("t") || !j["t"].is_number()) return "missing number \"t\"";
  ev.t = j["t"].get<double>();
  // The negated comparison also refuses a NaN, which "ev.t < 0.0" would let through.
  if (!(ev.t >= 0.0)) return "\"t\" must not be negative";
  if (!(ev.t <= kMaxScriptSeconds)) return "\"t\" must be at most " + std::to_string(static_cast<int>(kMaxScriptSeconds));
  // Equal times are allowed, and such events keep their order in the file.
  // ScriptedInputSource::Poll stops at the first event still in the future, so it depends on this
  // ordering.
  if (ev.t < previousT) return "\"t\" is earlier than the line before";
  const bool hasTouch = j.contains("touch");
  const bool hasKey = j.contains("key");
  if (hasTouch == hasKey) return "needs exactly one of \"touch\" or \"key\"";
  if (hasKey) {
    if (!j["key"].is_string()) return "\"key\" must be a string";
    const auto name = j["key"].get<std::string>();
    KeyCode key{};
    if (!ParseKey(name, key)) return "unknown key \"" + name + "\"";
    // A key line stands for a whole press: the matching KeyUp is added when the event is released.
    if (j.contains("x") || j.contains("y") || j.contains("id")) return "a key line has no \"x\", \"y\" or \"id\"";
    ev.event.kind = InputEvent::Kind::KeyDown;
    ev.event.key = key;
    return {};
  }
  if (!j["touch"].is_string()) return "\"touch\" must be a string";
  const auto kind = j["touch"].get<std::string>();
  if (kind == "down") {
    ev.event.kind = InputEvent::Kind::PointerDown;
  } else if (kind == "move") {
    ev.event.kind = InputEvent::Kind::PointerMove;
  } else if (kind == "up") {
    ev.event.kind = InputEvent::Kind::PointerUp;
  } else {
    return "unknown touch \"" + kind + "\" (down, move or up)";
  }
  for (const char* axis : {"x", "y"}) {
    if (!j.contains(axis) || !j[axis].is_number()) return std::string("missing number \"") + axis + "\"";
  }
  const double x = j["x"].get<double>();
  const double y = j["y"].get<double>();
  // A touch far off the screen (1e39 is infinity as a float) would throw the leader off the track.
  if (!(std::fabs(x) <= kMaxScriptCoordinate) || !(std::fabs(y) <= kMaxScriptCoordinate))
    return "\"x\" and \"y\" must be within " + std::to_string(static_cast<int>(kMaxScriptCoordinate)) +
           " pixels of the screen's corner";
  ev.event.position = Vec2(static_cast<float>(x), static_cast<float>(y));
  if (j.contains("id")) {
    // The type check comes first because get on a non-number would throw.
    if (!j["id"].is_number_integer() || j["id"].get<long long>() < 0 || j["id"].get<long long>() > 1000)
      return "\"id\" must be an integer from 0 to 1000";
    ev.event.pointerId = j["id"].get<int>();
  }
  return {};
}

}  // namespace

bool ParseInputScript(std::string_view text, std::string_view fileName,
                      std::vector<ScriptedInputEvent>& out, std::string* error) {
  // Events gather here and reach out only when every line is good, so a failed parse leaves the
  // caller's list unchanged.
  std::vector<ScriptedInputEvent> parsed;
  size_t lineNo = 0;
  size_t pos = 0;
  double previousT = 0.0;
  // The <= lets an empty text, or the empty piece after a final newline, pass through once as a
  // blank line and end the loop there. Blank lines count in lineNo, so messages match what an
  // editor shows.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    ++lineNo;
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      if (end == text.size()) break;
      continue;
    }
    std::string message = JsonDepthFault(line);
    ScriptedInputEvent ev;
    if (message.empty()) {
      // The false turns parser exceptions off; bad JSON comes back as a discarded value instead.
      auto j = nlohmann::json::parse(line, nullptr, false);
      message = j.is_discarded() ? "not valid JSON" : ParseLine(j, previousT, ev);
    }
    if (!message.empty()) {
      // The message quotes the script's own text: one line, whatever it holds.
      if (error) *error = EscapeControls(std::string(fileName) + ":" + std::to_string(lineNo) + ": " + message);
      return false;
    }
    previousT = ev.t;
    parsed.push_back(ev);
    if (end == text.size()) break;
  }
  out = std::move(parsed);
  return true;
}

ScriptedInputSource::ScriptedInputSource(std::vector<ScriptedInputEvent> events)
    : events_(std::move(events)) {}

std::unique_ptr<ScriptedInputSource> ScriptedInputSource::FromFile(const std::string& path,
                                                                   std::string* error) {
  // Binary mode keeps line endings as stored, and the parser strips a trailing carriage return
  // itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ":0: cannot read the file";
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<ScriptedInputEvent> events;
  if (!ParseInputScript(ss.str(), path, events, error)) return nullptr;
  return std::make_unique<ScriptedInputSource>(std::move(events));
}

void ScriptedInputSource::Poll(double now, std::vector<InputEvent>& out) {
  // A slow frame releases everything it has passed: with events at 0.5, 0.6 and 1.0, a poll at 0.7
  // gives the first two and leaves next_ at the third.
  while (next_ < events_.size() && events_[next_].t <= now) {
    const InputEvent& e = events_[next_].event;
    out.push_back(e);
    if (e.kind == InputEvent::Kind::KeyDown) {
      InputEvent up = e;
      up.kind = InputEvent::Kind::KeyUp;
      out.push_back(up);  // the system holds it to the next frame
    }
    ++next_;
  }
}

// ---- per-frame state ----

void InputSystem::AddSource(std::shared_ptr<InputSource> source) {
  if (source) sources_.push_back(std::move(source));
}

void InputSystem::ClearSources() { sources_.clear(); }

// Unscaled time keeps touch durations and script timing independent of the game's time scale.
void InputSystem::BeginFrame() { Poll(world().time().unscaledDeltaTime, world().time().unscaledTimeAsDouble); }

// The pointer is good only until fingers_ next gains or loses an element.
InputSystem::Finger* InputSystem::FindFinger(int id) {
  for (auto& f : fingers_)
    if (f.id == id) return &f;
  return nullptr;
}

void InputSystem::Poll(float unscaledDeltaSeconds, double now) {
  clock_ = now;
  // Fingers reported as Ended last frame are gone now.
  fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.lifted; }),
                 fingers_.end());
  // Down and up flags last for one poll, while keyHeld_ carries over until a KeyUp is applied.
  std::fill(std::begin(keyDown_), std::end(keyDown_), false);
  std::fill(std::begin(keyUp_), std::end(keyUp_), false);
  for (auto& f : fingers_) f.sinceChange += unscaledDeltaSeconds;

  // Events put off last frame go first, as they are older than what the sources are about to add.
  // They are copied out and deferred_ is emptied because the loop below may put some off again.
  scratch_.assign(deferred_.begin(), deferred_.end());
  deferred_.clear();
  // Marks where new events begin. With two deferred and three new ones, tap_ receives just the
  // last three, having been given the deferred ones on an earlier poll.
  const size_t fresh = scratch_.size();
  for (auto& s : sources_) s->Poll(clock_, scratch_);
  if (tap_ && scratch_.size() > fresh) {
    tapped_.assign(scratch_.begin() + static_cast<std::ptrdiff_t>(fresh), scratch_.end());
    tap_(clock_, tapped_);
  }

  // A pointer or key that went down this frame cannot also go up this frame: the up and anything
  // after it for the same pointer/key waits for the next frame, so no tap or press is lost.
  std::vector<int> heldPointers;
  std::vector<KeyCode> heldKeys;
  auto pointerHeld = [&](int id) { return std::find(heldPointers.begin(), heldPointers.end(), id) != heldPointers.end(); };
  auto keyHeldBack = [&](KeyCode k) { return std::find(heldKeys.begin(), heldKeys.end(), k) != heldKeys.end(); };
  for (const InputEvent& e : scratch_) {
    switch (e.kind) {
      case InputEvent::Kind::PointerDown: {
        // Once a pointer's up has been put off, its later events must wait behind it, or they
        // would be applied out of order.
        if (pointerHeld(e.pointerId)) { deferred_.push_back(e); break; }
        Finger* f = FindFinger(e.pointerId);
        if (f) { f->position = e.position; break; }  // already down: a second down is a move
        Finger nf;
        nf.id = e.pointerId;
        nf.position = e.position;
        nf.lastReported = e.position;
        nf.began = true;
        fingers_.push_back(nf);
        break;
      }
      case InputEvent::Kind::PointerMove: {
        if (pointerHeld(e.pointerId)) { deferred_.push_back(e); break; }
        if (Finger* f = FindFinger(e.pointerId)) f->position = e.position;
        break;
      }
      case InputEvent::Kind::PointerUp: {
        if (pointerHeld(e.pointerId)) { deferred_.push_back(e); break; }
        Finger* f = FindFinger(e.pointerId);
        if (!f) break;
        // A down and up arriving together are spread out: this poll reports Began, the next
        // applies the deferred up and reports Ended, and the one after removes the finger.
        if (f->began) {
          heldPointers.push_back(e.pointerId);
          deferred_.push_back(e);
          break;
        }
        f->position = e.position;
        // The finger stays listed so that this frame can report it as Ended; the next poll erases
        // it.
        f->lifted = true;
        break;
      }
      case InputEvent::Kind::KeyDown: {
        if (!IsKey(e.key)) break;  // a source's stray value names no key
        if (keyHeldBack(e.key)) { deferred_.push_back(e); break; }
        // A repeated down for a key already held does not count as a new press.
        if (!keyHeld_[Index(e.key)]) keyDown_[Index(e.key)] = true;
        keyHeld_[Index(e.key)] = true;
        break;
      }
      case InputEvent::Kind::KeyUp: {
        if (!IsKey(e.key)) break;
        if (keyHeldBack(e.key)) { deferred_.push_back(e); break; }
        if (keyDown_[Index(e.key)]) {
          heldKeys.push_back(e.key);
          deferred_.push_back(e);
          break;
        }
        // An up for a key that was not held leaves no trace.
        if (keyHeld_[Index(e.key)]) keyUp_[Index(e.key)] = true;
        keyHeld_[Index(e.key)] = false;
        break;
      }
    }
  }

  touches_.clear();
  for (auto& f : fingers_) {
    Touch t;
    t.fingerId = f.id;
    t.position = f.position;
    // Began comes first, so a move in the same frame as the down is folded into the starting
    // position and gives no delta, now or later.
    if (f.began) {
      t.phase = TouchPhase::Began;
    } else if (f.lifted) {
      t.phase = TouchPhase::Ended;
      t.deltaPosition = f.position - f.lastReported;
    } else if (f.position != f.lastReported) {
      // Several moves in one frame become a single one: from 10 through 14 to 20 reports one Moved
      // with a delta of 10.
      t.phase = TouchPhase::Moved;
      t.deltaPosition = f.position - f.lastReported;
    } else {
      t.phase = TouchPhase::Stationary;
    }
    // Time since the last change, not the frame time: after two stationary frames of 0.1 s, a move
    // on the third reports 0.3.
    t.deltaTime = f.sinceChange;
    if (t.phase != TouchPhase::Stationary) f.sinceChange = 0.0f;
    f.lastReported = f.position;
    f.began = false;
    touches_.push_back(t);
  }
}

// ---- static access ----

namespace {
// Looked up on each call, so the queries follow whichever World is current.
InputSystem& Sys() { return World::Current().system<InputSystem>(); }
}  // namespace

int Input::touchCount() { return static_cast<int>(Sys().touches().size()); }

Touch Input::GetTouch(int index) {
  const auto& t = Sys().touches();
  if (index < 0 || static_cast<size_t>(index) >= t.size()) return Touch{};
  return t[static_cast<size_t>(index)];
}

bool Input::GetKeyDown(KeyCode k) { return Sys().KeyDown(k); }
bool Input::GetKey(KeyCode k) { return Sys().KeyHeld(k); }
bool Input::GetKeyUp(KeyCode k) { return Sys().KeyUp(k); }

bool Input::GetMouseButton(int button) {
  // Finger 0 plays the left button; other buttons read as up. A finger in its Ended frame already
  // counts as released.
  if (button != 0) return false;
  for (const auto& t : Sys().touches())
    if (t.fingerId == 0 && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return true;
  return false;
}

Vec2 Input::mousePosition() {
  // An Ended finger still counts here, so the release position can be read on that frame.
  // Afterwards the result is zero, not the last known position.
  for (const auto& t : Sys().touches())
    if (t.fingerId == 0) return t.position;
  return Vec2(0.0f);
}

}  // namespace engine
