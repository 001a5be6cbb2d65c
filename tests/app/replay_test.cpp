// Recording and replaying through the input path the window uses: what a recording holds drives a
// second game to the same trace, and the script lines only the app reads are checked.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/autopilot.h"
#include "runtime/commands.h"
#include "runtime/recording.h"
#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "engine/input.h"
#include "game/core/desk_keys.h"
#include "support/game_fixture.h"

namespace {

using testing_support::TempDir;

// The two texts by which a recorded and a replayed game are compared.
struct Played {
  std::string trace;
  std::string summary;
};

// Level 1 at 60 frames a second for `frames` frames; `drive` is called before every frame.
template <typename Drive>
Played PlayLevelOne(const std::filesystem::path& save, int frames, app::GameRuntime& runtime, Drive drive) {
  std::ostringstream text;
  app::Trace trace(text);
  runtime.AttachTrace(&trace);
  runtime.TraceStateEvery(0.5);
  // Level, seed and screen are the same for both games and only the save folder differs, so a
  // difference in the traces points to the input.
  app::GameOptions options;
  options.dataDir = STACKMEN_DATA_DIR;
  options.saveDir = save;
  options.level = 1;
  options.seed = 4;
  options.screenWidth = 540;
  options.screenHeight = 960;
  std::string error;
  EXPECT_TRUE(runtime.Boot(options, &error)) << error;
  for (int f = 0; f < frames; ++f) {
    // Called after Boot and before the frame, so drive(0) can reach the world and add sources in
    // time for the first frame.
    drive(f);
    runtime.Frame(1.0f / 60.0f);
  }
  // The runtime belongs to the caller and outlives this function, while trace and text do not, so
  // it must let go of them here.
  runtime.AttachTrace(nullptr);
  return {text.str(), app::RunSummary(runtime, static_cast<uint64_t>(frames))};
}

TEST(Replay, ARecordedGameOfHandAndAutopilotTouchesPlaysAgainToTheSameTrace) {
  TempDir dir;
  const std::string file = (dir.path() / "game.jsonl").string();
  Played recorded;
  {
    app::GameRuntime runtime;
    app::InputRecorder recorder;
    auto hand = std::make_shared<engine::ManualInputSource>();
    recorded = PlayLevelOne(dir.path() / "a", 1500, runtime, [&](int f) {
      // Recording starts before the first frame, so no input is missed. A failing ASSERT inside
      // the lambda leaves only the lambda, not the test.
      if (f == 0) {
        std::string error;
        ASSERT_TRUE(recorder.Open(file, 540, 960, &error)) << error;
        recorder.Attach(runtime.world().system<engine::InputSystem>());
        runtime.AddInputSource(hand);
        runtime.AddInputSource(std::make_shared<app::Autopilot>());
      }
      // A person's drag early on, two touches in one frame, a key: all beside the autopilot.
      if (f == 40) hand->Down({270.0f, 300.0f}, 3);
      // Moves 2.5 pixels a frame: frame 69 reaches 342.5, and the release at frame 70 is at 345,
      // where the next step would be.
      if (f > 40 && f < 70) hand->Move({270.0f + static_cast<float>(f - 40) * 2.5f, 300.0f}, 3);
      if (f == 70) hand->Up({345.0f, 300.0f}, 3);
      if (f == 90) {
        // Down and up within one frame check that the recording keeps both events and their order.
        hand->Down({100.0f, 100.0f}, 4);
        hand->Up({100.0f, 100.0f}, 4);
        hand->PressKey(game::desk_keys::kSave);
      }
    });
    // Closed before the file is loaded below, so the whole recording can be read.
    ASSERT_TRUE(recorder.Close());
  }
  // Asking for a win makes sure the 1500 frames, 25 seconds of play, cover a finished level and
  // not an idle one.
  ASSERT_NE(recorded.summary.find("\"result\":\"won\""), std::string::npos) << recorded.summary;

  std::shared_ptr<engine::ScriptedInputSource> script;
  app::ScriptExtras extras;
  std::string error;
  ASSERT_TRUE(app::LoadScriptFile(file, script, extras, &error)) << error;
  ASSERT_TRUE(extras.screen.has_value());
  EXPECT_EQ(*extras.screen, std::make_pair(540, 960));
  app::GameRuntime runtime;
  // No autopilot and no hand source here: the touches come from the script alone. The fresh save
  // folder keeps the first game's progress out.
  const Played replayed = PlayLevelOne(dir.path() / "b", 1500, runtime, [&](int f) {
    if (f == 0) runtime.PlayScript(script, extras);
  });
  EXPECT_EQ(replayed.summary, recorded.summary);
  EXPECT_EQ(replayed.trace, recorded.trace);
}

TEST(Replay, TheAppsOwnScriptLinesAreReadAndBadOnesNamed) {
  // Line numbers in the messages count blank lines: the text starting with a newline has its bad
  // line reported as 2.
  const struct {
    const char* text;
    const char* error;  // empty: accepted
  } cases[] = {
      {"{\"screen\":[540,960]}\n{\"t\":0.5,\"touch\":\"down\",\"x\":1,\"y\":2}\n{\"t\":2,\"ad\":\"skipped\"}\n", ""},
      {"{\"screen\":[540]}\n", "s.jsonl:1: \"screen\" must be the only field"},
      {"{\"screen\":[8,960]}\n", "s.jsonl:1: the screen must be 16 to 16384 pixels a side"},
      {"{\"screen\":[540,960]}\n{\"screen\":[540,960]}\n", "s.jsonl:2: a second \"screen\" line"},
      {"\n{\"t\":1,\"ad\":\"maybe\"}\n", "s.jsonl:2: \"ad\" must be finished, skipped or failed"},
      {"{\"t\":2,\"ad\":\"finished\"}\n{\"t\":1,\"ad\":\"finished\"}\n", "s.jsonl:2: \"t\" of an ad must not go back"},
      {"{\"ad\":\"finished\"}\n", "s.jsonl:1: an \"ad\" line needs \"t\" and nothing else"},
  };
  for (const auto& c : cases) {
    // A copy, because SplitScriptExtras takes the app's lines out of it and the engine's parser
    // gets the rest.
    std::string text = c.text;
    app::ScriptExtras extras;
    std::string error;
    const bool ok = app::SplitScriptExtras(text, "s.jsonl", extras, &error);
    if (*c.error == '\0') {
      EXPECT_TRUE(ok) << c.text << ": " << error;
      // What is left is the engine's, with the line numbers kept.
      std::vector<engine::ScriptedInputEvent> events;
      EXPECT_TRUE(engine::ParseInputScript(text, "s.jsonl", events, &error)) << error;
      // The one accepted case holds a single touch and a single ad, hence both counts of 1.
      // Another accepted case would need the same numbers.
      EXPECT_EQ(events.size(), 1u);
      EXPECT_EQ(extras.ads.size(), 1u);
    } else {
      EXPECT_FALSE(ok) << c.text;
      // Compares only the beginning, so a message may go on after the expected text.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

TEST(Replay, AScriptedAdClosesOnlyOnceItIsShownAndItsTimeHasCome) {
  // The entries are used in order, one for each ad shown, and the number is the earliest time at
  // which that ad may close.
  app::ScriptedAdPresenter presenter({{1.0, services::TavrinRewardedAdResult::Skipped},
                                      {2.0, services::TavrinRewardedAdResult::Finished}});
  std::vector<services::TavrinRewardedAdResult> closed;
  presenter.Poll(5.0);  // nothing shown: nothing to close, nothing used up
  presenter.Present(services::AdKind::Rewarded, [&](services::TavrinRewardedAdResult r) { closed.push_back(r); });
  // The ad is showing, but 0.5 lies before its time of 1.0, so it stays open.
  presenter.Poll(0.5);
  EXPECT_TRUE(closed.empty());
  presenter.Poll(1.0);
  // The second poll at the same time finds no ad showing; it must neither call back again nor use
  // up the next entry.
  presenter.Poll(1.0);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], services::TavrinRewardedAdResult::Skipped);
  presenter.Present(services::AdKind::Interstitial, [&](services::TavrinRewardedAdResult r) { closed.push_back(r); });
  // The entry for 2.0 is still there and already due, so the first poll closes the interstitial
  // with its scripted result.
  presenter.Poll(3.0);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[1], services::TavrinRewardedAdResult::Finished);
}

}  // namespace
