// The start screen's settings panel, with the game's own scene: each row flips its setting when
// tapped and shows the state it reads back; the panel leaves when the run starts.
#include <gtest/gtest.h>

#include <string>

#include "engine/haptics.h"
#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/core/save_manager.h"
#include "game/core/settings_panel.h"
#include "game/track/color_blind.h"
#include "support/game_fixture.h"

namespace {

// Each row is found by appending its name to this path; the bare path finds the panel itself.
constexpr const char* kPanel = "Menu/MenuCanvas/StartScreen/Settings";

// Press and release go into separate frames, so the game meets them as two events. The two frames
// after the release let the tap take effect before the caller reads the result.
void Tap(testing_support::GameFixture& g, engine::Vec2 at) {
  g.input().Down(at);
  g.Frames(1);
  g.input().Up(at);
  g.Frames(2);
}

TEST(SettingsPanel, EachRowFlipsItsSettingAndShowsIt) {
  testing_support::GameFixture g;
  g.Boot();
  g.Frames(5);
  struct Case {
    const char* row;
    const char* caption;
    bool startsOn;
    bool (*stored)();
    const char* iconOn;
    const char* iconOff;
  };
  // The vibration row counts as on when both the saved flag and the engine's haptics switch are
  // on, so a tap that turned on just one of them would fail the check.
  const Case cases[] = {
      {"Vibration", "Vibration", true, [] { return game::SaveManager::instance->isVibration && engine::Haptics::HapticsActive(); },
       "sprites/HapticOn", "sprites/HapticOff"},
      {"ColorBlindButton", "Colour help", false, [] { return game::ColorBlindHelpOn(); }, "circle", "ring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    engine::GameObject* row = engine::World::Current().Find(std::string(kPanel) + "/" + c.row);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(engine::EventSystem::IsVisible(*row));
    auto* label = row->transform().Find("Label")->gameObject().GetComponent<engine::Text>();
    auto* icon = row->transform().Find("Icon")->gameObject().GetComponent<engine::Image>();
    const engine::Vec2 at = row->GetComponent<engine::RectTransform>()->screenRect().center();
    bool on = c.startsOn;
    // The checks come before the tap, so three passes see the starting state, the flipped one and
    // the return. Vibration reads on, off, on, and the last tap leaves it off.
    for (int tap = 0; tap < 3; ++tap) {
      EXPECT_EQ(c.stored(), on) << tap;
      EXPECT_EQ(label->text, std::string(c.caption) + (on ? ": on" : ": off")) << tap;
      EXPECT_EQ(icon->sprite, on ? c.iconOn : c.iconOff) << tap;
      Tap(g, at);
      on = !on;
    }
  }
  EXPECT_FALSE(game::IsPlaying());  // taps on the panel do not start the run
  // The handle is taken while the panel is still showing; reading it after the start proves the
  // panel was hidden, not destroyed.
  const auto panel = engine::Handle<engine::GameObject>::From(engine::World::Current().Find(kPanel));
  Tap(g, {540.0f, 600.0f});
  ASSERT_TRUE(game::IsPlaying());
  g.Frames(2);
  ASSERT_TRUE(panel.Get());
  EXPECT_FALSE(panel->activeInHierarchy());
}

}  // namespace
