// The result screens over the fight's level-end screen, with the game's own scene and level 5:
// one NEXT after a won fight, RETRY instead of TRY AGAIN after a lost one, and the lost fight's
// stat panel and upgrades left in view and usable.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "game/core/game_manager.h"
#include "game/economy/incremental.h"
#include "support/game_fixture.h"

namespace {

using engine::GameObject;

struct Level5 {
  Level5() {
    app::GameOptions options;
    options.level = 5;
    g = std::make_unique<testing_support::GameFixture>(options);
    g->Boot();
    g->Frames(10);
    Tap({540.0f, 600.0f});  // starts the run
    gm = game::GameManager::instance.Get();
    group = game::LevelEndIncrementalButtonManager::instance.Get();
  }
  void Tap(engine::Vec2 at) {
    g->input().Down(at);
    g->Frames(1);
    g->input().Up(at);
    g->Frames(3);
  }
  static engine::ScreenRect Rect(const GameObject& o) { return o.GetComponent<engine::RectTransform>()->screenRect(); }
  void TapButton(const GameObject& b) { Tap(Rect(b).center()); }
  // Visible buttons whose label reads `label`.
  static int VisibleButtons(const std::string& label) {
    int n = 0;
    for (engine::Button* b : engine::World::Current().FindObjectsOfType<engine::Button>())
      for (engine::Text* t : b->gameObject().GetComponentsInChildren<engine::Text>())
        if (t->text == label && engine::EventSystem::IsVisible(b->gameObject())) ++n;
    return n;
  }
  std::unique_ptr<testing_support::GameFixture> g;
  game::GameManager* gm = nullptr;
  game::LevelEndIncrementalButtonManager* group = nullptr;
};

bool Overlap(const engine::ScreenRect& a, const engine::ScreenRect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST(ResultScreens, AWonFightShowsOneNext) {
  Level5 w;
  ASSERT_TRUE(w.gm && w.group && w.gm->isPlaying);
  // What the fight leaves after a win: the upgrades and NEXT.
  w.group->ActiveButtons();
  w.group->DeActiveStats();
  w.g->Frames(2);
  EXPECT_EQ(Level5::VisibleButtons("NEXT"), 1);
  w.TapButton(*w.group->MyNextButton.Get());
  ASSERT_EQ(w.gm->result, game::GameManager::Result::Won);
  w.g->Seconds(1.0f);
  EXPECT_EQ(Level5::VisibleButtons("NEXT"), 1);
  EXPECT_TRUE(w.gm->winPanel->activeInHierarchy());
  EXPECT_FALSE(w.group->MyNextButton->activeInHierarchy());
  for (const auto& b : w.group->Buttons) EXPECT_FALSE(b->gameObject().activeInHierarchy());
}

TEST(ResultScreens, ALostFightKeepsItsStatsAndUpgradesUsableUnderTheLoseScreen) {
  Level5 w;
  ASSERT_TRUE(w.gm && w.group && w.gm->isPlaying);
  // What the fight leaves after a loss: stats, upgrades and TRY AGAIN.
  w.group->ActiveButtons();
  w.group->MyNextButton->SetActive(false);
  w.group->TryAgainButton->SetActive(true);
  w.group->ActiveStats();
  w.g->Frames(2);
  w.TapButton(*w.group->TryAgainButton.Get());
  ASSERT_EQ(w.gm->result, game::GameManager::Result::Failed);
  w.g->Frames(2);
  EXPECT_EQ(Level5::VisibleButtons("RETRY"), 1);
  EXPECT_EQ(Level5::VisibleButtons("TRY AGAIN"), 0);

  // Everything the lose screen draws stays clear of the stat panel's boxes and the upgrades.
  std::vector<engine::ScreenRect> kept;
  for (const auto& s : w.group->Stats)
    for (engine::Image* i : s->GetComponentsInChildren<engine::Image>()) kept.push_back(Level5::Rect(i->gameObject()));
  ASSERT_FALSE(kept.empty());
  for (const auto& b : w.group->Buttons) {
    GameObject& button = b->gameObject();
    ASSERT_TRUE(engine::EventSystem::IsVisible(button)) << button.name();
    // Still the control a finger on it reaches.
    EXPECT_EQ(engine::EventSystem::ControlAt(Level5::Rect(button).center()), &button) << button.name();
    kept.push_back(Level5::Rect(button));
  }
  GameObject* lose = w.gm->losePanel.Get();
  for (engine::RectTransform* rt : lose->GetComponentsInChildren<engine::RectTransform>()) {
    const GameObject& o = rt->gameObject();
    if (&o == lose || (!o.GetComponent<engine::Image>() && !o.GetComponent<engine::Text>())) continue;
    for (const engine::ScreenRect& k : kept) EXPECT_FALSE(Overlap(rt->screenRect(), k)) << o.name();
  }
}

}  // namespace
