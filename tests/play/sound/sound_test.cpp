// The game's sounds as the trace shows them: level 1 played by the autopilot, with effects on and
// off, and the start screen's switches remembered in the preference store.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/autopilot.h"
#include "engine/audio.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/sound.h"
#include "support/game_fixture.h"

namespace {

using testing_support::GameFixture;
constexpr float kDt = 1.0f / 30.0f;  // cheap under the sanitizers

struct Level1Run {
  std::set<uint64_t> growFrames;  // frames of the run in which the stack grew
};

// Plays level 1 to its result and three seconds on (the money counts up after the win).
Level1Run PlayLevel1(GameFixture& g) {
  g.runtime().AddInputSource(std::make_shared<app::Autopilot>());
  Level1Run run;
  int after = -1;
  for (int i = 0; i < 30 * 90 && after != 0; ++i) {
    const uint64_t frame = g.runtime().world().time().frameCount;  // the trace's frame of what happens next
    const int before = g.runtime().stackSize();
    const bool playing = game::IsPlaying();
    g.Frames(1, kDt);
    if (playing && g.runtime().stackSize() > before) run.growFrames.insert(frame);
    if (after < 0 && g.runtime().result() != "none") after = 90;
    if (after > 0) --after;
  }
  return run;
}

std::vector<uint64_t> FramesOf(const GameFixture& g, const std::string& type, const std::string& key,
                               const std::string& value) {
  std::vector<uint64_t> out;
  for (const auto& j : g.TraceLines(type))
    if (j.value(key, "") == value) out.push_back(j["frame"].get<uint64_t>());
  return out;
}

void Tap(GameFixture& g, const std::string& path) {
  engine::GameObject* button = engine::World::Current().Find(path);
  ASSERT_NE(button, nullptr) << path;
  const engine::Vec2 at = button->GetComponent<engine::RectTransform>()->screenRect().center();
  g.input().Down(at);
  g.Frames(1, kDt);
  g.input().Up(at);
  g.Frames(1, kDt);
}

TEST(GameSound, Level1TraceHoldsGateCoinAndWinSoundsAtTheirEvents) {
  app::GameOptions options;
  options.level = 1;
  GameFixture g(options);
  g.Boot();
  const Level1Run run = PlayLevel1(g);
  ASSERT_EQ(g.runtime().result(), "won");

  // Every plus gate the chain went through: the stack grew in exactly the frames of the sound.
  const std::vector<uint64_t> gates = FramesOf(g, "sound", "name", game::sounds::kGatePlus);
  ASSERT_FALSE(gates.empty());
  EXPECT_EQ(std::set<uint64_t>(gates.begin(), gates.end()), run.growFrames);

  // The win sounds with the level's completion.
  const std::vector<uint64_t> completed = FramesOf(g, "analytics", "call", "LevelCompleted");
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(FramesOf(g, "sound", "name", game::sounds::kWin), completed);

  // The coins follow the banked money's count-up: after the bank, a few frames apart, far fewer
  // sounds than coins.
  const std::vector<uint64_t> banked = FramesOf(g, "analytics", "name", "money");
  ASSERT_EQ(banked.size(), 1u);
  const std::vector<uint64_t> coins = FramesOf(g, "sound", "name", game::sounds::kCoin);
  ASSERT_GE(coins.size(), 3u);
  EXPECT_GT(coins.front(), banked.front());
  for (size_t i = 1; i < coins.size(); ++i) EXPECT_GE(coins[i] - coins[i - 1], 2u) << "coin " << i;
  EXPECT_LT(static_cast<int>(coins.size()), g.runtime().money() / 2);
  // The run's music started on the start screen.
  EXPECT_EQ(FramesOf(g, "sound", "name", game::sounds::kMusicRun).size(), 1u);
}

TEST(GameSound, WithEffectsSwitchedOffTheLevel1TraceHoldsNone) {
  app::GameOptions options;
  options.level = 1;
  GameFixture g(options);
  g.Boot();
  g.Frames(5, kDt);
  Tap(g, "Menu/MenuCanvas/StartScreen/Settings/Sound");
  ASSERT_FALSE(game::SoundEffectsOn());
  const size_t before = g.TraceLines("sound").size();
  PlayLevel1(g);
  ASSERT_EQ(g.runtime().result(), "won");
  const auto lines = g.TraceLines("sound");
  EXPECT_EQ(lines.size(), before) << lines.back().dump();
  // Only the music, which has its own switch.
  for (const auto& j : lines) EXPECT_EQ(j["name"], game::sounds::kMusicRun) << j.dump();
}

TEST(GameSound, TheStartScreenSwitchesAreRememberedAndSayTheirState) {
  testing_support::TempDir save;
  app::GameOptions options;
  options.level = 1;
  options.saveDir = save.path();
  {
    GameFixture g(options);
    g.Boot();
    g.Frames(5, kDt);
    auto label = [](const std::string& button) {
      return engine::World::Current()
          .Find("Menu/MenuCanvas/StartScreen/Settings/" + button + "/Label")
          ->GetComponent<engine::Text>()
          ->text;
    };
    EXPECT_EQ(label("Sound"), "Sound: on");
    EXPECT_EQ(label("Music"), "Music: on");
    const size_t taps = FramesOf(g, "sound", "name", game::sounds::kButtonTap).size();
    Tap(g, "Menu/MenuCanvas/StartScreen/Settings/Sound");
    EXPECT_EQ(label("Sound"), "Sound: off");
    EXPECT_EQ(FramesOf(g, "sound", "name", game::sounds::kButtonTap).size(), taps) << "switching off is silent";
    Tap(g, "Menu/MenuCanvas/StartScreen/Settings/Music");
    EXPECT_EQ(label("Music"), "Music: off");
    EXPECT_FALSE(g.runtime().world().system<engine::AudioSystem>().musicOn());
    // A tap on a switch is not the tap that starts the run.
    EXPECT_FALSE(game::IsPlaying());
  }
  GameFixture g(options);
  g.Boot();
  g.Frames(5, kDt);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(game::kSoundOnKey, 1), 0);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(game::kMusicOnKey, 1), 0);
  EXPECT_TRUE(g.TraceLines("sound").empty()) << "both off from the first frame";
  // Music back on resumes the run's loop at once; effects back on confirm with the tap.
  Tap(g, "Menu/MenuCanvas/StartScreen/Settings/Music");
  EXPECT_EQ(FramesOf(g, "sound", "name", game::sounds::kMusicRun).size(), 1u);
  Tap(g, "Menu/MenuCanvas/StartScreen/Settings/Sound");
  EXPECT_EQ(FramesOf(g, "sound", "name", game::sounds::kButtonTap).size(), 1u);
}

}  // namespace
