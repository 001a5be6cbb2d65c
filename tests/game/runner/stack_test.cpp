/*
 * Tests the figure stack through a RunnerWorld: options are set before the world is built, Begin
 * starts it, and the tests then call the stack manager directly and advance time by frames or
 * seconds. The checks follow the state that a stack change touches: the list of figures, a
 * separate running count, the leader, the camera target, the counter text and the level result.
 * List and count are checked apart because they can differ; some removals take the count below
 * zero while the list is merely empty.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runner_world.h"

using runner_test::RunnerWorld;
using runner_test::WorldOptions;

namespace {

TEST(StackStart, SpawnsFiveTimesStackLevelAndShowsTheCount) {
  struct Case {
    int stackLevel;
    int placed;
    // Placed figures plus five per stack level: level 2 with 1 placed gives 1 + 2 * 5 = 11, and
    // level 0 leaves just the 3 placed ones.
    int expected;
  } cases[] = {{1, 1, 6}, {2, 1, 11}, {0, 3, 3}};
  for (const Case& c : cases) {
    WorldOptions o;
    o.stackLevel = c.stackLevel;
    o.placedFigures = c.placed;
    RunnerWorld w(o);
    w.Begin();
    // Spawned figures add themselves to the count when they start, so the count and its text are
    // right only after frames have run.
    w.Frames(2);
    EXPECT_EQ(w.sm->myStackList.size(), static_cast<size_t>(c.expected)) << c.stackLevel;
    EXPECT_EQ(w.sm->stackmanCount, c.expected) << c.stackLevel;
    EXPECT_EQ(w.counter->GetComponent<engine::TextMesh>()->text, std::to_string(c.expected));
    EXPECT_EQ(w.pm->mainCharacter.Get(), w.At(0));
    EXPECT_EQ(w.cam->target.Get(), w.At(0));
    EXPECT_TRUE(w.cam->enabled());
  }
}

TEST(StackSpawning, CreateStacksAtTheLastFigureAndPulse) {
  RunnerWorld w;
  w.Begin();
  w.At(0)->transform().SetPosition({0.5f, 0.0f, 3.0f});
  w.sm->CreateStacks(3);
  ASSERT_EQ(w.sm->myStackList.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(w.At(i)->transform().position(), engine::Vec3(0.5f, 0.0f, 3.0f));
  w.Seconds(0.12f);
  // The pulse is sampled 0.12 s after the spawn, with the wider tolerance; 0.32 s after the spawn
  // the scale must be back at rest.
  EXPECT_NEAR(w.At(3)->transform().localScale().x, 0.07617012f, 1e-3f);
  w.Seconds(0.2f);
  EXPECT_NEAR(w.At(3)->transform().localScale().x, game::kFigureRestScale, 1e-6f);
  EXPECT_EQ(w.sm->stackmanCount, 4);  // each new figure counts itself on start
}

TEST(StackSpawning, ZeroPointSpawnsAtTheOriginAndNothingWithoutAmount) {
  RunnerWorld w;
  w.Begin();
  // Moved off the origin so that spawning at the origin can be told from spawning at the last
  // figure.
  w.At(0)->transform().SetPosition({1.0f, 0.0f, 9.0f});
  w.sm->CreateStackmansZeroPoint(2);
  ASSERT_EQ(w.sm->myStackList.size(), 3u);
  EXPECT_EQ(w.At(2)->transform().position(), engine::Vec3(0.0f));
  w.sm->CreateStacks(0);
  w.sm->CreateStacks(-2);
  EXPECT_EQ(w.sm->myStackList.size(), 3u);
}

TEST(StackRemoval, LeaderAndLastFigure) {
  WorldOptions o;
  o.placedFigures = 2;
  RunnerWorld w(o);
  w.Begin();
  // Fetched before the removal, because At goes by list position and the second figure moves up to
  // index 0.
  engine::GameObject* second = w.At(1);
  w.sm->RemoveKilled(w.At(0));
  EXPECT_EQ(w.pm->mainCharacter.Get(), second);  // in the same call
  EXPECT_EQ(w.cam->target.Get(), second);
  EXPECT_EQ(w.sm->stackmanCount, 1);
  EXPECT_EQ(w.sm->addedStack, 1);
  EXPECT_EQ(w.gm->result, game::GameManager::Result::None);

  w.sm->RemoveKilled(second);
  EXPECT_FALSE(w.pm->mainCharacter);
  EXPECT_FALSE(w.cam->target);
  EXPECT_EQ(w.gm->result, game::GameManager::Result::Failed);
  EXPECT_FALSE(w.gm->isPlaying);
  // Later removals and checks count down but fail nothing new.
  w.gm->result = game::GameManager::Result::None;
  // The result was set back to None by hand so that a second failure would show. The figure was
  // already removed, yet the count still drops from 0 to -1.
  w.sm->RemoveKilled(second);
  w.sm->CheckList();
  EXPECT_EQ(w.gm->result, game::GameManager::Result::None);
  EXPECT_EQ(w.sm->stackmanCount, -1);
}

TEST(StackRemoval, FirstStackAndDroneAreaNeverFail) {
  RunnerWorld w;
  w.Begin();
  // Takes the only figure, so the list is empty from here on, but this call leaves the level
  // result alone.
  w.sm->RemoveFirstStack();
  EXPECT_TRUE(w.sm->myStackList.empty());
  EXPECT_EQ(w.sm->stackmanCount, 0);
  w.sm->RemoveFirstStack();  // empty: no change to the count
  EXPECT_EQ(w.sm->stackmanCount, 0);
  // A null figure still lowers the count, here from 0 to -1.
  w.sm->RemoveForDroneArea(nullptr);
  EXPECT_EQ(w.sm->stackmanCount, -1);
  EXPECT_EQ(w.gm->result, game::GameManager::Result::None);
  // The empty list turns into a failed level only at this explicit check.
  w.sm->CheckList();
  EXPECT_EQ(w.gm->result, game::GameManager::Result::Failed);
}

TEST(StackRebuild, EmptySceneFailsWithHaptic) {
  RunnerWorld w;
  w.Begin();
  // Clearing the list is not enough: the rebuild searches the scene for figures, so the remaining
  // one has to lose its tag as well.
  w.At(0)->SetTag("Untagged");
  w.sm->myStackList.clear();
  w.sm->CreateListAgain();
  EXPECT_EQ(w.gm->result, game::GameManager::Result::Failed);
  EXPECT_EQ(w.HapticCount(engine::HapticType::Failure), 1u);
}

TEST(StackRebuild, AddsUnlistedFiguresAfterTheListed) {
  RunnerWorld w;
  w.Begin();
  engine::GameObject* loose = w.Figure({2.0f, 0.0f, 0.0f});
  // Switched off first, so that the last check proves the rebuild turns the camera on again.
  w.cam->SetEnabled(false);
  w.sm->CreateListAgain();
  ASSERT_EQ(w.sm->myStackList.size(), 2u);
  EXPECT_EQ(w.At(1), loose);
  EXPECT_TRUE(w.cam->enabled());
}

TEST(StackCountDisplay, ShowsListLengthThenCityBalance) {
  WorldOptions o;
  o.placedFigures = 3;
  RunnerWorld w(o);
  w.Begin();
  w.world.Destroy(w.At(2));
  w.Frames(3);  // the frame after the destroy still counts the dead entry, then drops it
  EXPECT_EQ(w.sm->myStackList.size(), 2u);  // dead entries leave the list
  EXPECT_EQ(w.counter->GetComponent<engine::TextMesh>()->text, "2");

  w.sm->isEnded = true;
  // Once isEnded is set, the counter shows colorMoney instead of the list length, cut to a whole
  // number: 7.9 gives 7, not 8.
  w.sm->colorMoney = 7.9f;
  w.Frames(1);
  EXPECT_EQ(w.counter->GetComponent<engine::TextMesh>()->text, "7");
}

TEST(StackCountDisplay, DoneButtonsSwapAtOneAndTheHandOnlyAtLevelOne) {
  for (int level : {1, 2}) {
    RunnerWorld w;
    engine::PlayerPrefs::SetInt("SceneSaved", level);  // the world's own prefs, read as the count shows
    auto* done = w.world.CreateObject("Done");
    auto* green = w.world.CreateObject("Green");
    auto* hand = w.world.CreateObject("Hand");
    green->SetActive(false);
    hand->SetActive(false);
    w.sm->doneButton = engine::Handle<engine::GameObject>::From(done);
    w.sm->greenDoneButton = engine::Handle<engine::GameObject>::From(green);
    w.sm->TutorialHand = engine::Handle<engine::GameObject>::From(hand);
    w.Begin();
    w.sm->isEnded = true;
    w.sm->colorMoney = 1.0f;
    w.Frames(1);
    EXPECT_FALSE(done->activeSelf());
    EXPECT_TRUE(green->activeSelf());
    EXPECT_EQ(hand->activeSelf(), level == 1) << level;
  }
}

TEST(StackRainbow, HueOffsetClimbsToThreeSixtyInEightSecondsAndWraps) {
  RunnerWorld w;
  w.Begin();
  w.Seconds(4.0f);
  // 360 degrees in 8 s is 45 a second, so 4 s gives 180, with some room for frame steps.
  EXPECT_NEAR(w.sm->rainbowFloat, 180, 2);
  EXPECT_NEAR(w.sm->RainbowMat->GetInt("_DegOFfset"), w.sm->rainbowFloat, 1);  // written before the tween step
  w.Seconds(4.1f);
  // 8.1 s have passed in all, so the offset has wrapped and climbed for about 0.1 s, to roughly
  // 4.5.
  EXPECT_LT(w.sm->rainbowFloat, 10);
}

// Rows of 7 along +x, 0.3 apart, rows 0.3 further back; each figure jittered by up to 0.095.
TEST(StackLevelEndGrid, RowsOfSeven) {
  // The counts lie on both sides of a full row: 7 fills one row, 8 starts the second, 14 fills two
  // and 15 starts the third.
  for (int n : {1, 7, 8, 14, 15}) {
    WorldOptions o;
    o.placedFigures = n;
    RunnerWorld w(o);
    auto* marker = w.world.CreateObject("FirstPlaceTransform");
    marker->transform().SetPosition({-0.9f, 5.0f, 40.0f});
    w.Begin();
    w.pm->mainCharacter.Reset();
    w.At(0)->transform().SetPosition({0.0f, 0.25f, 30.0f});
    w.gm->isPlaying = false;  // keep the chain out of it: only the tweens move the figures
    w.snake->SetEnabled(false);
    w.sm->GetARandomPosition();
    // Long enough for the tweens to finish, so the final places are compared.
    w.Seconds(1.1f);
    for (int k = 0; k < n; ++k) {
      const engine::Vec3 p = w.At(static_cast<size_t>(k))->transform().position();
      // Figure 8 has 8 % 7 = 1 and 8 / 7 = 1, so it belongs at x = -0.6 and z = 39.7 before the
      // jitter.
      const float ex = -0.9f + 0.3f * static_cast<float>(k % 7);
      const float ez = 40.0f - 0.3f * static_cast<float>(k / 7);
      EXPECT_LE(std::fabs(p.x - ex), 0.095f + 1e-4f) << n << " figure " << k;
      EXPECT_LE(std::fabs(p.z - ez), 0.095f + 1e-4f) << n << " figure " << k;
      // The height is the 0.25 given to the first figure, not the marker's 5.
      EXPECT_FLOAT_EQ(p.y, 0.25f);
      EXPECT_TRUE(w.Pb(static_cast<size_t>(k))->myAnimator->GetBool("Hang"));
    }
  }
}

TEST(StackLevelEndGrid, ADeadEntryLeavesItsSlotEmpty) {
  WorldOptions o;
  o.placedFigures = 3;
  RunnerWorld w(o);
  auto* marker = w.world.CreateObject("FirstPlaceTransform");
  marker->transform().SetPosition({0.0f, 0.0f, 10.0f});
  w.Begin();
  w.gm->isPlaying = false;
  w.snake->SetEnabled(false);
  engine::GameObject* third = w.At(2);
  // The entry is emptied in place, so the list keeps its length of 3 and the third figure keeps
  // index 2.
  w.sm->myStackList[1] = engine::Handle<engine::GameObject>();
  w.sm->GetARandomPosition();
  w.Seconds(1.1f);
  // Slot 2 lies at 2 * 0.3 = 0.6; closing the gap would have put the figure near 0.3.
  EXPECT_NEAR(third->transform().position().x, 0.6f, 0.0951f);
}

TEST(StackAnimatorTriggers, ResetRunAndSneakRunReachEveryListedFigure) {
  WorldOptions o;
  o.placedFigures = 2;
  o.playing = false;
  RunnerWorld w(o);
  w.Begin();
  w.sm->SneakRun();
  // Frames have to run before the animators show the state that the trigger asked for.
  w.Frames(2);
  EXPECT_TRUE(w.Pb(0)->myAnimator->IsInState("Sneak"));
  EXPECT_TRUE(w.Pb(1)->myAnimator->IsInState("Sneak"));
  w.sm->ResetRun();
  w.Frames(2);
  EXPECT_FALSE(w.Pb(1)->myAnimator->IsInState("Sneak"));
}

TEST(StackLog, GiveOneStackSaysSo) {
  RunnerWorld w;
  w.Begin();
  w.sm->GiveOneStack();
  EXPECT_TRUE(w.log->Contains("create stack code is working"));
  EXPECT_EQ(w.sm->myStackList.size(), 2u);
}

}  // namespace
