/*
 * Exercises the track's small visual helpers one at a time: the reminder texts and tutorial hand,
 * the turret trigger, the grey houses and the figures' outline. Each test builds a fresh
 * TrackWorld, spawns or assembles the objects it needs, calls a component directly or fails the
 * level, and then advances simulated time before it looks at the result. The waits are picked to
 * land before, inside or after an animation, so changing a duration in a helper means changing the
 * matching waits here. Handles are used where an object is expected to be destroyed, since they
 * can still be asked afterwards.
 */
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/track/color_system.h"
#include "game/track/remind_manager.h"
#include "game/track/turrets.h"
#include "support/track_world.h"

using track_test::TrackWorld;

namespace {

// A null object or a path that is not found gives null, so a lookup can be chained without a check
// in between.
engine::GameObject* Child(engine::GameObject* g, const char* path) {
  engine::Transform* t = g ? g->transform().Find(path) : nullptr;
  return t ? &t->gameObject() : nullptr;
}

TEST(TutorialHand, OnceAndOnlyOnTheFirstThreeLevels) {
  // Levels 3 and 4 sit on either side of the limit.
  struct Case {
    int level;
    bool shown;
  } cases[] = {{1, true}, {3, true}, {4, false}, {12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TrackWorld w(1);
    // The level under test reaches the widget only through this saved value; the world is built
    // the same way for each case.
    engine::PlayerPrefs::SetInt("SceneSaved", c.level);
    engine::GameObject* widget = w.Spawn("RemindWidget");
    auto* remind = widget->GetComponent<game::RemindManager>();
    const auto hand = remind->TutorialHand;
    remind->ShowTutorialHand();
    // The two waits straddle the 2.5 s lifetime: at 2.0 s a shown hand is still active, at 2.6 s
    // it is gone. A hand that was not shown stays inactive but is not destroyed.
    w.Seconds(2.0f);
    EXPECT_EQ(hand.Get() && hand->activeSelf(), c.shown);
    w.Seconds(0.6f);
    EXPECT_EQ(hand.Get() == nullptr, c.shown);  // shown hands are destroyed after 2.5 s
    // A second call must do no harm after the hand is destroyed. On levels 4 and 12 the flag stays
    // false even after two calls, so it records a showing and not a call.
    remind->ShowTutorialHand();
    EXPECT_EQ(remind->once, c.shown);
  }
}

TEST(RemindWidget, FloatUpPlusOneRisesFadesAndGoes) {
  TrackWorld w(1);
  engine::GameObject* widget = w.Spawn("RemindWidget", {0.0f, 2.0f, 3.0f});
  auto* remind = widget->GetComponent<game::RemindManager>();
  remind->PlusAnim();
  // The float-up text is a copy added as the last child, hence index 4. The handle taken from it
  // reads null once the copy is destroyed, when the plain pointer may no longer be used.
  ASSERT_EQ(widget->transform().childCount(), 5u);
  engine::GameObject* copy = &widget->transform().GetChild(4)->gameObject();
  const auto handle = engine::Handle<engine::GameObject>::From(copy);
  auto* text = copy->GetComponent<engine::TextMesh>();
  EXPECT_EQ(text->text, "+1");
  EXPECT_TRUE(copy->activeSelf());
  w.Seconds(0.5f);
  EXPECT_GT(copy->transform().localPosition().y, 1.0f);
  EXPECT_LT(text->color.a, 1.0f);
  w.Seconds(0.6f);
  EXPECT_FALSE(handle.Get());
  // The template stays for the next one.
  EXPECT_FALSE(remind->updatedText->gameObject().activeSelf());
}

// The gate's "+N" pops, stays readable, then fades and hides; a second gate restarts it at full look.
TEST(RemindWidget, GateAmountPopsThenFadesAndHides) {
  TrackWorld w(1);
  engine::GameObject* widget = w.Spawn("RemindWidget");
  auto* remind = widget->GetComponent<game::RemindManager>();
  engine::TextMesh* text = remind->addedAmountText.Get();
  ASSERT_NE(text, nullptr);
  // The pop changes the scale, so the laid-out value is kept here to check that each show ends on
  // it again.
  const engine::Vec3 laidOut = text->transform().localScale();
  remind->PositiveAction(12);
  w.Seconds(0.5f);
  EXPECT_TRUE(text->gameObject().activeSelf());
  EXPECT_EQ(text->text, "+12");
  EXPECT_FLOAT_EQ(text->color.a, 1.0f);
  EXPECT_NEAR(text->transform().localScale().x, laidOut.x, 1e-4f);
  w.Seconds(0.9f);  // fading
  EXPECT_LT(text->color.a, 1.0f);
  // This call comes 1.4 s into the first show, in the middle of its fade. One frame later the
  // alpha must be back at 1, so the old fade may not go on writing to the text.
  remind->NegativeAction(3);  // the next gate
  w.Frames(1);
  EXPECT_EQ(text->text, "-3");
  EXPECT_FLOAT_EQ(text->color.a, 1.0f);
  w.Seconds(2.0f);
  EXPECT_FALSE(text->gameObject().activeSelf());
  EXPECT_EQ(text->text, "-3");  // the last amount is kept for the next show
  // Now the text starts from hidden and fully faded, the other state a new show has to recover
  // from.
  remind->PositiveAction(4);
  w.Seconds(0.3f);
  EXPECT_TRUE(text->gameObject().activeSelf());
  EXPECT_FLOAT_EQ(text->color.a, 1.0f);
  EXPECT_NEAR(text->transform().localScale().x, laidOut.x, 1e-4f);
}

TEST(RemindWidget, AFailedLevelShrinksTheWidgetOnce) {
  TrackWorld w(2);
  engine::GameObject* widget = w.Spawn("RemindWidget");
  w.game().FailLevel();
  w.Seconds(0.2f);
  EXPECT_FLOAT_EQ(widget->transform().localScale().x, 0.0f);
  EXPECT_FALSE(widget->transform().GetChild(0)->gameObject().GetComponent<engine::TextMesh>()->enabled());
  EXPECT_EQ(w.calls().Count("LevelFailed"), 1u);
}

TEST(TurretActivator, SlowsOnceButEveryFigureSneaks) {
  TrackWorld w(3);
  auto* pm = w.world().CreateObject("Player")->AddComponent<game::PlayerMovement>();
  w.Spawn("TrackManagers");
  engine::GameObject* group = w.Spawn("ColorGroup2", {0.0f, 0.0f, 20.0f});
  w.Frames(1);
  auto* activator = Child(group, "TurretActivator")->GetComponent<game::TurretActivator>();
  EXPECT_FALSE(activator->isOwnTurretsActive);
  pm->speed = 4.2f;
  // The trigger is called by hand, so the figures need not run into it.
  activator->OnTriggerEnter(*w.Figure(0)->GetComponent<engine::BoxCollider>());
  EXPECT_FLOAT_EQ(pm->speed, 2.45f);
  EXPECT_TRUE(activator->isOwnTurretsActive);
  // The speed is put back to 4.2 so that a second slowdown to 2.45 would show. Figure 2 does not
  // enter and serves as the control for the sneaking check.
  pm->speed = 4.2f;
  activator->OnTriggerEnter(*w.Figure(1)->GetComponent<engine::BoxCollider>());
  EXPECT_FLOAT_EQ(pm->speed, 4.2f);
  w.Frames(1);
  EXPECT_TRUE(w.Figure(0)->GetComponent<engine::Animator>()->IsInState("Sneak"));
  EXPECT_TRUE(w.Figure(1)->GetComponent<engine::Animator>()->IsInState("Sneak"));
  EXPECT_FALSE(w.Figure(2)->GetComponent<engine::Animator>()->IsInState("Sneak"));
}

TEST(MonoChrome, GreyFromLuminanceMaterialByMaterial) {
  TrackWorld w(1);
  engine::GameObject* house = w.world().CreateObject("House");
  auto* mono = house->AddComponent<game::MonoChromeBehaviour>();
  engine::GameObject* wall = w.world().CreateObject("Wall", house);
  auto* r = wall->AddComponent<engine::MeshRenderer>();
  // Red gives 0.299. Cyan gives 0.587 + 0.114 = 0.701, and its alpha of 0.5 becomes 1. Two
  // materials on one renderer show that each is converted from its own colour and keeps its place.
  r->SetSharedMaterials({engine::Material::Create("toony", {1.0f, 0.0f, 0.0f, 1.0f}),
                         engine::Material::Create("toony", {0.0f, 1.0f, 1.0f, 0.5f})});
  w.Frames(1);
  ASSERT_EQ(mono->monoChromeMaterials.size(), 2u);
  const auto mats = r->sharedMaterials();
  EXPECT_TRUE(engine::ColorEquals(mats[0]->color(), {0.299f, 0.299f, 0.299f, 1.0f}));
  EXPECT_TRUE(engine::ColorEquals(mats[1]->color(), {0.701f, 0.701f, 0.701f, 1.0f}));
  EXPECT_EQ(mats[0]->shader(), "toony");
}

TEST(Outline, TheRunStartShowsTheFiguresOutline) {
  TrackWorld w(1);
  w.Spawn("TrackManagers");
  w.Frames(1);
  auto* outline = game::ColorSetManager::instance.Get();
  auto mat = outline->stickmanMaterial.get();
  EXPECT_FLOAT_EQ(mat->GetFloat("_Outline"), 12.0f);  // at once on start
  outline->DisableOutline();
  w.Seconds(0.9f);
  EXPECT_FLOAT_EQ(mat->GetFloat("_Outline"), 0.0f);
  outline->EnableOutline();
  // The outline is caught halfway at 0.4 s and must be back at its full width of 12 by 0.8 s, so
  // it grows over time and does not jump.
  w.Seconds(0.4f);
  EXPECT_GT(mat->GetFloat("_Outline"), 0.0f);
  EXPECT_LT(mat->GetFloat("_Outline"), 12.0f);
  w.Seconds(0.4f);
  EXPECT_FLOAT_EQ(mat->GetFloat("_Outline"), 12.0f);
}

}  // namespace
