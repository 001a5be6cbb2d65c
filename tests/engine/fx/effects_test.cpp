// Visual effects: bursts, the squash and the screen pop.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/facilities.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/ui_tween.h"
#include "engine/world.h"
#include "support/effects_world.h"

namespace {

using engine::Vec3;

using EffectsTest = testing_support::EffectsWorldTest;

// The game's random sequence is what a seed replays: effects must not draw from it.
TEST_F(EffectsTest, BurstsLeaveTheWorldsRandomSequenceAlone) {
  // Seeded with 77 to stand beside the fixture's world, whose generator has to start from that
  // same seed for the last check to mean anything.
  engine::Random expected(77);
  engine::PlayWinCelebration(world);
  engine::PlayGlassShards(world, Vec3(0.0f, 1.0f, 5.0f), Vec3(1.0f), engine::Color{1.0f, 0.2f, 0.2f, 1.0f});
  engine::PlayCoinSparkle(world, engine::Vec2(500.0f, 1700.0f));
  Frames(30);
  EXPECT_GT(engine::Effects::Of(world).count(true), 0);
  EXPECT_GT(engine::Effects::Of(world).count(false), 0);
  // One draw from each is enough: had an effect taken even a single number, the world's sequence
  // would be ahead of this one.
  EXPECT_EQ(world.random().NextBits(), expected.NextBits());
}

TEST_F(EffectsTest, ParticlesMoveFallAndRunOut) {
  engine::BurstDef def;
  def.count = 20;
  def.direction = Vec3(0.0f, 1.0f, 0.0f);
  def.coneAngle = 0.0f;
  // Equal bounds and a cone of zero take the spread out of the burst, so whichever particle comes
  // first stands for the rest.
  def.speedMin = def.speedMax = 4.0f;
  def.lifetimeMin = def.lifetimeMax = 0.5f;
  def.gravity = 10.0f;
  engine::Effects& fx = engine::Effects::Of(world);
  fx.Burst(def, Vec3(0.0f, 1.0f, 0.0f));
  ASSERT_EQ(fx.count(false), 20);
  Frames(6);
  // Read before more frames run: the reference points into the effects' own storage, which the
  // expiring particles leave.
  const engine::EffectParticle& p = fx.particles().front();
  EXPECT_GT(p.position.y, 1.0f);
  EXPECT_LT(p.velocity.y, 4.0f) << "gravity slows the rise";
  Frames(30);
  EXPECT_EQ(fx.count(false), 0);
}

TEST_F(EffectsTest, ScreenEffectsPlayOnWhileTheGameIsPaused) {
  // A scale of zero stops game time alone, so the world burst keeps its full count while the
  // screen burst outlives its 0.2 s.
  world.time().timeScale = 0.0f;
  engine::Effects& fx = engine::Effects::Of(world);
  engine::BurstDef world3d;
  world3d.lifetimeMin = world3d.lifetimeMax = 0.2f;
  engine::BurstDef screen = world3d;
  screen.screen = true;
  fx.Burst(world3d, Vec3(0.0f));
  fx.Burst(screen, Vec3(100.0f));
  Frames(20);
  EXPECT_EQ(fx.count(true), 0);
  EXPECT_EQ(fx.count(false), world3d.count);
}

TEST_F(EffectsTest, ABurstsParticlesAreBounded) {
  engine::BurstDef def;
  def.count = 100000;
  engine::Effects& fx = engine::Effects::Of(world);
  fx.Burst(def, Vec3(0.0f));
  // The second burst shows that the bound holds for the total alive, not for one call.
  fx.Burst(def, Vec3(0.0f));
  EXPECT_LE(fx.count(false), 4000);
  EXPECT_GT(fx.count(false), 0);
}

TEST_F(EffectsTest, StarsSwellThenShrinkAndPaperFadesAtTheEnd) {
  engine::EffectParticle star;
  star.shape = engine::EffectShape::Star;
  star.lifetime = 1.0f;
  star.age = 0.0f;
  EXPECT_NEAR(star.sizeFactor(), 0.0f, 1e-5f);
  star.age = 0.25f;
  EXPECT_NEAR(star.sizeFactor(), 1.0f, 1e-5f);
  star.age = 1.0f;
  EXPECT_NEAR(star.sizeFactor(), 0.0f, 1e-5f);
  engine::EffectParticle paper;
  paper.shape = engine::EffectShape::Flake;
  paper.lifetime = 1.0f;
  paper.age = 0.5f;
  EXPECT_FLOAT_EQ(paper.fade(), 1.0f);
  // Half faded at 0.85 is what a straight fade over the last 0.3 of the life gives: 0.15 / 0.3 =
  // 0.5.
  paper.age = 0.85f;
  EXPECT_NEAR(paper.fade(), 0.5f, 1e-4f);
}

TEST_F(EffectsTest, SquashGoesWideAndLowThenBackToRestWithoutTouchingTheTransform) {
  engine::GameObject* fig = world.CreateObject("StackMan");
  // A scale other than one, so that a squash written to the transform instead of the visual scale
  // would show.
  fig->transform().SetLocalScale(Vec3(0.5f));
  engine::Squash(*fig, 0.3f, 0.4f);
  Frames(6);  // the low point is a quarter in
  const auto* vs = fig->GetComponent<engine::VisualScale>();
  ASSERT_NE(vs, nullptr);
  // The amount 0.3 is taken from the height, 1 - 0.3, and added to the width, 1 + 0.3.
  EXPECT_NEAR(vs->scale.y, 0.7f, 0.02f);
  EXPECT_NEAR(vs->scale.x, 1.3f, 0.02f);
  Frames(30);
  EXPECT_EQ(vs->scale, Vec3(1.0f));
  EXPECT_EQ(fig->transform().localScale(), Vec3(0.5f));
  // Squashed again mid-way, it starts over instead of stacking.
  engine::Squash(*fig, 0.3f, 0.4f);
  Frames(3);
  engine::Squash(*fig, 0.3f, 0.4f);
  Frames(40);
  // One component after three squashes: a new squash takes over the one already there, which also
  // keeps the earlier pointer good for the next check.
  EXPECT_EQ(fig->GetComponents<engine::VisualScale>().size(), 1u);
  EXPECT_EQ(vs->scale, Vec3(1.0f));
}

TEST(UiPop, GrowsPastItsSizeAndSettles) {
  const engine::UiPop start = engine::UiPopAt(0.0f, false);
  EXPECT_LT(start.scale, 0.5f);
  EXPECT_FLOAT_EQ(start.alpha, 0.0f);
  float peak = 0.0f;
  for (float t = 0.0f; t < engine::kUiPopSeconds; t += 0.01f) peak = std::max(peak, engine::UiPopAt(t, false).scale);
  EXPECT_GT(peak, 1.03f) << "an eased pop overshoots";
  const engine::UiPop end = engine::UiPopAt(engine::kUiPopSeconds, false);
  EXPECT_FLOAT_EQ(end.scale, 1.0f);
  EXPECT_FLOAT_EQ(end.alpha, 1.0f);
  for (float t : {0.0f, 0.1f, 0.2f}) EXPECT_FLOAT_EQ(engine::UiPopAt(t, true).scale, 1.0f) << "backdrops only fade";
}

}  // namespace
