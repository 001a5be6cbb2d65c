// Upgrade buttons, the start screen's upgrade group, the level-end button group and the stat panel slide.
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/economy/incremental.h"
#include "game/economy/stat_panel.h"
#include "game/runner/stacking_manager.h"
#include "services/recorder.h"
#include "services/services.h"
#include "support/game_fixture.h"
#include "game/economy/canvas_world.h"

using engine::GameObject;
using game::IncrementalButtonBehaviour;
using testing_support::GameFixture;
using ButtonType = IncrementalButtonBehaviour::ButtonType;

namespace {

using economy_test::kDt;

// The start screen's upgrade group, found also while it is hidden.
GameObject* UpgradesGroup() {
  // The search from the world stops at the start screen; the group is then looked up through its
  // parent's transform, which reaches it while inactive. The result is null when either is absent,
  // so callers that use it directly need the game's scene loaded.
  GameObject* screen = engine::World::Current().Find("Menu/MenuCanvas/StartScreen");
  engine::Transform* group = screen ? screen->transform().Find("Upgrades") : nullptr;
  return group ? &group->gameObject() : nullptr;
}

// A bare world with a progress record, a canvas and the level-end group.
struct UpgradeWorld : economy_test::CanvasWorld {
  game::SaveManager* save = nullptr;
  game::LevelEndIncrementalButtonManager* group = nullptr;

  UpgradeWorld() {
    engine::CreationBatch batch(world);
    save = world.CreateObject("SaveManager")->AddComponent<game::SaveManager>();
    group = world.CreateObject("LevelEndButtons")->AddComponent<game::LevelEndIncrementalButtonManager>();
  }
  // A button as level data builds it: child 0 the price, child 1 the level, and an ad icon.
  IncrementalButtonBehaviour* Button(ButtonType type, int32_t priceMultiplier = 50) {
    // The order of creation matters: ChildText reads the price as child 0 and the level as child
    // 1, so the icon has to come after both.
    engine::CreationBatch batch(world);
    GameObject* g = world.CreateObject("Upgrade", canvas);
    g->AddComponent<engine::RectTransform>();
    for (const char* name : {"Price", "Level"}) {
      GameObject* child = world.CreateObject(name, g);
      child->AddComponent<engine::RectTransform>();
      // "data" is a marker: as long as it is still there, no refresh has written to the text.
      child->AddComponent<engine::Text>()->text = "data";
    }
    GameObject* icon = world.CreateObject("AdIcon", g);
    auto* b = g->AddComponent<IncrementalButtonBehaviour>();
    b->btnType = type;
    b->priceMultiplier = priceMultiplier;
    b->AdsIcon = engine::Handle<GameObject>::From(icon);
    // Joining the group's list is what lets a refresh or toggle of the whole group reach this
    // button.
    group->Buttons.push_back(engine::Handle<IncrementalButtonBehaviour>::From(b));
    return b;
  }
};

std::string ChildText(IncrementalButtonBehaviour& b, size_t i) {
  return b.transform().GetChild(i)->gameObject().GetComponent<engine::Text>()->text;
}
// The icon is the counterpart of the texts: a refresh that finds the price affordable hides it,
// and otherwise it stays shown.
bool IconShown(IncrementalButtonBehaviour& b) { return b.AdsIcon->activeSelf(); }

// The price is the level times the multiplier, and having exactly that much is enough: 3 × 50 =
// 150 passes with 150 and fails with 149. In the overflow case the product is 2,500,000,000, above
// the 32-bit limit of 2,147,483,647; wrapped, it would be -1,794,967,296, which even 0 money would
// cover. The last case, 2,000,000,000, still fits and must be shown.
TEST(UpgradeButton, TextRefreshOnlyWhenThePriceIsAffordable) {
  struct Case {
    int32_t level, multiplier, money;
    const char* price;  // nullptr: the texts keep what they showed
    const char* label;
  } cases[] = {
      {1, 50, 50, "50$", "Lv.1"},
      {3, 50, 150, "150$", "Lv.3"},
      {3, 50, 149, nullptr, nullptr},
      {7, 100, 5000, "700$", "Lv.7"},
      {0, 50, 0, "0$", "Lv.0"},
      // 50'000'000 × 50 does not fit 32 bits; the price must not wrap into something affordable.
      {50'000'000, 50, 0, nullptr, nullptr},
      {40'000'000, 50, INT_MAX, "2000000000$", "Lv.40000000"},
  };
  for (const Case& c : cases) {
    UpgradeWorld w;
    IncrementalButtonBehaviour* b = w.Button(ButtonType::EarningLevelButton, c.multiplier);
    w.save->earningLevel = c.level;
    w.save->money = c.money;
    b->ResetText();
    const bool changed = c.price != nullptr;
    EXPECT_EQ(ChildText(*b, 0), changed ? c.price : "data") << c.level << " " << c.money;
    EXPECT_EQ(ChildText(*b, 1), changed ? c.label : "data") << c.level << " " << c.money;
    EXPECT_EQ(IconShown(*b), !changed) << c.level << " " << c.money;
  }
}

// The reward raises the level first and refreshes afterwards, so the price is the one for the new
// level: 3 becomes 4 and 4 × 50 = 200. With 149 the level still rises and the event is still sent,
// but the texts keep their marker and the icon stays.
TEST(UpgradeButton, RewardRaisesItsFieldSendsItsEventAndRefreshes) {
  struct Case {
    ButtonType type;
    int32_t game::SaveManager::*field;
    const char* event;
    int32_t money;
    bool refreshed;
  } cases[] = {
      {ButtonType::AttackLevelButton, &game::SaveManager::attackLevel, "attack_incremental_claimed", 149, false},
      {ButtonType::AttackLevelButton, &game::SaveManager::attackLevel, "attack_incremental_claimed", 200, true},
      {ButtonType::DefenceLevelButton, &game::SaveManager::defenceLevel, "defence_incremental_claimed", 200, true},
      {ButtonType::EarningLevelButton, &game::SaveManager::earningLevel, "earning_incremental_claimed", 200, true},
  };
  for (const Case& c : cases) {
    UpgradeWorld w;
    IncrementalButtonBehaviour* b = w.Button(c.type);
    // The member pointer picks the field that belongs to the button type, so one loop body serves
    // all three upgrades.
    w.save->*c.field = 3;
    w.save->money = c.money;
    // Called directly, as if the video had just been watched; no ad service takes part in this
    // test.
    b->IncrementalButtonRewardedWatched();
    EXPECT_EQ(w.save->*c.field, 4) << c.event;
    EXPECT_EQ(ChildText(*b, 0), c.refreshed ? "200$" : "data") << c.event << " " << c.money;
    EXPECT_EQ(ChildText(*b, 1), c.refreshed ? "Lv.4" : "data") << c.event << " " << c.money;
    EXPECT_EQ(IconShown(*b), !c.refreshed) << c.event;
    const auto events = w.recorder.Calls("Event");
    ASSERT_EQ(events.size(), 1u) << c.event;
    EXPECT_EQ(events[0].args["name"], c.event);
    EXPECT_EQ(events[0].args["level"], 1);
  }
}

// Attack and defence show one group's numbers, so an attack upgrade redraws the defence button
// too: level 2 at 2 × 50 = 100. Its stored level must stay at 2, because it is redrawn and not
// raised. Attack itself goes from its initial 1 to 2.
TEST(UpgradeButton, FightUpgradeRefreshesTheWholeLevelEndGroup) {
  UpgradeWorld w;
  IncrementalButtonBehaviour* attack = w.Button(ButtonType::AttackLevelButton);
  IncrementalButtonBehaviour* defence = w.Button(ButtonType::DefenceLevelButton);
  IncrementalButtonBehaviour* earning = w.Button(ButtonType::EarningLevelButton);
  w.save->money = 1000;
  w.save->defenceLevel = 2;
  w.save->earningLevel = 5;
  // This goes first, while the defence texts still hold their marker; after the attack upgrade it
  // could no longer be seen that earning leaves its neighbours alone.
  earning->IncrementalButtonRewardedWatched();  // an earning upgrade refreshes only itself
  EXPECT_EQ(ChildText(*earning, 1), "Lv.6");
  EXPECT_EQ(ChildText(*defence, 1), "data");
  attack->IncrementalButtonRewardedWatched();
  EXPECT_EQ(ChildText(*attack, 1), "Lv.2");
  EXPECT_EQ(ChildText(*defence, 0), "100$");
  EXPECT_EQ(ChildText(*defence, 1), "Lv.2");
  EXPECT_EQ(w.save->defenceLevel, 2);
}

// The calls build on each other: the buttons and Next must be on before ShowLuckyWheel, or their
// being off afterwards would prove nothing.
TEST(LevelEndGroup, ButtonsStatsAndLuckyWheelToggle) {
  UpgradeWorld w;
  IncrementalButtonBehaviour* a = w.Button(ButtonType::AttackLevelButton);
  IncrementalButtonBehaviour* d = w.Button(ButtonType::DefenceLevelButton);
  GameObject* next = w.world.CreateObject("Next", w.canvas);
  GameObject* wheel = w.world.CreateObject("Wheel", w.canvas);
  GameObject* stat = w.world.CreateObject("Stat", w.canvas);
  w.group->MyNextButton = engine::Handle<GameObject>::From(next);
  w.group->LuckyWheel = engine::Handle<GameObject>::From(wheel);
  w.group->Stats = {engine::Handle<GameObject>::From(stat)};
  // Everything starts hidden, so each later check of an active object shows a real change.
  for (GameObject* g : {&a->gameObject(), &d->gameObject(), next, wheel, stat}) g->SetActive(false);

  w.group->ActiveButtons();
  EXPECT_TRUE(a->gameObject().activeSelf() && d->gameObject().activeSelf() && next->activeSelf());
  w.group->ActiveStats();
  EXPECT_TRUE(stat->activeSelf());
  w.group->DeActiveStats();
  EXPECT_FALSE(stat->activeSelf());
  w.group->ShowLuckyWheel();
  EXPECT_FALSE(next->activeSelf());
  EXPECT_TRUE(wheel->activeSelf());
  EXPECT_FALSE(a->gameObject().activeSelf() || d->gameObject().activeSelf());
}

// The first frame records the laid-out x of 30 and moves the panel to 180 or -180, leaving y
// alone. It still waits there after 0.05 seconds, is between the two points at about 0.3 and is
// back at 30 by about 0.6.
TEST(StatPanel, SlidesInFromItsSideBackToItsRecordedX) {
  for (bool right : {true, false}) {
    UpgradeWorld w;
    GameObject* g = w.world.CreateObject("StatPanel", w.canvas);
    auto* rect = g->AddComponent<engine::RectTransform>();
    rect->anchoredPosition = {30.0f, -40.0f};
    // The side is set before the first frame because that frame already places the panel on it.
    g->AddComponent<game::StatPanelAnimationBehaviour>()->Right = right;
    const float side = right ? 180.0f : -180.0f;
    w.world.Frame(kDt);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, side) << right;
    EXPECT_FLOAT_EQ(rect->anchoredPosition.y, -40.0f);
    EXPECT_FLOAT_EQ(g->GetComponent<game::StatPanelAnimationBehaviour>()->initPosX, 30.0f);
    w.Seconds(0.05f);  // still waiting
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, side) << right;
    w.Seconds(0.25f);
    EXPECT_GT(std::abs(rect->anchoredPosition.x - 30.0f), 1.0f) << right;  // on its way
    // The distance left must be smaller than at the outset, 150 units from the right or 210 from
    // the left, so a panel moving the wrong way fails.
    EXPECT_LT(std::abs(rect->anchoredPosition.x - 30.0f), std::abs(side - 30.0f)) << right;
    w.Seconds(0.3f + 2 * kDt);  // 0.6 s, give or take the frame the wait ends in
    EXPECT_NEAR(rect->anchoredPosition.x, 30.0f, 0.01f) << right;
  }
}

// The real game: the start screen's upgrade buttons, pressed through the input path.
engine::Vec2 ButtonCentre(const char* name) {
  // A failed EXPECT does not end the function, so a missing button is reported and the zero point
  // returned instead of a null pointer being followed.
  engine::Transform* b = UpgradesGroup()->transform().Find(name);
  EXPECT_NE(b, nullptr) << name;
  return b ? b->gameObject().GetComponent<engine::RectTransform>()->screenRect().center() : engine::Vec2(0.0f);
}

// The button is pressed through the input path and not by calling its handler, so the checks also
// cover whether the touch is kept from starting the run.
void Tap(GameFixture& g, engine::Vec2 at) {
  g.input().Down(at);
  g.Frames(1);
  g.input().Up(at);
  g.Frames(1);
}

// The defaults describe a video that is available and watched to its end, the one combination in
// these tests that grants an upgrade.
app::GameOptions AtLevel(int level, const char* ads = "ready", const char* rewarded = "finished") {
  app::GameOptions o;
  o.level = level;
  o.ads = ads;
  o.rewarded = rewarded;
  return o;
}

// On level 1 the group is hidden, yet its manager must already be registered and hold both
// buttons, so other code can reach them whether or not they are shown.
TEST(StartScreenUpgrades, HiddenOnLevelOneShownLater) {
  for (int level : {1, 2, 5}) {
    GameFixture g(AtLevel(level));
    g.Boot();
    g.Frames(3);
    GameObject* group = UpgradesGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->activeSelf(), level != 1) << level;
    EXPECT_EQ(game::IncrementalManager::instance.Get(), group->GetComponent<game::IncrementalManager>());
    EXPECT_EQ(group->GetComponent<game::IncrementalManager>()->Buttons.size(), 2u);
  }
}

TEST(StartScreenUpgrades, StackUpgradeFromAFinishedVideoAddsFiveNowAndFiveNextLevel) {
  GameFixture g(AtLevel(2));
  g.Boot();
  g.Seconds(0.5f);
  game::StackingManager* sm = game::StackingManager::instance.Get();
  ASSERT_NE(sm, nullptr);
  const size_t before = sm->myStackList.size();
  const int32_t stackLevel = game::SaveManager::instance->StackLevel;
  // Booting may already have saved, so the count is taken here and the upgrade is measured as
  // exactly one save more.
  const size_t saves = g.TraceLines("save").size();

  Tap(g, ButtonCentre("StackButton"));
  EXPECT_FALSE(game::IsPlaying());
  // The haptic answers the press itself and is checked before the video has had time to finish.
  EXPECT_EQ(g.TraceLines("haptic").back()["kind"], "MediumImpact");
  g.Seconds(1.5f);  // the video plays, then its result arrives
  EXPECT_EQ(game::SaveManager::instance->StackLevel, stackLevel + 1);
  EXPECT_EQ(sm->myStackList.size(), before + 5);
  const auto claimed = g.TraceLines("analytics", "Event");
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0]["name"], "stack_incremental_claimed");
  EXPECT_EQ(claimed[0]["level"], 2);
  EXPECT_EQ(g.TraceLines("save").size(), saves + 1);
  engine::Transform* button = UpgradesGroup()->transform().Find("StackButton");
  // Whatever the press did to the button's scale must be undone by now, or repeated presses could
  // leave it at the wrong size.
  EXPECT_EQ(button->localScale(), button->gameObject().GetComponent<IncrementalButtonBehaviour>()->defaultScale);

  // The next load of the level reads the saved level.
  engine::World::Current().FindObjectOfType<game::SceneManagement>()->RestartScene();
  g.Seconds(0.5f);
  // The instance is read again because the restart replaces the scene that sm pointed into. The
  // count is five above the first one, not ten: the saved level builds the larger stack on
  // loading, and the five added on the spot are not added again.
  ASSERT_NE(game::StackingManager::instance.Get(), nullptr);
  EXPECT_EQ(game::StackingManager::instance->myStackList.size(), before + 5);
}

// In the first two cases a video is shown but not finished; in the third it would finish, but none
// is available. None of them may change a level, the stack, the events or the saves, and just the
// third puts up the warning.
TEST(StartScreenUpgrades, NoGrantWithoutAFinishedVideo) {
  struct Case {
    const char* ads;
    const char* rewarded;
    bool adNotReady;
  } cases[] = {{"ready", "skipped", false}, {"ready", "failed", false}, {"not-ready", "finished", true}};
  for (const Case& c : cases) {
    GameFixture g(AtLevel(2, c.ads, c.rewarded));
    g.Boot();
    g.Seconds(0.5f);
    const size_t before = game::StackingManager::instance->myStackList.size();
    const size_t saves = g.TraceLines("save").size();
    // Both buttons are tapped before the wait, so one pass covers the upgrade that touches the
    // running stack and the one that does not.
    Tap(g, ButtonCentre("StackButton"));
    Tap(g, ButtonCentre("EarningButton"));
    g.Seconds(1.5f);
    EXPECT_EQ(game::SaveManager::instance->StackLevel, 1) << c.rewarded;
    EXPECT_EQ(game::SaveManager::instance->earningLevel, 1) << c.rewarded;
    EXPECT_EQ(game::StackingManager::instance->myStackList.size(), before) << c.rewarded;
    EXPECT_TRUE(g.TraceLines("analytics", "Event").empty()) << c.rewarded;
    EXPECT_EQ(g.TraceLines("save").size(), saves) << c.rewarded;
    GameObject* warning = engine::World::Current().Find("Menu/MenuCanvas/MoneyWarning");
    ASSERT_NE(warning, nullptr);
    auto* text = warning->GetComponent<engine::Text>();
    // Comparing two truth values checks both directions: the warning must appear when no ad is
    // ready and must not appear when the player skipped or the video failed.
    EXPECT_EQ(text->text == "Ad not ready", c.adNotReady) << c.ads;
  }
}

TEST(StartScreenUpgrades, TouchOnAButtonDoesNotStartTheRunATouchBelowElsewhereDoes) {
  // Skipped videos grant nothing, so the taps on the buttons leave the level as it was.
  GameFixture g(AtLevel(2, "ready", "skipped"));
  g.Boot();
  g.Seconds(0.5f);
  for (const char* name : {"StackButton", "EarningButton"}) {
    Tap(g, ButtonCentre(name));
    EXPECT_FALSE(game::IsPlaying()) << name;
  }
  // The videos opened by the two taps need time to end before the next touch can reach the game.
  g.Seconds(1.5f);
  // Using the buttons' own height shows that their rectangles hold the touch back, not the whole
  // strip across the screen.
  Tap(g, {540.0f, 190.0f});  // between the buttons, at their height
  EXPECT_TRUE(game::IsPlaying());
  EXPECT_FALSE(UpgradesGroup()->activeSelf());
  // Exactly one start is reported, so the earlier taps on the buttons did not count as starts
  // either.
  EXPECT_EQ(g.TraceLines("analytics", "LevelStarted").size(), 1u);
}

}  // namespace
