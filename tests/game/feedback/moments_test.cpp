// The game's moments start their effects, and the effects change nothing the run depends on.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/effects.h"
#include "engine/material.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/crowd/crowd_elements.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/levelend_world.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/stage_gate.h"
#include "support/track_world.h"

namespace {

using track_test::TrackWorld;

// The tests below ask count(false) about splinters in the scene and count(true) about stars and
// paper on the screen.
engine::Effects& Fx(engine::World& w) { return engine::Effects::Of(w); }

// The figure's collider is handed straight to OnTriggerEnter, so nothing has to run down the
// track. Both kinds of gate must behave alike.
TEST(Feedback, APassedGateShattersItsPaneIntoShardsOfItsColour) {
  for (const char* prefab : {"PlusGate", "MinusGate"}) {
    SCOPED_TRACE(prefab);
    TrackWorld w(4);
    engine::GameObject* gate = w.Spawn(prefab, {0.0f, 0.0f, 5.0f});
    auto* logic = gate->GetComponent<game::StageGateBehaviour>();
    logic->MyNumber = 1;
    w.Frames(1);
    engine::GameObject* pane = logic->Panel.Get();
    ASSERT_NE(pane, nullptr);
    auto* paneLook = pane->GetComponentInChildren<engine::Renderer>();
    ASSERT_NE(paneLook, nullptr);
    // Colour and place are noted before the gate is passed, to compare the shards and the pane
    // with them afterwards.
    const engine::Color glass = paneLook->sharedMaterial()->color();
    const engine::Vec3 paneAt = pane->transform().position();
    // Starting from zero shows that the shards below come from the pass itself.
    EXPECT_EQ(Fx(w.world()).count(false), 0);

    logic->OnTriggerEnter(*w.Figure(0)->GetComponent<engine::BoxCollider>());
    // Read with no frame in between, so the shards are still close to where they started.
    const auto& shards = Fx(w.world()).particles();
    ASSERT_GT(shards.size(), 10u);
    EXPECT_EQ(shards.front().shape, engine::EffectShape::Shard);
    int tinted = 0;
    // Red, green and blue must match exactly, while alpha is left out. One match is enough, as
    // shards may also have other colours.
    for (const auto& s : shards) tinted += s.color.r == glass.r && s.color.g == glass.g && s.color.b == glass.b;
    EXPECT_GT(tinted, 0) << "some splinters carry the pane's own colour";
    EXPECT_NEAR(glm::length(shards.front().position - paneAt), 0.0f, 2.0f);
    // Only the drawing goes: the pane object stays as the scene had it.
    EXPECT_FALSE(paneLook->enabled());
    EXPECT_TRUE(pane->activeSelf());
    EXPECT_EQ(pane->transform().position(), paneAt);
    w.Seconds(2.0f);
    EXPECT_EQ(Fx(w.world()).count(false), 0) << "the splinters are gone after a moment";
  }
}

// The pane is built by hand as a child named "Panel", and the test gives the door no handle to it,
// so CloseGate has to find it by itself.
TEST(Feedback, APassedMathDoorShattersItsPane) {
  TrackWorld w(2);
  engine::GameObject* door = w.Spawn("MathDoor", {0.0f, 0.0f, 5.0f});
  engine::GameObject* pane = nullptr;
  {
    engine::CreationBatch batch(w.world());
    pane = w.world().CreateObject("Panel", door);
    pane->transform().SetLocalPosition({0.0f, 0.9f, 0.0f});
    // Half of 1.4 is 0.7 and half of 1.7 is 0.85, around a centre at height 0.9. The limits of
    // 0.71 and 0.86 below are that face with a centimetre to spare, so the shards must start on
    // the pane.
    pane->transform().SetLocalScale({1.4f, 1.7f, 0.03f});
    pane->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(engine::Material::Create("toony", {0.2f, 0.4f, 1.0f, 0.5f}));
  }
  w.Frames(1);
  door->GetComponent<game::DoorBehaviour>()->CloseGate();
  const auto& shards = Fx(w.world()).particles();
  ASSERT_GT(shards.size(), 10u);
  for (const auto& s : shards) {
    EXPECT_LE(std::abs(s.position.x), 0.71f);
    EXPECT_NEAR(s.position.y, 0.9f, 0.86f);
  }
  EXPECT_FALSE(pane->GetComponent<engine::MeshRenderer>()->enabled());
  EXPECT_TRUE(pane->activeSelf());
}

// The squash lives in VisualScale, apart from the transform's own scale, so the test follows the
// two separately: the first must leave 1 and return to it, the second must end at its resting
// value.
TEST(Feedback, AJoiningFigureSquashesAndComesBackToItsSize) {
  TrackWorld w(2);
  w.Seconds(1.0f);
  // A copy, not a reference, since CreateStacks changes the list.
  const auto before = w.stack().myStackList;
  const engine::Vec3 restScale = w.Figure(0)->transform().localScale();
  w.stack().CreateStacks(2);
  ASSERT_EQ(w.StackSize(), 4);
  w.Frames(3);
  for (size_t k = 0; k < 4; ++k) {
    engine::GameObject* fig = &w.Figure(k)->gameObject();
    // Newcomers are told by their absence from the earlier list, so the test does not rely on
    // where they were inserted.
    const bool joined = std::find(before.begin(), before.end(), engine::Handle<engine::GameObject>::From(fig)) == before.end();
    auto* vs = fig->GetComponent<engine::VisualScale>();
    if (!joined) {
      // An older figure may have no VisualScale at all, or one at rest.
      EXPECT_TRUE(!vs || vs->scale == engine::Vec3(1.0f)) << "figure " << k << " was there before";
      continue;
    }
    ASSERT_NE(vs, nullptr) << k;
    // Three frames in, the squash is under way: lower than its rest height and wider than its rest
    // width.
    EXPECT_LT(vs->scale.y, 0.9f);
    EXPECT_GT(vs->scale.x, 1.1f);
  }
  w.Seconds(0.6f);
  EXPECT_EQ(w.Figure(3)->transform().localScale(), restScale) << "the game's own pulse is untouched";
  for (size_t k = 0; k < 4; ++k) {
    if (auto* vs = w.Figure(k)->GetComponent<engine::VisualScale>()) {
      EXPECT_EQ(vs->scale, engine::Vec3(1.0f));
    }
  }
}

// The particles are read straight after CompleteLevel, before a frame can age them, and all of
// them must belong to the screen, not the scene.
TEST(Feedback, AWinShowsConfettiAndABurstOverTheScreen) {
  TrackWorld w(2);
  engine::GameObject* panel = w.world().CreateObject("WinUI");
  panel->SetActive(false);
  w.game().winPanel = engine::Handle<engine::GameObject>::From(panel);
  w.game().CompleteLevel();
  int paper = 0, stars = 0;
  for (const auto& p : Fx(w.world()).particles()) {
    EXPECT_TRUE(p.screen);
    paper += p.shape == engine::EffectShape::Flake;
    stars += p.shape == engine::EffectShape::Star;
  }
  EXPECT_GT(paper, 50);
  EXPECT_GT(stars, 10);
  // The screen has to be empty before the second call, or leftovers of the first celebration would
  // be counted as new ones.
  w.Seconds(5.0f);
  EXPECT_EQ(Fx(w.world()).count(true), 0);
  // A second call of a finished level celebrates nothing.
  w.game().CompleteLevel();
  EXPECT_EQ(Fx(w.world()).count(true), 0);
}

// Only stars in the scene within 0.6 m of the note count, so effects elsewhere or on the screen
// cannot satisfy the test.
TEST(Feedback, MoneyInTheSceneSparklesAsItAppears) {
  TrackWorld w(1);
  engine::GameObject* note = w.Spawn("DollarNote", {1.0f, 1.0f, 3.0f});
  w.Frames(1);
  int near = 0;
  for (const auto& p : Fx(w.world()).particles())
    near += !p.screen && p.shape == engine::EffectShape::Star && glm::length(p.position - note->transform().position()) < 0.6f;
  EXPECT_GE(near, 3);
}

// The coins in flight are children of the counter's icon, so a change in its child count marks a
// landing. The test steps frame by frame to catch the first one, because a few frames later the
// burst would have moved on or faded.
TEST(Feedback, EachCoinSparklesWhereItLands) {
  levelend_test::LevelEndWorld w;
  engine::GameObject* counter = nullptr;
  {
    engine::CreationBatch batch(w.world);
    engine::GameObject* canvas = w.world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>();
    engine::GameObject* proto = engine::Resources::Of(w.world).Load("prefabs/MoneyCounter");
    counter = w.world.Instantiate(*proto, &canvas->transform());
  }
  w.Begin();
  engine::Transform* icon = counter->transform().Find("Diamond");
  ASSERT_NE(icon, nullptr);
  counter->GetComponent<game::DiamondCollect>()->LevelEndDiamond(3);
  EXPECT_EQ(Fx(w.world).count(true), 0) << "nothing before a coin arrives";
  // Twinkles trail the coins in flight; each coin that lands bursts into a few at the counter.
  bool trailed = false, landed = false;
  // Three seconds at most, so a coin that never lands fails the check after the loop instead of
  // hanging the test.
  for (int i = 0; i < 60 * 3 && !landed; ++i) {
    const size_t flying = icon->childCount();
    w.world.Frame(1.0f / 60.0f);
    // No coin arrived in this frame, so any particle on the screen now is part of a trail.
    if (icon->childCount() == flying) {
      trailed = trailed || Fx(w.world).count(true) > 0;
      continue;
    }
    landed = true;
    int near = 0;
    for (const auto& p : Fx(w.world).particles()) {
      EXPECT_EQ(p.shape, engine::EffectShape::Star);
      // Distance is measured on the screen plane alone, with depth dropped.
      near += glm::length(engine::Vec2(p.position) - engine::Vec2(icon->position())) < 60.0f;
    }
    // The expected number comes from the effect's own definition, so retuning the sparkle does not
    // break the test. It is a lower bound because trail twinkles near the icon are counted too.
    EXPECT_GE(near, engine::CoinSparkle().count);
  }
  EXPECT_TRUE(trailed);
  EXPECT_TRUE(landed);
  // The loop stopped at the first landing; the remaining coins get this time to arrive.
  w.Seconds(2.0f);
  EXPECT_EQ(icon->childCount(), 0u) << "every coin arrived";
}

}  // namespace
