// The stack's special modes and level-end sequences, driven frame by frame.
#include <gtest/gtest.h>

#include "engine/tween.h"
#include "game/idle/idle_movement.h"
#include "game/levelend/drone_color_area.h"
#include "game/track/collider_manager.h"
#include "levelend_world.h"

using engine::GameObject;
using engine::Vec3;
using levelend_test::LevelEndWorld;

namespace {

engine::MaterialPtr Red() { return engine::Material::Create("toony", engine::Color{0.93f, 0.25f, 0.25f, 1.0f}); }

// Passing true makes the search include inactive children. The result is used unchecked, so the
// figure must have a skinned renderer somewhere below it.
void Paint(GameObject& figure, const engine::MaterialPtr& m) {
  figure.GetComponentInChildren<engine::SkinnedMeshRenderer>(true)->SetSharedMaterial(m);
}

// The rows 12 and 13 sit on either side of the switch: up to 12 figures the extra one comes at the
// end of the pulse, and from 13 on it comes at the start. Either way the stack grows by exactly
// one.
TEST(EnemyPulse, AddsExactlyOneFigureFirstForALongStackLastForAShortOne) {
  struct Case {
    int figures;
    size_t expected;
    bool addedAtOnce;  // the new figure is there before the first pulse wait
  } cases[] = {{12, 13, false}, {13, 14, true}, {3, 4, false}, {20, 21, true}};
  for (const Case& c : cases) {
    LevelEndWorld w(c.figures);
    w.pm->SetEnabled(false);
    w.Begin();
    ASSERT_EQ(w.sm->myStackList.size(), static_cast<size_t>(c.figures));
    w.At(0)->GetComponent<game::PlacementBehaviour>()->StartRoutine(w.sm->MakeAllStackScale());
    // No frame runs between starting the routine and this check, so only what the routine does
    // before its first wait can be seen. That is enough to tell adding first from adding last.
    EXPECT_EQ(w.sm->myStackList.size() > static_cast<size_t>(c.figures), c.addedAtOnce) << c.figures;
    w.Seconds(1.5f);
    EXPECT_EQ(w.sm->myStackList.size(), c.expected) << c.figures;
  }
}

TEST(EnemyPulse, OnlyTheFirstFifteenPulse) {
  LevelEndWorld w(18);
  w.pm->SetEnabled(false);
  w.snake->SetEnabled(false);
  w.Begin();
  w.At(0)->GetComponent<game::PlacementBehaviour>()->StartRoutine(w.sm->MakeAllStackScale());
  float peak14 = 0.0f, peak16 = 0.0f;
  // Keeps the largest scale seen in each frame, since a pulse grows and shrinks again and a single
  // look at the end would miss it.
  for (int f = 0; f < 60; ++f) {
    w.Frames(1);
    peak14 = std::max(peak14, w.At(14)->transform().localScale().x);
    peak16 = std::max(peak16, w.At(16)->transform().localScale().x);
  }
  // Index 14 is the fifteenth figure, the last one to pulse. Index 16 is the seventeenth and must
  // not leave its rest scale at all.
  EXPECT_NEAR(peak14, 0.076f, 1e-3f);
  EXPECT_NEAR(peak16, game::kFigureRestScale, 1e-6f);
  EXPECT_NEAR(w.At(0)->transform().localScale().x, 0.066f, 1e-4f);  // back to the pulse's rest size
}

TEST(FlyMode, SwitchesBetweenTheFlyAndStandardSpeed) {
  LevelEndWorld w;
  w.Begin();
  // Changed after the first frame, so ExitFlyMode has to use the current moveSpeed and not a value
  // copied at start. The fly speed of 5.8 does not depend on it.
  w.remote->moveSpeed = 4.7f;
  w.sm->FlyMode();
  EXPECT_FLOAT_EQ(w.pm->speed, 5.8f);
  w.sm->ExitFlyMode();
  EXPECT_FLOAT_EQ(w.pm->speed, 4.7f);
}

// Figures standing in the three-part drone area; each case says which part and whether it is red.
struct Placed {
  int part;  // 0 red, 1 the figures' colour, 2 yellow
  bool red;
};

// Sets up a drone area with one figure for each entry of placed, where entry i describes the
// figure at index i. Everything is positioned and painted before Begin, so the figures already
// stand on their parts in the first frame.
struct DroneRun {
  LevelEndWorld w;
  GameObject* area = nullptr;
  explicit DroneRun(const std::vector<Placed>& placed) : w(static_cast<int>(placed.size())) {
    area = w.Prefab("prefabs/DroneColorArea", Vec3(0.0f, 0.0f, 20.0f));
    // The x centres of the three parts, indexed by Placed::part, so part must be 0, 1 or 2.
    const float xs[] = {-1.07f, 0.0f, 1.07f};
    const auto red = Red();
    for (size_t i = 0; i < placed.size(); ++i) {
      GameObject* f = w.At(i);
      f->transform().SetPosition({xs[placed[i].part], 0.0f, 20.0f});
      if (placed[i].red) Paint(*f, red);
    }
    w.pm->SetEnabled(false);
    w.snake->SetEnabled(false);
    w.Begin();
  }
};

// A figure lives if its colour matches the part it stands on. In the first row the three on the
// middle part live while the unpainted ones on red and yellow die, and the 3 survivors become 6.
TEST(DroneArea, VerdictsByColourAndTheSurvivorsDoubled) {
  struct Case {
    std::vector<Placed> placed;
    int survivors;
  } cases[] = {
      {{{1, false}, {1, false}, {1, false}, {0, false}, {2, true}}, 3},  // 5 in, 3 survive
      {{{0, true}, {1, false}, {2, false}}, 2},                          // a red figure on red lives
      {{{1, false}}, 1},
  };
  for (const Case& c : cases) {
    DroneRun run(c.placed);
    LevelEndWorld& w = run.w;
    w.Frames(3);
    EXPECT_TRUE(w.log->Contains("START PROCESS"));
    // The area takes all the figures out of the list as soon as it starts, before any verdict. An
    // empty list at this point must not count as a lost level, which the check on the result at
    // the end confirms.
    EXPECT_TRUE(w.sm->myStackList.empty());
    EXPECT_EQ(w.sm->stackmanCount, 0);
    EXPECT_EQ(w.sm->lastDroneColorArea.Get(), run.area->GetComponent<game::DroneColorArea>());
    w.Seconds(5.0f);
    // Each placed figure is judged once, so the live and die lines together add up to the number
    // placed.
    EXPECT_EQ(w.log->Count("live"), static_cast<size_t>(c.survivors));
    EXPECT_EQ(w.log->Count("die"), c.placed.size() - static_cast<size_t>(c.survivors));
    EXPECT_EQ(w.sm->myStackList.size(), static_cast<size_t>(2 * c.survivors));
    EXPECT_EQ(w.sm->stackmanCount, 2 * c.survivors);
    EXPECT_NE(w.gm->result, game::GameManager::Result::Failed);
  }
}

// Both figures are unpainted and stand on red and yellow, so neither matches. Twice zero survivors
// is zero, so nothing may be spawned and the level has to fail.
TEST(DroneArea, NobodySurvivingFailsTheLevelAndSpawnsNothing) {
  DroneRun run({{0, false}, {2, false}});
  LevelEndWorld& w = run.w;
  w.Seconds(5.0f);
  EXPECT_EQ(w.sm->stackmanCount, 0);
  EXPECT_TRUE(w.sm->myStackList.empty());
  EXPECT_TRUE(w.world.FindGameObjectsWithTag("StackMan").empty());
  EXPECT_EQ(w.gm->result, game::GameManager::Result::Failed);
}

TEST(DroneArea, ClosingShrinksOnlyTheFalseParts) {
  DroneRun run({{1, false}});
  LevelEndWorld& w = run.w;
  auto part = [&](const char* name) { return run.area->transform().Find(name); };
  const float before = part("PartMiddle")->localScale().z;
  w.Seconds(1.4f);  // colliders go off 1.5 s in, the drone closes the area 0.3 s later
  EXPECT_TRUE(part("PartMiddle")->gameObject().GetComponent<engine::Collider>()->enabled());
  EXPECT_FALSE(run.area->transform().Find("Drone/Model")->gameObject().activeSelf());
  // Now 1.9 s in, past the colliders at 1.5 s and the closing at 1.8 s.
  w.Seconds(0.5f);
  // The first line is logged for each of the three parts looked at, the second only for the two
  // that get closed.
  EXPECT_EQ(w.log->Count("close false area - out if"), 3u);
  EXPECT_EQ(w.log->Count("close false area - in if"), 2u);
  EXPECT_TRUE(run.area->transform().Find("Drone/Model")->gameObject().activeSelf());
  EXPECT_FALSE(part("PartMiddle")->gameObject().GetComponent<engine::Collider>()->enabled());
  // The closing starts at 1.8 s and needs 1.4 s, so it ends at about 3.2 s. This wait brings the
  // clock to 3.4 s.
  w.Seconds(1.5f);  // 1 s for z, then 0.4 s for x
  for (const char* name : {"PartLeft", "PartRight"}) {
    EXPECT_FLOAT_EQ(part(name)->localScale().z, 0.0f) << name;
    EXPECT_FLOAT_EQ(part(name)->localScale().x, 0.0f) << name;
  }
  EXPECT_FLOAT_EQ(part("PartMiddle")->localScale().z, before);
}

TEST(LevelEndColourCheck, FailsOnlyWhenNobodyIsLeftAfterTheWaits) {
  struct Case {
    std::vector<bool> shouldDie;
    bool fails;
  } cases[] = {{{true, true, true}, true}, {{true, false, true}, false}, {{false}, false}};
  for (const Case& c : cases) {
    LevelEndWorld w(static_cast<int>(c.shouldDie.size()));
    w.pm->SetEnabled(false);
    w.Begin();
    // The verdict flag is set by hand, so the test covers only the waiting and judging and needs
    // no colour areas.
    for (size_t i = 0; i < c.shouldDie.size(); ++i)
      w.At(i)->GetComponent<game::PlacementBehaviour>()->shouldDie = c.shouldDie[i];
    w.sm->DelayStartCheckingProgress();
    w.Seconds(3.9f);
    EXPECT_EQ(w.world.FindGameObjectsWithTag("StackMan").size(), c.shouldDie.size());  // not judged yet
    // Crosses the 4 s mark, where the figures are judged. Those that die lose their tag at once,
    // so searching by tag counts the living even while the bodies are still there.
    w.Seconds(0.2f);
    size_t alive = 0;
    for (bool d : c.shouldDie) alive += !d;
    EXPECT_EQ(w.world.FindGameObjectsWithTag("StackMan").size(), alive);
    w.Seconds(2.5f);
    EXPECT_EQ(w.gm->result, game::GameManager::Result::None);  // 6.8 s in all
    w.Seconds(0.4f);
    // Compares two truth values, so a row with a survivor also fails the test if the level is
    // marked as failed.
    EXPECT_EQ(w.gm->result == game::GameManager::Result::Failed, c.fails);
  }
}

TEST(RainbowMerge, TwentyFiguresPayTwentyButOnlySixteenJumpIn) {
  LevelEndWorld w(20);
  w.sm->LevelEndStackManPref.path = "prefabs/LevelEndStackMan";
  GameObject* joystick = w.world.CreateObject("Joystick");
  // The joystick, the done button and the walls start inactive, so that finding them active later
  // proves the merge switched them on.
  joystick->SetActive(false);
  GameObject* done = w.world.CreateObject("DoneButton");
  done->SetActive(false);
  w.sm->Joystick = engine::Handle<GameObject>::From(joystick);
  w.sm->doneButton = engine::Handle<GameObject>::From(done);
  GameObject* walls = w.world.CreateObject("Walls");
  walls->SetActive(false);
  w.world.CreateObject("ColliderManager")->AddComponent<game::ColliderManager>()->Colliders =
      engine::Handle<GameObject>::From(walls);
  w.Begin();
  w.remote->NextLevelButtonDelay = 3.0f;
  w.sm->colorMoney = 2.0f;
  // A copy of the handles, taken before the merge changes the list. A handle tests false once its
  // object is destroyed, which is how the figures that vanish are recognised below.
  std::vector<engine::Handle<GameObject>> figures = w.sm->myStackList;
  w.At(0)->GetComponent<game::PlacementBehaviour>()->StartRoutine(w.sm->RainbowMerge());
  w.Seconds(0.3f);
  // The 2 already there plus one for each of the 20 figures. The four that never jump in are paid
  // for as well.
  EXPECT_FLOAT_EQ(w.sm->colorMoney, 22.0f);
  EXPECT_TRUE(w.sm->isEnded);
  EXPECT_TRUE(walls->activeSelf());
  EXPECT_TRUE(joystick->activeSelf());
  EXPECT_FALSE(w.pm->gameObject().activeSelf());
  EXPECT_FALSE(w.snake->enabled());
  GameObject* big = w.world.FindWithTag("LevelEndStackMan");
  ASSERT_NE(big, nullptr);
  for (size_t i = 16; i < figures.size(); ++i) EXPECT_FALSE(figures[i]) << i;  // vanish at once
  w.Seconds(2.0f);
  // The jumpers are not destroyed: they end as children of the big figure, at its origin and
  // shrunk to nothing.
  for (size_t i = 0; i < 16; ++i) {
    ASSERT_TRUE(figures[i]) << i;
    EXPECT_EQ(figures[i]->transform().parent(), &big->transform()) << i;
    EXPECT_NEAR(glm::length(figures[i]->transform().localPosition()), 0.0f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(figures[i]->transform().localScale().x, 0.0f) << i;
  }
  // The city figure shrinks by this much a throw: its merged money spread over its growth.
  ASSERT_NE(game::IdleMovement::instance.Get(), nullptr);
  // The divisor is the whole colorMoney, including the 2 from before the merge: 0.16 / 22 x 2.5 is
  // about 0.0182.
  EXPECT_FLOAT_EQ(game::IdleMovement::instance->scaleAmount, 0.16f / 22.0f * 2.5f);
  EXPECT_FALSE(done->activeSelf());
  // The button's delay is 3 s. It is still hidden at 2.3 s and must be showing at 3.3 s.
  w.Seconds(1.0f);
  EXPECT_TRUE(done->activeSelf());
}

}  // namespace
