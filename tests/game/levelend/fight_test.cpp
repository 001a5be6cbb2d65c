// The level-end fight: its numbers from the upgrades and the remote tables, the pull of both
// sides, the kill clock, the win's pay-out and the loss's buttons, and the stat panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

#include "engine/animator.h"
#include "engine/physics.h"
#include "game/economy/screen_feedback.h"
#include "fight_world.h"

using engine::GameObject;
using levelend_test::FightWorld;

namespace {

// One row of inputs and the numbers the fight must derive from them. In the rows below, enemies is
// trueArea * 3 / 2 rounded down: 3 gives 4, 13 gives 19, 8 gives 12.
struct SetupCase {
  const char* name;
  int level, attack, defence, stackLevel;
  // Unset and empty differ here: nullopt leaves AI_Count as the world made it, while an empty
  // vector replaces it with a table that has no entry for any level.
  std::optional<std::vector<int32_t>> remoteCounts;  // replaces AI_Count when set
  float enemyAtk, enemyDef;
  int32_t trueArea, enemies;
};

// Printed by its name, so test names stay readable and the same from run to run.
[[maybe_unused]] void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class FightSetup : public testing::TestWithParam<SetupCase> {};

// Every input is written before Begin, because Begin runs the fight's set-up and the spawn; a
// level or count changed afterwards would not reach the numbers checked here.
TEST_P(FightSetup, FixesTheNumbersBeforeTheColumnSpawns) {
  const SetupCase& c = GetParam();
  FightWorld w(c.level);
  w.save->attackLevel = c.attack;
  w.save->defenceLevel = c.defence;
  w.save->StackLevel = c.stackLevel;
  if (c.remoteCounts) w.remote->AI_options.AI_Count = *c.remoteCounts;
  w.ai->levelEndEnemy.path = "prefabs/LevelEndEnemy";
  w.Begin();
  EXPECT_FLOAT_EQ(w.fight->enemyAtk, c.enemyAtk);
  EXPECT_FLOAT_EQ(w.fight->enemyDef, c.enemyDef);
  EXPECT_EQ(w.ai->howManyAtTrueArea, c.trueArea);
  EXPECT_EQ(w.ai->levelEndEnemyCount, c.enemies);
  // The column was spawned with the count the fight wrote, in the true area's colour.
  ASSERT_EQ(w.ai->enemyList.size(), static_cast<size_t>(c.enemies));
  auto* skin = w.ai->enemyList.back()->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
  // Compares the shared material itself, so an enemy with its own copy in the same colour would
  // fail.
  EXPECT_EQ(skin->sharedMaterial(), w.trueArea->GetComponent<engine::MeshRenderer>()->sharedMaterial());
  // A side's interval is 0.35 s times its own defence over the other side's attack. In the level
  // 18 row the player gets 0.35 * 3 / 2 = 0.525 s and the enemy 0.35 * 2 / 2 = 0.35 s.
  EXPECT_FLOAT_EQ(w.fight->timerPlayerRemaining, 0.35f * static_cast<float>(c.defence) / c.enemyAtk);
  EXPECT_FLOAT_EQ(w.fight->timerEnemyRemaining, 0.35f * c.enemyDef / static_cast<float>(c.attack));
  // Both clocks are loaded at set-up but must not run until the two sides have formed up.
  EXPECT_FALSE(w.fight->shouldKill);
}

// The two level 30 rows belong together: player defence 5 gives enemy defence 4, and player
// defence 1 still gives 1, because an enemy defence of zero would make the enemy's interval zero.
INSTANTIATE_TEST_SUITE_P(
    Fight, FightSetup,
    testing::Values(
        SetupCase{"Level1Defaults", 1, 1, 1, 1, std::nullopt, 1, 1, 3, 4},
        SetupCase{"Level5Attack4", 5, 4, 1, 1, std::nullopt, 1, 2, 9, 13},
        SetupCase{"Level7", 7, 1, 1, 1, std::nullopt, 3, 3, 13, 19},
        SetupCase{"Level18Recurring", 18, 2, 3, 2, std::nullopt, 2, 2, 17, 25},
        SetupCase{"Level30ZeroDefenceBecomesOne", 30, 1, 1, 1, std::nullopt, 1, 1, 8, 12},
        SetupCase{"Level30Defence5", 30, 1, 5, 1, std::nullopt, 1, 4, 8, 12},
        SetupCase{"RemoteCountTenRaisedToThree", 1, 1, 1, 1, std::vector<int32_t>{10}, 1, 1, 3, 4},
        // Counts shorter than a unique level: the level's own template gives the basis.
        SetupCase{"UniqueLevelBeyondRemoteCounts", 3, 1, 1, 1, std::vector<int32_t>{}, 1, 1, 10, 15}),
    [](const testing::TestParamInfo<SetupCase>& i) { return std::string(i.param.name); });

TEST(Fight, StartTurnsBothSidesIntoBodiesPulledTogether) {
  FightWorld w;
  w.Fighters(4, 3);
  w.Begin();
  w.fight->StartLevelEndFight();
  EXPECT_TRUE(w.statPanel->activeSelf());
  ASSERT_EQ(w.fight->stackmanList.size(), 4u);
  ASSERT_EQ(w.fight->enemyList.size(), 3u);
  // The braces copy both lists, but the copied handles still lead to the same fighters, so the
  // checks see the real bodies.
  for (const auto& list : {w.fight->stackmanList, w.fight->enemyList})
    for (const auto& h : list) {
      const auto* body = h->GetComponent<engine::Rigidbody>();
      ASSERT_NE(body, nullptr);
      EXPECT_FALSE(body->isKinematic);
      EXPECT_FLOAT_EQ(body->drag, 10.0f);
      EXPECT_TRUE(body->HasConstraint(engine::RigidbodyConstraints::FreezePositionY |
                                      engine::RigidbodyConstraints::FreezeRotation));
      EXPECT_TRUE(h->GetComponent<engine::CapsuleCollider>()->enabled());
    }
  auto* enemy = w.fight->enemyList.front()->GetComponent<game::LevelEndEnemyBehaviour>();
  EXPECT_TRUE(enemy->sword->activeSelf());
  EXPECT_TRUE(enemy->shield->activeSelf());
  EXPECT_EQ(w.cam->target.Get(), &w.fight->gameObject());

  // A fighter that dies during the formation is skipped.
  w.world.Destroy(w.fight->enemyList.back().Get());
  // Measured before any time passes. Equal steps from both ends of a 3.2 gap meet at its middle,
  // 1.6 from each, which is the z of about 10 checked below.
  const float gap = w.enemyGather->transform().position().z - w.playerGather->transform().position().z;
  EXPECT_FLOAT_EQ(gap, 3.2f);
  w.Seconds(2.0f);
  const float metAt = w.playerGather->transform().position().z;
  // At most rather than equal, since the last step may carry the two points slightly past each
  // other.
  EXPECT_LE(w.enemyGather->transform().position().z, metAt);
  EXPECT_NEAR(metAt, 10.0f, 0.05f);  // both points closed in by the same steps
  w.Seconds(0.3f);
  EXPECT_FLOAT_EQ(w.playerGather->transform().position().z, metAt);  // they stop once they meet
  for (const auto& h : w.fight->stackmanList)
    EXPECT_NEAR(h->transform().position().z, metAt, 0.3f);
  // By 2.3 s the fighters have gathered but no interval has run out yet, so the front figure is
  // still there to be looked at.
  EXPECT_TRUE(w.fight->stackmanList.front()->GetComponent<game::PlacementBehaviour>()->myAnimator->IsInState("Attack"));
}

// Seconds from StartKilling to each side's first and second loss.
struct Losses {
  // In seconds since Clock was called. The side with the shorter interval can collect more than
  // two entries while the other is still waiting for its second.
  std::vector<float> player, enemy;
};
// Finds losses by comparing list sizes from frame to frame, so it notes at most one per side and
// frame. It ends once both sides have two or the time is up, so callers must check the sizes
// before indexing.
Losses Clock(FightWorld& w, float seconds) {
  Losses out;
  size_t players = w.fight->stackmanList.size(), enemies = w.fight->enemyList.size();
  const float start = w.world.time().time;
  // Much finer than the shortest interval tested, 0.175 s, so rounding to whole frames hardly
  // shifts a measured loss.
  constexpr float kFine = 1.0f / 300.0f;
  for (int i = 0; i < static_cast<int>(seconds / kFine) && (out.player.size() < 2 || out.enemy.size() < 2); ++i) {
    w.world.Frame(kFine);
    if (w.fight->stackmanList.size() < players) out.player.push_back(w.world.time().time - start);
    if (w.fight->enemyList.size() < enemies) out.enemy.push_back(w.world.time().time - start);
    players = w.fight->stackmanList.size();
    enemies = w.fight->enemyList.size();
  }
  return out;
}

struct ClockCase {
  int level, attack, defence;
  float playerEvery, enemyEvery;
};
[[maybe_unused]] void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << "level " << c.level << " attack " << c.attack << " defence " << c.defence;
}

class FightClock : public testing::TestWithParam<ClockCase> {};

TEST_P(FightClock, EachSideLosesOneFighterPerInterval) {
  const ClockCase& c = GetParam();
  FightWorld w(c.level);
  w.save->attackLevel = c.attack;
  w.save->defenceLevel = c.defence;
  // Enough figures for the slowest row: the second enemy loss comes at 2.1 s, when the player has
  // lost nine at 0.233 s each. With fewer than that the fight would end before the measurement
  // does.
  w.Fighters(11, 4);
  w.Begin();
  w.fight->StartLevelEndFight();
  // The measurement starts at the frame that sets shouldKill, which leaves the time spent forming
  // up out of the intervals.
  w.RunUntil([&] { return w.fight->shouldKill; }, 3.0f);
  const Losses l = Clock(w, 2.3f);
  ASSERT_GE(l.player.size(), 2u);
  ASSERT_GE(l.enemy.size(), 2u);
  // Two and a half fine frames, about 0.008 s: a loss shows only at a frame's end, and both ends
  // of a measured interval are rounded that way.
  constexpr float kTolerance = 2.5f / 300.0f;
  EXPECT_NEAR(l.player[0], c.playerEvery, kTolerance);  // one full interval after the start
  EXPECT_NEAR(l.player[1] - l.player[0], c.playerEvery, kTolerance);
  EXPECT_NEAR(l.enemy[0], c.enemyEvery, kTolerance);
  EXPECT_NEAR(l.enemy[1] - l.enemy[0], c.enemyEvery, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Fight, FightClock,
                         testing::Values(ClockCase{1, 1, 1, 0.35f, 0.35f},
                                         ClockCase{5, 4, 1, 0.35f, 0.175f},   // enemy defence 2 against attack 4
                                         ClockCase{7, 1, 2, 0.7f / 3.0f, 1.05f}));

// The pull keeps each list slot's body from step to step; whatever happened to a slot since, the
// step after sets the body its fighter has now, as a fresh lookup would.
enum class PullChange { None, BodyDestroying, BodyReplaced, BodyGone, SlotsSwapped, FighterGone };
// A change made to the first player slot between two pull steps; SlotsSwapped also touches the
// second.
struct PullCase {
  const char* name;
  PullChange change;
};
[[maybe_unused]] void PrintTo(const PullCase& c, std::ostream* os) { *os << c.name; }

class FightPull : public testing::TestWithParam<PullCase> {};

TEST_P(FightPull, SetsEachFightersCurrentBody) {
  FightWorld w;
  w.Fighters(3, 2);
  w.Begin();
  w.fight->StartLevelEndFight();
  w.fight->FixedUpdate();  // every slot's body is now kept
  // A reference, so the swap below reorders the fight's own list and not a copy.
  auto& list = w.fight->stackmanList;
  GameObject* first = list[0].Get();
  auto* oldBody = first->GetComponent<engine::Rigidbody>();
  switch (GetParam().change) {
    case PullChange::None: break;
    // No frame runs here, so the object holds the dying body and the new one together when the
    // next step looks.
    case PullChange::BodyDestroying:  // still in the object until the frame ends
      w.world.Destroy(oldBody);
      first->AddComponent<engine::Rigidbody>();
      break;
    // The frame between lets the old body really go before the new one is added, so a pointer kept
    // from the first step would lead nowhere.
    case PullChange::BodyReplaced:
      w.world.Destroy(oldBody);
      w.world.Frame(FightWorld::kDt);
      first->AddComponent<engine::Rigidbody>();
      break;
    // The fighter stays in its slot without a body, and the step has to pass over it.
    case PullChange::BodyGone:
      w.world.Destroy(oldBody);
      w.world.Frame(FightWorld::kDt);
      break;
    // Both bodies are alive and valid, only in each other's slots, so checking that a kept body
    // still exists is not enough to catch this.
    case PullChange::SlotsSwapped: std::swap(list[0], list[1]); break;
    case PullChange::FighterGone:
      w.world.Destroy(first);
      w.world.Frame(FightWorld::kDt);
      break;
  }
  std::vector<engine::Rigidbody*> bodies;
  for (const auto& h : list)
    if (GameObject* g = h.Get())
      if (auto* body = g->GetComponent<engine::Rigidbody>()) {
        // Clears what the first step set, so any velocity found later comes from the second step
        // alone.
        body->SetVelocity(engine::Vec3(0.0f));
        bodies.push_back(body);
      }
  if (GetParam().change == PullChange::BodyDestroying) oldBody->SetVelocity(engine::Vec3(0.0f));
  // Read after the change, because the frames run in some cases can move the gather point.
  const engine::Vec3 to = w.playerGather->transform().position();
  // Called directly, with no frame around it, so positions stay put and the velocities can be
  // compared exactly.
  w.fight->FixedUpdate();
  // Keeps the loop below from passing on too few bodies: of three fighters, one drops out when its
  // body or the fighter itself is gone.
  ASSERT_EQ(bodies.size(), GetParam().change == PullChange::BodyGone || GetParam().change == PullChange::FighterGone
                               ? 2u
                               : 3u);
  for (engine::Rigidbody* body : bodies) {
    // Speed is five times the distance left, so a body 2 units away is pulled at 10 units a
    // second.
    const engine::Vec3 want = (to - body->transform().position()) * 5.0f;
    EXPECT_EQ(body->velocity(), want) << body->gameObject().name();
  }
  // The dying body must stay at zero while the new one moves, which holds only if both the step
  // and the lookup above skip a body marked for destruction.
  if (GetParam().change == PullChange::BodyDestroying) {
    EXPECT_EQ(oldBody->velocity(), engine::Vec3(0.0f));
  }
}

INSTANTIATE_TEST_SUITE_P(Fight, FightPull,
                         testing::Values(PullCase{"Unchanged", PullChange::None},
                                         PullCase{"BodyDestroying", PullChange::BodyDestroying},
                                         PullCase{"BodyReplaced", PullChange::BodyReplaced},
                                         PullCase{"BodyGone", PullChange::BodyGone},
                                         PullCase{"SlotsSwapped", PullChange::SlotsSwapped},
                                         PullCase{"FighterGone", PullChange::FighterGone}),
                         [](const testing::TestParamInfo<PullCase>& i) { return std::string(i.param.name); });

TEST(Fight, WinPaysSurvivorsTimesEarningsPlusFiftyOnce) {
  FightWorld w;
  w.save->earningLevel = 3;
  w.Fighters(7, 1);
  w.Begin();
  w.fight->StartLevelEndFight();
  // Equal intervals: the enemy falls with the first loss on each side, the win comes one interval later.
  w.RunUntil([&] { return w.log->Count("PARA VERILDIIIIIIIIIIIIIIIIIII") > 0; }, 4.0f);
  EXPECT_FALSE(w.fight->shouldKill);
  // Seven less the two lost, one in each of the two intervals.
  EXPECT_EQ(w.fight->stackmanList.size(), 5u);
  EXPECT_EQ(w.save->money, 0);
  // The pay-out comes in stages counted from the win: nothing at 0.95 s, one dollar visual per
  // survivor by 1.55 s, and the money by 2.0 s.
  w.Seconds(0.95f);
  EXPECT_TRUE(w.world.FindObjectsOfType<game::DollarVisualBehaviour>().empty());
  w.Seconds(0.6f);
  EXPECT_EQ(w.world.FindObjectsOfType<game::DollarVisualBehaviour>().size(), 5u);
  w.Seconds(0.45f);
  EXPECT_EQ(w.save->money, 5 * 3 + 50);
  EXPECT_TRUE(w.next->activeSelf());
  EXPECT_FALSE(w.retry->activeSelf());
  EXPECT_FALSE(w.statPanel->activeSelf());
  EXPECT_FLOAT_EQ(w.cam->smoothSpeed, 0.015f);
  EXPECT_FLOAT_EQ(w.cam->offset.y, 1.59f);
  // Long enough for a second pay-out to show, if the win were handled again.
  w.Seconds(3.0f);
  EXPECT_EQ(w.log->Count("PARA VERILDIIIIIIIIIIIIIIIIIII"), 1u);
  EXPECT_EQ(w.save->money, 65);
  auto* survivor = w.fight->stackmanList.front()->GetComponent<game::PlacementBehaviour>();
  EXPECT_TRUE(survivor->myAnimator->IsInState("Victory"));
}

TEST(Fight, WinWithNoSurvivorLeftStillPaysFifty) {
  FightWorld w;
  // With equal intervals the enemy's fourth falls at 4 * 0.35 = 1.4 s and the empty side is
  // noticed at 1.75 s, just as the fifth figure falls. The win must still count, paying 0
  // survivors plus 50.
  w.Fighters(5, 4);  // the last player figure falls in the frame the enemy side is found empty
  w.Begin();
  w.fight->StartLevelEndFight();
  // 2.4 s covers the forming up, 0.4 s per round leaves slack over the 0.35 s interval, and the
  // last 2 s cover the pay-out.
  w.Seconds(2.4f + 5 * 0.4f + 2.0f);
  EXPECT_TRUE(w.fight->stackmanList.empty());
  EXPECT_EQ(w.save->money, 50);
  EXPECT_TRUE(w.next->activeSelf());
}

TEST(Fight, LossOffersUpgradesAndTryAgainButDoesNotFailTheLevel) {
  FightWorld w;
  w.Fighters(3, 4);
  w.Begin();
  w.fight->StartLevelEndFight();
  w.Seconds(2.4f + 4 * 0.4f);
  EXPECT_FALSE(w.fight->shouldKill);
  // Three rounds take three from each side, 4 - 3 = 1; the fourth finds the player's side empty
  // and ends the fight before this enemy falls.
  EXPECT_EQ(w.fight->enemyList.size(), 1u);  // the enemy side kept losing until the player's timer ran out
  for (const auto& b : w.buttons->Buttons) EXPECT_TRUE(b->gameObject().activeSelf());
  EXPECT_FALSE(w.next->activeSelf());
  EXPECT_TRUE(w.retry->activeSelf());
  EXPECT_TRUE(w.statPanel->activeSelf());
  EXPECT_EQ(w.gm->result, game::GameManager::Result::None);
  w.Seconds(0.5f);
  EXPECT_TRUE(w.fight->enemyList.front()->GetComponent<engine::Animator>()->IsInState("Victory"));
  EXPECT_EQ(w.save->money, 0);
  EXPECT_EQ(w.log->Count("PARA VERILDIIIIIIIIIIIIIIIIIII"), 0u);
}

TEST(StatManager, ShowsBothSidesLevelsAfterAMomentAndTheCountsEveryFrame) {
  FightWorld w(5);
  w.save->attackLevel = 3;
  w.Fighters(6, 2);
  w.Begin();
  // Set after Begin, whose set-up would overwrite it. The fraction shows that the panel prints 2.5
  // in full but a whole number such as 1 without decimals.
  w.fight->enemyDef = 2.5f;
  w.fight->StartLevelEndFight();
  w.Frames(2);
  // The level texts are still blank after two frames, while the counts are already filled in.
  EXPECT_EQ(w.stats->MyAttackLevelText->text, "");
  EXPECT_EQ(w.stats->MyStackManCountText->text, "6");
  EXPECT_EQ(w.stats->EnemyStackManCountText->text, "2");
  w.Seconds(0.25f);
  EXPECT_EQ(w.stats->MyAttackLevelText->text, "Lv.3");
  EXPECT_EQ(w.stats->MyDefenceLevelText->text, "Lv.1");
  EXPECT_EQ(w.stats->EnemyAttackLevelText->text, "Lv.1");
  EXPECT_EQ(w.stats->EnemyDefenceLevelText->text, "Lv.2.5");
  w.Seconds(2.8f);
  // Compared with the list as it is now, since the killing has begun; the check after it proves
  // that the count really moved from 6.
  EXPECT_EQ(w.stats->MyStackManCountText->text, std::to_string(w.fight->stackmanList.size()));
  EXPECT_LT(w.fight->stackmanList.size(), 6u);
}

}  // namespace
