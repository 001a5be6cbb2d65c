/*
 * These tests check what a figure does when it touches each kind of level element. Most build a
 * small stack, clear the leader so that nothing runs, and call OnTriggerEnter directly with a
 * tagged volume; the last one lets physics deliver the contact. The tag selects the reaction, and
 * for some tags the element's colour, compared with the figures' own, decides between a harmless
 * and a costly touch. List, count and haptic change at once, while destruction and tweens need
 * frames, so the order of checks and steps matters.
 */
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/facilities.h"
#include "engine/tween.h"
#include "runner_world.h"

using engine::HapticType;
using runner_test::RunnerWorld;
using runner_test::WorldOptions;

namespace {

WorldOptions Figs(int figures) {
  WorldOptions o;
  o.placedFigures = figures;
  return o;
}

// Clearing the leader after Begin leaves the stack complete but standing, so that no figure runs
// into a volume on its own and adds a second reaction.
void Ready(RunnerWorld& w) {
  w.Begin();
  w.pm->mainCharacter.Reset();  // reactions only; nothing runs
}

// It must differ from the figures' material colour, or the tests of a wrong colour would take the
// harmless branch.
const engine::Color kOther{1.0f, 0.0f, 0.0f, 1.0f};

// Rows that take the touching figure out of the stack: the list, the count, the haptic, and
// what happens to the figure and the element.
TEST(FigureReactions, DeathsByTag) {
  struct Case {
    const char* tag;
    bool skinned;         // element colour on a skinned mesh in its children (enemies)
    HapticType haptic;
    bool elementDestroyed;
    float figureGoneAfter;  // seconds until the figure object is gone
  } cases[] = {
      {"obstacle", false, HapticType::LightImpact, true, 0.05f},
      {"Enemy", true, HapticType::Warning, true, 0.0f},
      {"StackGroupObstacle", false, HapticType::LightImpact, false, 0.05f},
  };
  for (const Case& c : cases) {
    RunnerWorld w(Figs(3));
    Ready(w);
    engine::GameObject* fig = w.At(1);
    // A handle turns false once its object is destroyed, whereas the raw pointer would dangle and
    // could not be tested.
    auto h = engine::Handle<engine::GameObject>::From(fig);
    engine::Collider* el = w.Volume(c.tag, {4.0f, 0.0f, 0.0f}, &kOther, c.skinned);
    auto elh = engine::Handle<engine::GameObject>::From(&el->gameObject());
    // Counted beforehand, so that the check is on one added splash and not on a total that depends
    // on the scene.
    const size_t splashes = w.world.FindObjectsOfType<engine::ParticleSystem>().size();
    fig->GetComponent<game::PlacementBehaviour>()->OnTriggerEnter(*el);
    EXPECT_EQ(w.sm->myStackList.size(), 2u) << c.tag;
    EXPECT_EQ(w.sm->stackmanCount, 2) << c.tag;
    EXPECT_EQ(w.HapticCount(c.haptic), 1u) << c.tag;
    EXPECT_EQ(w.world.FindObjectsOfType<engine::ParticleSystem>().size(), splashes + 1) << c.tag;
    w.Frames(1);
    EXPECT_EQ(!elh, c.elementDestroyed) << c.tag;
    // The delay is used only as zero or not zero. A delayed figure must outlive the first frame,
    // at about 0.017 s, and every figure must be gone by about 0.117 s.
    if (c.figureGoneAfter > 0.0f) {
      EXPECT_TRUE(h) << c.tag;
    }
    w.Seconds(0.1f);
    EXPECT_FALSE(h) << c.tag;
  }
}

TEST(FigureReactions, ADyingFigureReactsOnlyOnce) {
  RunnerWorld w(Figs(3));
  Ready(w);
  game::PlacementBehaviour* pb = w.Pb(1);
  pb->OnTriggerEnter(*w.Volume("obstacle", {4, 0, 0}));
  // The figure has already left the list, but its object still exists and can be touched. Counting
  // it again would bring stackmanCount to 1 and play the haptic twice.
  pb->OnTriggerEnter(*w.Volume("obstacle", {5, 0, 0}));  // touched before its delayed destroy
  EXPECT_EQ(w.sm->stackmanCount, 2);
  EXPECT_EQ(w.HapticCount(HapticType::LightImpact), 1u);
}

TEST(FigureReactions, EnemyOfOwnColourShrinksAndBoosts) {
  RunnerWorld w(Figs(2));
  Ready(w);
  const engine::Color own = runner_test::FigureColor(w);
  engine::Collider* enemy = w.Volume("Enemy", {4, 0, 0}, &own, true);
  auto eh = engine::Handle<engine::GameObject>::From(&enemy->gameObject());
  w.Pb(0)->OnTriggerEnter(*enemy);
  // The collider goes off at once although the enemy stays in the world while it shrinks, so
  // figures behind cannot touch it in that time.
  EXPECT_FALSE(enemy->enabled());
  EXPECT_EQ(w.HapticCount(HapticType::HeavyImpact), 1u);
  EXPECT_EQ(w.sm->myStackList.size(), 2u);
  // At 0.1 s the shrinking and the boost are both under way; by 0.3 s the enemy has been
  // destroyed.
  w.Seconds(0.1f);
  EXPECT_GT(w.pm->speed, 4.2f);
  EXPECT_LT(eh->transform().localScale().x, 1.0f);
  w.Seconds(0.2f);
  EXPECT_FALSE(eh);
}

TEST(FigureReactions, StackGroupOfOwnColourOnlyPlaysTheHaptic) {
  RunnerWorld w(Figs(2));
  Ready(w);
  const engine::Color own = runner_test::FigureColor(w);
  w.Pb(0)->OnTriggerEnter(*w.Volume("StackGroupObstacle", {4, 0, 0}, &own));
  EXPECT_EQ(w.HapticCount(HapticType::HeavyImpact), 1u);
  EXPECT_EQ(w.sm->stackmanCount, 2);
}

TEST(FigureReactions, ElementCollidersSwitchedOffOrRemoved) {
  struct Case {
    const char* tag;
    bool removed;  // the collider component destroyed rather than disabled
  } cases[] = {{"EventArea", false}, {"CountMastersZone", false}, {"RainbowGateArea", true}};
  for (const Case& c : cases) {
    RunnerWorld w(Figs(1));
    Ready(w);
    engine::Collider* el = w.Volume(c.tag, {4, 0, 0});
    engine::GameObject* obj = &el->gameObject();
    w.Pb(0)->OnTriggerEnter(*el);
    // A destroyed component goes away with the frame, not with the call. A disabled one is still
    // found by GetComponent, which is how the two outcomes are told apart.
    w.Frames(1);
    engine::Collider* now = obj->GetComponent<engine::Collider>();
    if (c.removed) {
      EXPECT_EQ(now, nullptr) << c.tag;
    } else {
      ASSERT_NE(now, nullptr) << c.tag;
      EXPECT_FALSE(now->enabled()) << c.tag;
    }
    EXPECT_EQ(w.sm->stackmanCount, 1) << c.tag;
  }
}

TEST(FigureReactions, PaintGatePunchesTheScale) {
  RunnerWorld w(Figs(1));
  Ready(w);
  w.Pb(0)->OnTriggerEnter(*w.Volume("PaintGate", {4, 0, 0}));
  EXPECT_EQ(w.HapticCount(HapticType::RigidImpact), 1u);
  // This reads the scale in the middle of the punch; by 0.32 s it must be back at the rest scale
  // exactly, or repeated gates would gradually change the figure's size.
  w.Seconds(0.12f);
  EXPECT_NEAR(w.At(0)->transform().localScale().x, 0.07617012f, 1e-3f);
  w.Seconds(0.2f);
  EXPECT_FLOAT_EQ(w.At(0)->transform().localScale().x, game::kFigureRestScale);
}

TEST(FigureReactions, RainbowAreaOutlinesAndSwapsTheMaterial) {
  RunnerWorld w(Figs(1));
  Ready(w);
  game::PlacementBehaviour* pb = w.Pb(0);
  ASSERT_TRUE(pb->myOutline);
  EXPECT_FALSE(pb->myOutline->enabled());
  pb->OnTriggerEnter(*w.Volume("RainbowColorArea", {4, 0, 0}));
  EXPECT_TRUE(pb->myOutline->enabled());
  // Pointers are compared, so the renderer must share the rainbow material itself and not a copy
  // with equal colours.
  EXPECT_EQ(w.At(0)->GetComponentInChildren<engine::SkinnedMeshRenderer>()->sharedMaterial(), w.sm->RainbowMat.get());
}

TEST(FigureReactions, LevelEndAreaTakesAPlaceOnceAndStopsTheCamera) {
  RunnerWorld w(Figs(3));
  Ready(w);
  engine::Collider* area = w.Volume("LevelEndColorArea", {0.5f, 0.0f, 30.0f});
  // The figures get different x values so that the alignment shows: the second has to go from 0.1
  // to 0.8.
  w.At(0)->transform().SetPosition({0.8f, 0.0f, 29.0f});
  w.At(1)->transform().SetPosition({0.1f, 0.0f, 28.0f});
  game::PlacementBehaviour* pb = w.Pb(0);
  pb->OnTriggerEnter(*area);
  EXPECT_TRUE(w.pm->isLevelEnd);
  EXPECT_FLOAT_EQ(w.pm->speed, 2.85f);
  EXPECT_FLOAT_EQ(w.snake->minDistance, 0.15f);
  EXPECT_EQ(w.HapticCount(HapticType::SoftImpact), 1u);
  EXPECT_TRUE(pb->isEnteredLevelEndColorArea);
  EXPECT_FALSE(w.At(0)->GetComponent<engine::Collider>()->enabled());
  EXPECT_FLOAT_EQ(w.At(1)->transform().position().x, 0.8f);  // the second figure joins the leader's line
  EXPECT_FALSE(w.cam->enabled());
  EXPECT_TRUE(w.cam->isFinish);
  w.Seconds(0.9f);
  const engine::Vec3 p = w.At(0)->transform().position();
  // The place may be anywhere within 0.05 sideways and 1.2 in depth of the area's centre, so x
  // lies in 0.45 to 0.55 and z in 28.8 to 31.2.
  EXPECT_NEAR(p.x, 0.5f, 0.05f + 1e-4f);
  EXPECT_NEAR(p.z, 30.0f, 1.2f + 1e-4f);
  EXPECT_TRUE(pb->myAnimator->GetBool("Hide"));
  pb->OnTriggerEnter(*area);  // once only
  EXPECT_EQ(w.HapticCount(HapticType::SoftImpact), 1u);

  // A figure already being tweened only sets the flag.
  game::PlacementBehaviour* moving = w.Pb(2);
  // No frame runs between starting this tween and the contact, so the figure is certainly still
  // being moved when it touches the area.
  engine::DoMoveX(moving->transform(), 3.0f, 1.0f);
  moving->OnTriggerEnter(*area);
  EXPECT_FALSE(moving->isEnteredLevelEndColorArea);
  EXPECT_EQ(w.HapticCount(HapticType::SoftImpact), 1u);
}

TEST(FigureReactions, DroneAreaTakesTheLeaderOutAndJudgesByColour) {
  RunnerWorld w(Figs(2));
  Ready(w);
  const engine::Color own = runner_test::FigureColor(w);
  engine::Collider* same = w.Volume("DroneArea", {0, 0, 20}, &own);
  engine::Collider* other = w.Volume("DroneArea", {1, 0, 20}, &kOther);
  // Both pointers are taken while the list still holds two figures, because the first contact
  // shortens it.
  game::PlacementBehaviour* first = w.Pb(0);
  game::PlacementBehaviour* second = w.Pb(1);
  first->OnTriggerEnter(*same);
  EXPECT_TRUE(w.log->Contains("HITTED TO DRONE AREA!"));
  EXPECT_TRUE(w.log->Contains("yasıycak"));
  EXPECT_FALSE(first->shouldDie);
  EXPECT_EQ(w.sm->myStackList.size(), 1u);
  EXPECT_EQ(w.sm->stackmanCount, 1);
  // Processing must wait until the list is empty: one figure is still left here, and the log line
  // may appear after the second contact.
  EXPECT_FALSE(w.log->Contains("START PROCESS"));
  second->OnTriggerEnter(*other);
  EXPECT_TRUE(second->shouldDie);
  EXPECT_TRUE(w.sm->myStackList.empty());
  EXPECT_TRUE(w.log->Contains("START PROCESS"));
  EXPECT_EQ(w.HapticCount(HapticType::MediumImpact), 2u);
  EXPECT_EQ(w.gm->result, game::GameManager::Result::None);  // taking figures out never fails
}

TEST(FigureReactions, ColourAreaEnterAndExit) {
  RunnerWorld w(Figs(1));
  Ready(w);
  const engine::Color own = runner_test::FigureColor(w);
  game::PlacementBehaviour* pb = w.Pb(0);
  engine::Collider* right = w.Volume("ColorArea", {0, 0, 5}, &own);
  engine::Collider* wrong = w.Volume("ColorArea", {0, 0, 6}, &kOther);
  // Set to true first, since otherwise a wrong area that changed nothing would pass as well.
  pb->lastAreaIsRight = true;
  pb->OnTriggerEnter(*wrong);
  EXPECT_FALSE(pb->lastAreaIsRight);
  pb->OnTriggerExit(*wrong);
  EXPECT_FALSE(pb->lastAreaIsRight);
  // The tag is taken away so that the exit has something to restore.
  w.At(0)->SetTag("Untagged");
  pb->OnTriggerEnter(*right);
  pb->OnTriggerExit(*right);
  EXPECT_TRUE(pb->lastAreaIsRight);
  EXPECT_EQ(w.At(0)->tag(), "StackMan");  // leaving a colour area re-tags the figure
  pb->OnTriggerExit(*w.Volume("obstacle", {0, 0, 7}));  // other exits change nothing
  EXPECT_TRUE(pb->lastAreaIsRight);
}

TEST(FigureReactions, DestroyStickSplashesRemovesAndDestroysLater) {
  RunnerWorld w(Figs(2));
  Ready(w);
  auto h = engine::Handle<engine::GameObject>::From(w.At(1));
  w.Pb(1)->DestroyStick();
  EXPECT_EQ(w.sm->myStackList.size(), 1u);
  // The figure is out of the list at once, but its object must last beyond this frame.
  w.Frames(1);
  EXPECT_TRUE(h);
  w.Seconds(0.1f);
  EXPECT_FALSE(h);
}

TEST(FigureReactions, TheRunningChainDiesOnAnObstacleThroughPhysics) {
  WorldOptions o;
  o.placedFigures = 2;
  RunnerWorld w(o);
  w.Begin();
  w.Volume("obstacle", {0.0f, 0.2f, 2.0f});
  // At 4.2 per second the leader reaches the volume in about half a second. It takes the obstacle
  // with it, so the figure one unit behind comes through, and one haptic and one figure remain.
  w.Seconds(1.0f);
  EXPECT_EQ(w.sm->stackmanCount, 1);
  EXPECT_EQ(w.HapticCount(HapticType::LightImpact), 1u);
  EXPECT_EQ(w.world.FindObjectsOfType<game::PlacementBehaviour>().size(), 1u);
}

}  // namespace
