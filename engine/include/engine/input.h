#pragma once
// Touches and key codes. Sources (a window, a script file, a test) push raw pointer and key
// events; the Input system turns them into per-frame touches with phases, polled once at the start
// of every frame, before any Update. The mouse is one more finger with id 0.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/world.h"

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vec2 position{0.0f};       // pixels from the bottom-left corner of the screen
  Vec2 deltaPosition{0.0f};  // movement since the previous frame, pixels
  float deltaTime = 0.0f;    // seconds since the touch last changed
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

// Key codes of a desk keyboard, as a window reports them; what a key does is the game's business.
// Letters and digits are their upper-case ASCII codes.
enum class KeyCode : uint16_t {
  None = 0,
  Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
  Alpha0 = '0', Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 'A', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 128, DownArrow, LeftArrow, RightArrow,
  F1 = 132, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
inline constexpr size_t kKeyCodeLimit = 144;  // every code above is below this
static_assert(static_cast<size_t>(KeyCode::F12) < kKeyCodeLimit);
// The script name of a code: "A".."Z", "0".."9", "Space", "Escape", "Return", "UpArrow", "F1"...;
// "?" for None or a value that names no key.
std::string_view KeyName(KeyCode k);
bool ParseKey(std::string_view name, KeyCode& out);

// One raw event from a source.
struct InputEvent {
  enum class Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
  Kind kind = Kind::PointerDown;
  int pointerId = 0;
  Vec2 position{0.0f};
  KeyCode key = KeyCode::None;
};

// Something that produces raw events; polled once per frame with the input clock (unscaled seconds).
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Poll(double now, std::vector<InputEvent>& out) = 0;
};

// Events pushed by hand (window backends, tests); delivered on the next poll.
class ManualInputSource final : public InputSource {
 public:
  void Push(const InputEvent& e) { pending_.push_back(e); }
  void Down(Vec2 p, int id = 0) { Push({InputEvent::Kind::PointerDown, id, p, KeyCode::None}); }
  void Move(Vec2 p, int id = 0) { Push({InputEvent::Kind::PointerMove, id, p, KeyCode::None}); }
  void Up(Vec2 p, int id = 0) { Push({InputEvent::Kind::PointerUp, id, p, KeyCode::None}); }
  void PressKey(KeyCode k) {
    Push({InputEvent::Kind::KeyDown, 0, {}, k});
    Push({InputEvent::Kind::KeyUp, 0, {}, k});
  }
  void Poll(double now, std::vector<InputEvent>& out) override;

 private:
  std::vector<InputEvent> pending_;
};

// One line of an input script: at time t (input clock, seconds) the event happens.
struct ScriptedInputEvent {
  double t = 0.0;
  InputEvent event;
};

// Bounds of a script line: times in game seconds, coordinates in pixels from the screen's corner.
inline constexpr double kMaxScriptSeconds = 36000.0;
inline constexpr double kMaxScriptCoordinate = 100000.0;

// Parses JSON lines {"t":s,"touch":"down|move|up","x":px,"y":px[,"id":n]} or {"t":s,"key":"N"}
// (a key by its KeyName).
// Blank lines are skipped. On the first bad line returns false with "FILE:LINE: message", on one
// line (control characters escaped).
bool ParseInputScript(std::string_view text, std::string_view fileName,
                      std::vector<ScriptedInputEvent>& out, std::string* error);

// Replays a parsed script: events whose time has come are delivered in file order. A key line is a
// press: down now, up on the following poll, so GetKeyDown sees it exactly once.
class ScriptedInputSource final : public InputSource {
 public:
  explicit ScriptedInputSource(std::vector<ScriptedInputEvent> events);
  // Reads and parses the file; nullptr with the error set when it cannot.
  static std::unique_ptr<ScriptedInputSource> FromFile(const std::string& path, std::string* error);
  void Poll(double now, std::vector<InputEvent>& out) override;
  bool finished() const { return next_ >= events_.size() && pendingUps_.empty(); }

 private:
  std::vector<ScriptedInputEvent> events_;
  size_t next_ = 0;
  std::vector<KeyCode> pendingUps_;
};

// The per-world input state. Static accessors read the current world's system.
class InputSystem final : public System {
 public:
  void AddSource(std::shared_ptr<InputSource> source);
  void ClearSources();
  // Sees every raw event the sources gave at each poll, in delivery order, with the input clock:
  // what a recording needs to drive the same game again through a script.
  using Tap = std::function<void(double now, const std::vector<InputEvent>& events)>;
  void SetTap(Tap tap) { tap_ = std::move(tap); }

  // Rebuilds this frame's touches and keys. `now` is the input clock: the world's unscaled
  // seconds since it began, so script times count from the start whenever this system was made.
  void Poll(float unscaledDeltaSeconds, double now);
  void BeginFrame() override;
  int Order() const override { return -100; }  // before anything reads touches

  const std::vector<Touch>& touches() const { return touches_; }
  bool KeyDown(KeyCode k) const { return IsKey(k) && keyDown_[Index(k)]; }
  bool KeyHeld(KeyCode k) const { return IsKey(k) && keyHeld_[Index(k)]; }
  bool KeyUp(KeyCode k) const { return IsKey(k) && keyUp_[Index(k)]; }
  double clock() const { return clock_; }

 private:
  static size_t Index(KeyCode k) { return static_cast<size_t>(k); }
  static bool IsKey(KeyCode k) { return k != KeyCode::None && Index(k) < kKeyCodeLimit; }
  struct Finger {
    int id = 0;
    Vec2 position{0.0f};
    Vec2 lastReported{0.0f};
    float sinceChange = 0.0f;
    bool began = false;   // went down since the last frame's touches were built
    bool lifted = false;  // went up; reported as Ended once, then dropped
  };
  Finger* FindFinger(int id);

  std::vector<std::shared_ptr<InputSource>> sources_;
  std::vector<InputEvent> scratch_;
  std::vector<Finger> fingers_;
  std::deque<InputEvent> deferred_;  // events held back so a same-frame down+up still shows Began
  std::vector<Touch> touches_;
  bool keyDown_[kKeyCodeLimit] = {};
  bool keyHeld_[kKeyCodeLimit] = {};
  bool keyUp_[kKeyCodeLimit] = {};
  double clock_ = 0.0;
  Tap tap_;
  std::vector<InputEvent> tapped_;
};

// Engine-style static access for game code.
class Input {
 public:
  static int touchCount();
  static Touch GetTouch(int index);  // a default touch for an index out of range
  static bool GetKeyDown(KeyCode k);
  static bool GetKey(KeyCode k);
  static bool GetKeyUp(KeyCode k);
  static bool GetMouseButton(int button);  // button 0: finger 0 is down
  static Vec2 mousePosition();             // last position of finger 0
};

}  // namespace engine
