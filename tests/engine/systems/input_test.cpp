/*
 * Checks input from script text to the state a game reads. ParseInputScript turns lines of JSON
 * into timed events or an error that starts with file and line, and ScriptedInputSource replays
 * those events against the world clock; ManualInputSource takes events straight from the test.
 * Either source is added to the world's InputSystem, and running a world frame turns what is due
 * into touches and keys, which the static engine::Input functions then report. Tests therefore
 * queue first, run a frame, and query last.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/world.h"

namespace {

using engine::InputEvent;
using engine::Touch;
using engine::TouchPhase;

TEST(InputScript, ParsesGoodLines) {
  // Five lines for four events: the blank line is skipped, a carriage return before the newline
  // does no harm, and the last line needs no newline. Two lines may also share the same time.
  const std::string text =
      "{\"t\":0,\"touch\":\"down\",\"x\":10,\"y\":20}\n"
      "\n"
      "{\"t\":0.5,\"touch\":\"move\",\"x\":15.5,\"y\":20,\"id\":1}\r\n"
      "{\"t\":0.5,\"key\":\"Space\"}\n"
      "{\"t\":1,\"touch\":\"up\",\"x\":15,\"y\":21}";
  std::vector<engine::ScriptedInputEvent> events;
  std::string error;
  ASSERT_TRUE(engine::ParseInputScript(text, "run.jsonl", events, &error)) << error;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].event.kind, InputEvent::Kind::PointerDown);
  EXPECT_EQ(events[0].event.position, engine::Vec2(10, 20));
  EXPECT_EQ(events[1].event.kind, InputEvent::Kind::PointerMove);
  EXPECT_EQ(events[1].event.pointerId, 1);
  EXPECT_DOUBLE_EQ(events[1].t, 0.5);
  EXPECT_EQ(events[2].event.kind, InputEvent::Kind::KeyDown);
  EXPECT_EQ(events[2].event.key, engine::KeyCode::Space);
  EXPECT_EQ(events[3].event.kind, InputEvent::Kind::PointerUp);
}

TEST(InputScript, EachMalformedLineNamesFileAndLine) {
  const std::string good = "{\"t\":0,\"key\":\"N\"}\n";
  struct Case {
    std::string line;
    std::string message;
  };
  // The messages are compared in full, so changing their wording means changing this table. Key
  // names are case sensitive, and a field that the line's kind does not use is an error rather
  // than ignored.
  const std::vector<Case> cases = {
      {"{\"t\":1,\"touch\":\"down\"", "not valid JSON"},
      {"[1,2]", "expected a JSON object"},
      {"{\"touch\":\"down\",\"x\":1,\"y\":1}", "missing number \"t\""},
      {"{\"t\":\"soon\",\"key\":\"N\"}", "missing number \"t\""},
      {"{\"t\":-1,\"key\":\"N\"}", "\"t\" must not be negative"},
      {"{\"t\":1}", "needs exactly one of \"touch\" or \"key\""},
      {"{\"t\":1,\"key\":\"N\",\"touch\":\"up\",\"x\":1,\"y\":1}", "needs exactly one of \"touch\" or \"key\""},
      {"{\"t\":1,\"touch\":\"tap\",\"x\":1,\"y\":1}", "unknown touch \"tap\" (down, move or up)"},
      {"{\"t\":1,\"touch\":\"down\",\"y\":1}", "missing number \"x\""},
      {"{\"t\":1,\"touch\":\"down\",\"x\":1,\"y\":\"top\"}", "missing number \"y\""},
      {"{\"t\":1,\"touch\":\"down\",\"x\":1,\"y\":1,\"id\":-2}", "\"id\" must be an integer from 0 to 1000"},
      {"{\"t\":1,\"key\":\"q\"}", "unknown key \"q\""},
      {"{\"t\":1,\"key\":\"F13\"}", "unknown key \"F13\""},
      {"{\"t\":1,\"key\":7}", "\"key\" must be a string"},
      {"{\"t\":1,\"key\":\"N\",\"x\":3}", "a key line has no \"x\", \"y\" or \"id\""},
      {"{\"t\":1,\"key\":\"N\",\"repeat\":2}", "unknown field \"repeat\""},
  };
  for (const Case& c : cases) {
    std::vector<engine::ScriptedInputEvent> events;
    std::string error;
    // The bad line is line 3: a good line and a blank line come first.
    EXPECT_FALSE(engine::ParseInputScript(good + "\n" + c.line + "\n" + good, "in/run.jsonl", events, &error))
        << c.line;
    EXPECT_EQ(error, "in/run.jsonl:3: " + c.message) << c.line;
    // The good first line has been read by then, but a failed parse must not hand over part of a
    // script.
    EXPECT_TRUE(events.empty());
  }
}

TEST(InputScript, TimeGoingBackwardsIsAnError) {
  std::vector<engine::ScriptedInputEvent> events;
  std::string error;
  // Going from 2 back to 1 fails, and the error names the later of the two lines. Equal times are
  // accepted, as the first test shows.
  EXPECT_FALSE(engine::ParseInputScript("{\"t\":2,\"key\":\"N\"}\n{\"t\":1,\"key\":\"S\"}", "f", events, &error));
  EXPECT_EQ(error, "f:2: \"t\" is earlier than the line before");
}

TEST(InputScript, MissingFileIsReported) {
  std::string error;
  EXPECT_EQ(engine::ScriptedInputSource::FromFile("/nonexistent/x.jsonl", &error), nullptr);
  // No line was read, so the error carries line number 0 and keeps the usual file and line form.
  EXPECT_EQ(error, "/nonexistent/x.jsonl:0: cannot read the file");
}

// What one frame should show for finger 0. With touches at 0 there is no finger to look at, and
// phase and delta are just fillers.
struct Expect {
  int touches;
  TouchPhase phase;
  engine::Vec2 delta;
};

// Runs a script through a world at 0.1 s frames and checks finger 0 after each frame.
void CheckFrames(const std::string& script, const std::vector<Expect>& expected) {
  engine::World world;
  std::vector<engine::ScriptedInputEvent> events;
  std::string error;
  // A failed ASSERT leaves only this helper, not the test that called it; that is enough here, as
  // the callers do nothing afterwards.
  ASSERT_TRUE(engine::ParseInputScript(script, "s", events, &error)) << error;
  auto& input = world.system<engine::InputSystem>();
  input.AddSource(std::make_shared<engine::ScriptedInputSource>(events));
  for (size_t i = 0; i < expected.size(); ++i) {
    world.Frame(0.1f);
    ASSERT_EQ(engine::Input::touchCount(), expected[i].touches) << "frame " << i;
    // GetTouch(0) is asked for only when a touch exists.
    if (expected[i].touches == 0) continue;
    const Touch t = engine::Input::GetTouch(0);
    EXPECT_EQ(t.phase, expected[i].phase) << "frame " << i;
    EXPECT_EQ(t.deltaPosition, expected[i].delta) << "frame " << i;
  }
}

// Deltas run from the position at the previous frame, not from the press: the fourth frame goes
// from (130, 90) to (150, 95), which is (20, 5). The lift at 0.45 is seen by the fifth frame, at
// clock 0.5. The finger is reported as Ended for that one frame and is gone in the sixth.
TEST(InputPhases, DragGoesThroughBeganMovedStationaryEnded) {
  // Frame k polls at clock 0.1·(k+1); t values sit between frames to avoid rounding edges.
  CheckFrames(
      "{\"t\":0.05,\"touch\":\"down\",\"x\":100,\"y\":100}\n"
      "{\"t\":0.15,\"touch\":\"move\",\"x\":130,\"y\":90}\n"
      "{\"t\":0.35,\"touch\":\"move\",\"x\":140,\"y\":90}\n"
      "{\"t\":0.36,\"touch\":\"move\",\"x\":150,\"y\":95}\n"
      "{\"t\":0.45,\"touch\":\"up\",\"x\":150,\"y\":95}\n",
      {
          {1, TouchPhase::Began, {0, 0}},
          {1, TouchPhase::Moved, {30, -10}},
          {1, TouchPhase::Stationary, {0, 0}},
          {1, TouchPhase::Moved, {20, 5}},  // two moves in one frame add up
          {1, TouchPhase::Ended, {0, 0}},
          {0, TouchPhase::Ended, {0, 0}},
      });
}

// Both lines are due in the first frame, yet Began must not be lost, so the end is held over to
// the second frame. The movement from 5 to 8 is reported there too, as a delta of 3.
TEST(InputPhases, TapWithinOneFrameStillShowsBeganThenEnded) {
  CheckFrames(
      "{\"t\":0.01,\"touch\":\"down\",\"x\":5,\"y\":5}\n"
      "{\"t\":0.02,\"touch\":\"up\",\"x\":8,\"y\":5}\n",
      {
          {1, TouchPhase::Began, {0, 0}},
          {1, TouchPhase::Ended, {3, 0}},
          {0, TouchPhase::Ended, {0, 0}},
      });
}

TEST(InputKeys, KeyLineIsDownForExactlyOneFrame) {
  engine::World world;
  auto src = std::make_shared<engine::ManualInputSource>();
  world.system<engine::InputSystem>().AddSource(src);
  // One call covers the whole stroke: down in the first frame, up in the second without a separate
  // release, and nothing left in the third.
  src->PressKey(engine::KeyCode::N);
  world.Frame(0.1f);
  EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::N));
  EXPECT_FALSE(engine::Input::GetKeyDown(engine::KeyCode::S));
  world.Frame(0.1f);
  EXPECT_FALSE(engine::Input::GetKeyDown(engine::KeyCode::N));
  EXPECT_TRUE(engine::Input::GetKeyUp(engine::KeyCode::N));
  world.Frame(0.1f);
  EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::N));
}

// Every key has one script name that reads back as the same code; a recording writes these names.
TEST(InputKeys, NamesReadBackAsTheirCodes) {
  int named = 0;
  // Starts at 1 because 0 is None. Values without a key give the name "?" and are skipped, so gaps
  // in the enum are allowed.
  for (size_t v = 1; v < engine::kKeyCodeLimit; ++v) {
    const auto code = static_cast<engine::KeyCode>(v);
    const std::string_view name = engine::KeyName(code);
    if (name == "?") continue;
    ++named;
    engine::KeyCode back = engine::KeyCode::None;
    EXPECT_TRUE(engine::ParseKey(name, back)) << name;
    EXPECT_EQ(back, code) << name;
  }
  // The loop skips unnamed values, so a key that lost its name would go unnoticed there; the total
  // of 58 catches it.
  EXPECT_EQ(named, 26 + 10 + 12 + 10);  // letters, digits, F1-F12, the named keys
  // Fixed pairs, because the round trip above would still pass if two keys had swapped their names
  // in both directions.
  const struct {
    const char* name;
    engine::KeyCode code;
  } desk[] = {{"N", engine::KeyCode::N},         {"S", engine::KeyCode::S}, {"Space", engine::KeyCode::Space},
              {"A", engine::KeyCode::A},         {"G", engine::KeyCode::G}, {"Escape", engine::KeyCode::Escape},
              {"7", engine::KeyCode::Alpha7},    {"F12", engine::KeyCode::F12}};
  for (const auto& d : desk) {
    engine::KeyCode k = engine::KeyCode::None;
    EXPECT_TRUE(engine::ParseKey(d.name, k)) << d.name;
    EXPECT_EQ(k, d.code) << d.name;
  }
  // Names must match exactly, including case. "?" is what KeyName gives for no key, and it must
  // not read back as one.
  for (const char* bad : {"", "n", "Esc", "F0", "F13", "AB", "?"}) {
    engine::KeyCode k = engine::KeyCode::None;
    EXPECT_FALSE(engine::ParseKey(bad, k)) << bad;
  }
  EXPECT_EQ(engine::KeyName(engine::KeyCode::None), "?");
}

// A source may hand over any value: one that names no key is dropped, never read out of bounds.
TEST(InputKeys, AValueThatNamesNoKeyIsIgnored) {
  engine::World world;
  auto src = std::make_shared<engine::ManualInputSource>();
  world.system<engine::InputSystem>().AddSource(src);
  // Tries None, the first value past the limit and the largest value that 16 bits can hold.
  for (uint16_t v : {uint16_t{0}, uint16_t{engine::kKeyCodeLimit}, uint16_t{65535}})
    src->PressKey(static_cast<engine::KeyCode>(v));
  // A real key queued after the bad values must still arrive, so dropping them may not end the
  // processing of the queue.
  src->PressKey(engine::KeyCode::Q);
  world.Frame(0.1f);
  EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::Q));
  // The query has to cope with such values as well, not only the path that takes events in.
  EXPECT_FALSE(engine::Input::GetKeyDown(static_cast<engine::KeyCode>(65535)));
  EXPECT_FALSE(engine::Input::GetKeyDown(engine::KeyCode::None));
}

TEST(InputMouse, FingerZeroIsTheMouse) {
  engine::World world;
  auto src = std::make_shared<engine::ManualInputSource>();
  world.system<engine::InputSystem>().AddSource(src);
  src->Down({40, 60});
  world.Frame(0.1f);
  EXPECT_TRUE(engine::Input::GetMouseButton(0));
  EXPECT_EQ(engine::Input::mousePosition(), engine::Vec2(40, 60));
  src->Up({40, 60});
  // The first frame after the lift still reports the finger as Ended; the second has no finger
  // left, and the button is checked after that one.
  world.Frame(0.1f);
  world.Frame(0.1f);
  EXPECT_FALSE(engine::Input::GetMouseButton(0));
}

}  // namespace

namespace {

TEST(InputScript, TimesCountFromTheWorldStartNotFromWhenInputWasFirstUsed) {
  engine::World world;
  world.RunFrames(5, 0.1f);  // half a second passes before anything asks for input
  std::vector<engine::ScriptedInputEvent> events;
  std::string error;
  // The clock stands at 0.5 when the source is added, and the next frame takes it to 0.6, which
  // makes 0.55 due. Counted from the moment of adding, that frame would be at 0.1 and the key
  // would not be down yet.
  ASSERT_TRUE(engine::ParseInputScript("{\"t\":0.55,\"key\":\"N\"}", "s", events, &error)) << error;
  world.system<engine::InputSystem>().AddSource(std::make_shared<engine::ScriptedInputSource>(events));
  world.Frame(0.1f);
  EXPECT_TRUE(engine::Input::GetKeyDown(engine::KeyCode::N));
}

}  // namespace
