// The level-end claim screen opens only once the reached block has been judged: not while the
// tower still climbs, however long the player waits.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/autopilot.h"
#include "engine/camera.h"
#include "engine/ui.h"
#include "game/levelend/level_end_controller.h"
#include "game/levelend/level_end_screen_opener.h"
#include "game/runner/stacking_manager.h"
#include "game/levelend/levelend_world.h"
#include "support/game_fixture.h"

using engine::GameObject;
using game::LevelEndController;
using game::LevelEndScreenOpener;

namespace {

TEST(ClaimScreen, OpensOnlyAfterTheEndgameJudgedTheBlockPlusItsDelay) {
  struct Case {
    const char* name;
    bool bindController;  // else the opener finds the level's controller instance
  } cases[] = {{"bound controller", true}, {"controller instance", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    levelend_test::LevelEndWorld w;
    GameObject* screen = nullptr;
    {
      engine::CreationBatch batch(w.world);
      auto* controller = w.world.CreateObject("Runway")->AddComponent<LevelEndController>();
      screen = w.world.CreateObject("LevelEndScreen");
      screen->SetActive(false);
      auto* opener = w.world.CreateObject("LevelEndCanvas")->AddComponent<LevelEndScreenOpener>();
      opener->screen = engine::Handle<GameObject>::From(screen);
      if (c.bindController) opener->controller = engine::Handle<LevelEndController>::From(controller);
      opener->delay = 0.5f;
    }
    w.Begin();
    w.Seconds(6.0f);  // longer than any fixed pop-in delay
    EXPECT_FALSE(screen->activeSelf()) << "nothing judged yet";
    w.cam->Endgame();
    w.Seconds(0.4f);
    EXPECT_FALSE(screen->activeSelf()) << "still within the delay";
    w.Seconds(0.2f);
    EXPECT_TRUE(screen->activeSelf());
    w.cam->Endgame();  // a second call changes nothing
    w.Seconds(1.0f);
    EXPECT_TRUE(screen->activeSelf());
  }
}

// The autopilot, with a switch that lifts the finger and keeps it off: a player who stalls.
class StallingPlayer final : public engine::InputSource {
 public:
  bool stalled = false;

  void Poll(double now, std::vector<engine::InputEvent>& out) override {
    using Kind = engine::InputEvent::Kind;
    std::vector<engine::InputEvent> mine;
    pilot_.Poll(now, mine);
    for (const engine::InputEvent& e : mine) {
      pilotAt_ = e.position;
      if (e.kind == Kind::PointerDown) pilotDown_ = true;
      if (e.kind == Kind::PointerUp) pilotDown_ = false;
    }
    if (stalled) {
      if (down_) out.push_back({Kind::PointerUp, 0, pilotAt_, engine::KeyCode::None});
      down_ = false;
      return;
    }
    const bool startsWithDown = !mine.empty() && mine.front().kind == Kind::PointerDown;
    if (!down_ && pilotDown_ && !startsWithDown) {
      out.push_back({Kind::PointerDown, 0, pilotAt_, engine::KeyCode::None});
      down_ = true;
    }
    for (const engine::InputEvent& e : mine) {
      if (e.kind == Kind::PointerDown) down_ = true;
      if (e.kind == Kind::PointerUp) down_ = false;
      out.push_back(e);
    }
  }

 private:
  app::Autopilot pilot_;
  bool down_ = false;
  bool pilotDown_ = false;
  engine::Vec2 pilotAt_{0.0f};
};

TEST(ClaimScreen, AStalledPlayerCannotClaimBeforeTheTowerReachesItsBlock) {
  app::GameOptions options;
  options.level = 2;
  testing_support::GameFixture g(options);
  g.Boot();
  auto player = std::make_shared<StallingPlayer>();
  g.runtime().AddInputSource(player);
  constexpr float kDt = 1.0f / 30.0f;
  auto ended = [] {
    const game::StackingManager* sm = game::StackingManager::instance.Get();
    return sm && sm->isEnded;
  };
  for (int i = 0; i < 30 * 60 && !ended() && g.runtime().result() == "none"; ++i) g.Frames(1, kDt);
  ASSERT_TRUE(ended()) << "the run reached the tower";
  player->stalled = true;

  engine::World& world = g.runtime().world();
  GameObject* canvas = world.Find("Level2(Clone)/LevelEndCanvas");
  ASSERT_NE(canvas, nullptr);
  engine::Transform* screenAt = canvas->transform().Find("LevelEndScreen");
  engine::Transform* claimAt = canvas->transform().Find("LevelEndScreen/ClaimButton");
  ASSERT_TRUE(screenAt && claimAt);
  GameObject* screen = &screenAt->gameObject();
  GameObject* claim = &claimAt->gameObject();
  const int moneyBefore = g.runtime().money();
  g.Seconds(8.0f, kDt);  // well past the claim button's pop-in delay
  EXPECT_FALSE(screen->activeInHierarchy());
  // Tapping where CLAIM would stand neither pays nor ends the level.
  const engine::Vec2 at = claim->GetComponent<engine::RectTransform>()->screenRect().center();
  g.input().Down(at);
  g.Frames(1, kDt);
  g.input().Up(at);
  g.Frames(2, kDt);
  EXPECT_EQ(g.runtime().result(), "none");
  EXPECT_EQ(g.runtime().money(), moneyBefore);

  player->stalled = false;
  for (int i = 0; i < 30 * 30 && g.runtime().result() == "none"; ++i) g.Frames(1, kDt);
  ASSERT_EQ(g.runtime().result(), "won");
  const LevelEndController* controller = LevelEndController::instance.Get();
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->highscoreChecked());
  // The tower hangs one figure per block from block 1 down: the pay is on its last block.
  const int tower = static_cast<int>(game::StackingManager::instance->myStackList.size());
  EXPECT_EQ(controller->newHighscore, std::min(tower, 12));
  EXPECT_GT(controller->currentEarnedMoney, 0);
  EXPECT_EQ(g.runtime().money(), moneyBefore + controller->currentEarnedMoney);
}

// A second tap while the win panel slides in must not pay the level again.
TEST(ClaimScreen, ATapRepeatedWhileTheWinPanelSlidesInPaysOnce) {
  app::GameOptions options;
  options.level = 2;  // past the first level the pay is the reached block's, not a fixed one
  testing_support::GameFixture g(options);
  g.Boot();
  auto player = std::make_shared<StallingPlayer>();
  g.runtime().AddInputSource(player);
  constexpr float kDt = 1.0f / 30.0f;
  engine::World& world = g.runtime().world();
  auto claimButton = [&world]() -> GameObject* {
    for (engine::Button* b : world.FindObjectsOfType<engine::Button>()) {
      GameObject& o = b->gameObject();
      if (o.name() == "ClaimButton" && o.activeInHierarchy() && o.transform().localScale().x > 0.99f) return &o;
    }
    return nullptr;
  };
  auto screenOpen = [] {
    const LevelEndController* controller = LevelEndController::instance.Get();
    return controller && controller->highscoreChecked();
  };
  for (int i = 0; i < 30 * 90 && !screenOpen() && g.runtime().result() == "none"; ++i) g.Frames(1, kDt);
  player->stalled = true;  // once the block is judged, the taps are this test's own
  for (int i = 0; i < 30 * 10 && !claimButton(); ++i) g.Frames(1, kDt);
  GameObject* claim = claimButton();
  ASSERT_NE(claim, nullptr) << "the claim button came up";
  {
    // The camera followed the tower down: the block it reached is on screen when CLAIM comes up.
    const LevelEndController* controller = LevelEndController::instance.Get();
    ASSERT_TRUE(controller && controller->curLevelBlock.Get());
    const engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);
    const engine::Vec3 s = cam->WorldToScreenPoint(controller->curLevelBlock->transform().position());
    EXPECT_GT(s.z, 0.0f);
    EXPECT_GT(s.y, 0.0f);
    EXPECT_LT(s.y, static_cast<float>(engine::Screen::height()));
  }
  const int moneyBefore = g.runtime().money();
  const engine::Vec2 at = claim->GetComponent<engine::RectTransform>()->screenRect().center();
  for (int tap = 0; tap < 2; ++tap) {
    g.input().Down(at);
    g.Frames(1, kDt);
    g.input().Up(at);
    g.Frames(2, kDt);
  }
  GameObject* win = world.Find("Menu/MenuCanvas/WinUI");
  ASSERT_NE(win, nullptr);
  auto* earned = win->transform().Find("Earned")->gameObject().GetComponent<engine::Text>();
  auto* reached = win->transform().Find("Reached")->gameObject().GetComponent<engine::Text>();
  const std::string early = earned->text;  // the count-up has only begun
  g.Seconds(2.0f, kDt);
  EXPECT_EQ(g.runtime().result(), "won");
  const LevelEndController* controller = LevelEndController::instance.Get();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(g.runtime().money(), moneyBefore + controller->currentEarnedMoney);
  // The win screen says what the tower reached and what it paid, counted up with the coins; the
  // claim screen it replaces is gone.
  g.Seconds(3.0f, kDt);
  const std::string paid = "+" + std::to_string(controller->currentEarnedMoney);
  EXPECT_NE(early, paid);
  EXPECT_EQ(earned->text, paid);
  EXPECT_EQ(reached->text, std::to_string(controller->newHighscore) + "X");
  EXPECT_FALSE(engine::EventSystem::IsVisible(*claim));
}

}  // namespace
