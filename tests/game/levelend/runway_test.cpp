// End blocks, the "highscore" best, and the banking of level-end money.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/economy/lucky_wheel.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/level_end_controller.h"
#include "levelend_world.h"

using engine::GameObject;
using engine::Vec3;
using game::EndBlockBehaviour;
using game::LevelEndController;
using levelend_test::LevelEndWorld;

namespace {

// A runway with its end blocks and a money counter on a canvas, around a world with one figure.
// The member w comes first, so it is built before the constructor body stores prefs and is torn
// down last, which clears them.
struct RunwayWorld {
  LevelEndWorld w;
  GameObject* runway = nullptr;
  LevelEndController* controller = nullptr;
  game::DiamondCollect* counter = nullptr;
  GameObject* icon = nullptr;

  explicit RunwayWorld(int level, int storedBest = 0, int earningLevel = 1) {
    engine::PlayerPrefs::SetInt("SceneSaved", level);
    // The key is written only for a positive best, so 0 means that no best was ever stored, not
    // that a best of zero was.
    if (storedBest > 0) engine::PlayerPrefs::SetInt("highscore", storedBest);
    runway = w.Prefab("prefabs/Runway", Vec3(0.0f, 0.0f, 30.0f));
    controller = runway->GetComponent<LevelEndController>();
    engine::CreationBatch batch(w.world);
    GameObject* canvas = w.world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>();
    GameObject* proto = engine::Resources::Of(w.world).Load("prefabs/MoneyCounter");
    GameObject* c = w.world.Instantiate(*proto, &canvas->transform());
    counter = c->GetComponent<game::DiamondCollect>();
    // The icon stays null if the counter has no Diamond child. The tests that count sprites or
    // measure the punch dereference it unchecked, so they depend on that child.
    icon = c->transform().Find("Diamond") ? &c->transform().Find("Diamond")->gameObject() : nullptr;
    w.save->earningLevel = earningLevel;
  }
  EndBlockBehaviour* Block(int point) {
    // The result of Find is used without a check, so point must name a block that the prefab
    // really has.
    return runway->transform().Find("Blocks/Block" + std::to_string(point))->gameObject().GetComponent<EndBlockBehaviour>();
  }
  // The block is drawn by its Body child.
  engine::MaterialPtr Look(int point) {
    return Block(point)->transform().Find("Body")->gameObject().GetComponent<engine::MeshRenderer>()->sharedMaterial();
  }
  std::string Label(int point) { return Block(point)->XText->text; }
  // Fills the same field that the camera dummy's collision sets, so the money tests can choose a
  // block without moving anything or waiting for physics.
  void Reach(int point) { controller->curLevelBlock = engine::Handle<GameObject>::From(&Block(point)->gameObject()); }
  std::string Shown() { return counter->diamondCountTxt->text; }
};

// Money is multiplier times earning level, halved from level 8 on. For 7 and 3 at level 8 that is
// 21, halved to 10.
TEST(EndBlocks, MoneyFromMultiplierEarningsAndLevel) {
  struct Case {
    int32_t multiplier, earningLevel, level, expected;
  } cases[] = {
      {10, 3, 5, 30}, {10, 3, 7, 30}, {10, 3, 8, 15}, {7, 3, 8, 10},  // halved toward zero from level 8
      {0, 9, 3, 0},   {12, 1, 20, 6},
      {INT32_MAX, 4, 3, INT32_MAX},                                    // saturates, no wrap
      {INT32_MAX, 4, 9, INT32_MAX},
  };
  // The last row also fixes the order of the steps. Four times INT32_MAX, halved, is still twice
  // the limit, so the result is clamped to INT32_MAX. Clamping before the halving would give only
  // about half of that.
  for (const Case& c : cases)
    EXPECT_EQ(LevelEndController::EarnedMoney(c.multiplier, c.earningLevel, c.level), c.expected)
        << c.multiplier << "x" << c.earningLevel << " level " << c.level;
}

TEST(EndBlocks, StartLooksEvenOddAndStoredBest) {
  RunwayWorld r(3, 4);
  r.w.Begin();
  // The materials are taken from block 2 but compared by pointer with the looks of blocks 3 and 4,
  // so the blocks must share the same material objects. Block 4 is even, which shows that the best
  // look wins over the even one.
  const auto even = r.Block(2)->mat1.get(), odd = r.Block(2)->mat2.get(), best = r.Block(2)->mat3.get();
  EXPECT_EQ(r.Look(2), even);
  EXPECT_EQ(r.Look(3), odd);
  EXPECT_EQ(r.Label(3), "3X");
  EXPECT_EQ(r.Block(3)->XText->alignment, engine::TextAlignment::Right);
  EXPECT_EQ(r.Look(4), best);
  EXPECT_EQ(r.Label(4), ". HIGHSCORE .");
  EXPECT_EQ(r.controller->highscore, 4);

  RunwayWorld none(3);
  none.w.Begin();
  // With no stored best, no block may carry the highscore look or label, so all twelve are checked
  // against the plain odd and even rule.
  for (int p = 1; p <= 12; ++p) {
    EXPECT_EQ(none.Look(p), p % 2 ? none.Block(p)->mat2.get() : none.Block(p)->mat1.get()) << p;
    EXPECT_NE(none.Look(p), none.Block(p)->mat3.get()) << p;
    EXPECT_EQ(none.Label(p), std::to_string(p) + "X") << p;
  }
}

TEST(EndBlocks, HighscoreKeptOnlyWhenBeaten) {
  struct Case {
    int storedBest, reached, level, earning;
    // The stored best is a block number, not an amount of money. In the second row block 6 is
    // stored as 6 while the payout is 6 x 3 = 18, halved to 9.
    int expectStored, expectMoney;
    size_t success, failure;
  } cases[] = {
      {0, 6, 3, 1, 6, 6, 1, 0},    // first best
      {4, 6, 9, 3, 6, 9, 1, 0},    // beaten; level 9 halves 18
      {6, 6, 3, 1, 6, 6, 0, 0},    // equal is not a new best: no haptic
      {9, 6, 3, 2, 9, 12, 0, 0},   // lower: nothing
      {5, 0, 3, 1, 5, 0, 0, 1},    // the 0X block
  };
  for (const Case& c : cases) {
    RunwayWorld r(c.level, c.storedBest, c.earning);
    r.w.Begin();
    if (c.reached > 0) r.Reach(c.reached);  // no block touched counts as 0X
    // One call does it all: it works out the money, compares the reached block with the best, and
    // updates pref, labels and haptics. Money is earned whether or not the best is beaten, as in
    // the fourth row, where 6 x 2 = 12 is paid under a best of 9.
    r.controller->CheckNewHighscore();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("highscore", 0), c.expectStored) << c.storedBest << "->" << c.reached;
    EXPECT_EQ(r.controller->currentEarnedMoney, c.expectMoney) << c.storedBest << "->" << c.reached;
    EXPECT_EQ(r.w.HapticCount(engine::HapticType::Success), c.success);
    EXPECT_EQ(r.w.HapticCount(engine::HapticType::Failure), c.failure);
    const bool newBest = c.expectStored != c.storedBest;
    if (newBest) {
      EXPECT_EQ(r.Label(c.reached), ". HIGHSCORE .");
      // The old best must give its highscore label back, so block 4 reads 4X again once 6 takes
      // over. A stored best of 0 has no block to restore.
      if (c.storedBest > 0) {
        EXPECT_EQ(r.Label(c.storedBest), std::to_string(c.storedBest) + "X");
      }
    } else if (c.reached > 0 && c.reached != c.storedBest) {
      // Equal blocks are left out of this branch, because a block that ties the best goes on
      // showing the highscore label it had from the start.
      EXPECT_EQ(r.Label(c.reached), std::to_string(c.reached) + "X");
    }
  }
}

TEST(EndBlocks, DummyTakesTheLastBlockItTouchesAndAFigureClosesABlock) {
  RunwayWorld r(3);
  r.w.Begin();
  GameObject* dummy = &r.runway->transform().Find("LevelEndCamTarget")->gameObject();
  // Puts the dummy on each block in turn and gives physics three frames to report the contact. The
  // field is overwritten at every touch, so block 5 is what remains.
  for (int p : {2, 3, 5}) {
    dummy->transform().SetPosition(r.Block(p)->transform().position());
    r.w.Frames(3);
  }
  EXPECT_EQ(r.controller->curLevelBlock.Get(), &r.Block(5)->gameObject());
  EXPECT_TRUE(r.w.log->Contains("Dummy collided :Block5"));
  // The single figure that the world starts with. Touching a block turns that block's collider
  // off, unlike the dummy's touch, which records the block as reached.
  GameObject* figure = r.w.At(0);
  figure->transform().SetPosition(r.Block(7)->transform().position());
  r.w.Frames(3);
  EXPECT_FALSE(r.Block(7)->GetComponent<engine::BoxCollider>()->enabled());
}

// The multiplier bar's amount replaces the reached block's money, with or without a bar.
TEST(EndBlocks, LuckyWheelMoneyPaysTheBarsOfferInsteadOfTheBlocks) {
  for (const bool bar : {true, false}) {
    RunwayWorld r(4);
    r.w.save->money = 10;
    if (bar) {
      engine::CreationBatch batch(r.w.world);
      // The offer is set before the first frame, as a plain field on a component that has no bar
      // graphics around it.
      r.w.world.CreateObject("Pointer")->AddComponent<game::LuckyWheelManager>()->multipliedMoney = 77;
    }
    r.w.Begin();
    // Block 9 at level 4 with earning level 1 is worth 9. Without a bar the balance goes from 10
    // to 19, and with one it goes to 87, so the 77 replaces the 9 and is not added to it.
    r.Reach(9);
    r.controller->CheckNewHighscore();
    const int32_t blockMoney = r.controller->currentEarnedMoney;
    r.controller->GiveLuckyWheelMoney();
    const int32_t paid = bar ? 77 : blockMoney;
    EXPECT_EQ(r.controller->currentEarnedMoney, paid) << bar;
    EXPECT_EQ(r.w.save->money, 10 + paid) << bar;
  }
}

TEST(MoneyCollection, BanksAtOnceReportsAndCountsUp) {
  struct Case {
    int level;
    int32_t before;
    bool normalMoney;  // paid through GiveNormalMoney with the reached block, else LevelEndDiamond
    int reached;
    int32_t paid;
    // One sprite flies for each unit paid, up to 20: a payment of 7 sends 7, and 500 sends 20.
    size_t sprites;
    int32_t after;
  } cases[] = {
      {3, 100, false, 0, 7, 7, 107},
      {3, 100, false, 0, 500, 20, 600},
      {3, 100, false, 0, 0, 0, 100},                    // nothing flies, still reported
      {1, 10, true, 9, 50, 20, 60},                      // level 1 pays 50 whatever the block
      {4, 10, true, 9, 9, 9, 19},
      {3, INT32_MAX - 5, false, 0, 100, 20, INT32_MAX},  // saturates
  };
  for (const Case& c : cases) {
    RunwayWorld r(c.level);
    r.w.save->money = c.before;
    r.w.Begin();
    EXPECT_EQ(r.Shown(), std::to_string(c.before));
    if (c.normalMoney) {
      r.Reach(c.reached);
      // CheckNewHighscore has to run first, since it works out the currentEarnedMoney that a later
      // payment hands out.
      r.controller->CheckNewHighscore();
      r.controller->GiveNormalMoney();
    } else {
      r.counter->LevelEndDiamond(c.paid);
    }
    EXPECT_EQ(r.w.save->money, c.after) << c.paid;  // before any sprite moved
    EXPECT_EQ(r.icon->transform().childCount(), c.sprites) << c.paid;
    // One report per payment, even for an amount of 0. When the balance saturates, amount still
    // carries the full 100 asked for although only 5 fitted, and finalAmount carries the clamped
    // balance.
    const auto tx = r.w.recorder.Calls("Transaction");
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0].args["name"], "money");
    EXPECT_EQ(tx[0].args["level"], c.level);
    EXPECT_EQ(tx[0].args["amount"], c.paid);
    EXPECT_EQ(tx[0].args["finalAmount"], c.after);
    EXPECT_EQ(tx[0].args["source"], "level_complete_money");
    EXPECT_TRUE(r.counter->moneyPause || c.paid == 0);
    // The balance is already banked here, and only the number on screen lags behind it.
    r.w.Seconds(0.9f);
    EXPECT_EQ(r.Shown(), std::to_string(c.before)) << "no counting in the first second";
    r.w.Seconds(2.5f);
    EXPECT_EQ(r.icon->transform().childCount(), 0u) << "every sprite arrived";
    // Gives the counter one more frame for each unit paid, so the row with 500 gets 500 frames.
    // The cap of 600 is not reached by any row.
    r.w.Frames(std::min(c.paid, 600));
    EXPECT_EQ(r.Shown(), std::to_string(c.after));
    EXPECT_FALSE(r.counter->moneyPause);
  }
}

TEST(MoneyCollection, ASecondPaymentDuringTheCountUpLosesNothing) {
  RunwayWorld r(3);
  r.w.save->money = 40;
  r.w.Begin();
  r.counter->LevelEndDiamond(50);
  r.w.Seconds(1.2f);  // counting
  // Arrives after the still first second, while the shown number is between 40 and 90. The new
  // balance must build on the saved 90 and not on the shown number, giving 90 + 30 = 120.
  r.counter->LevelEndDiamond(30);
  EXPECT_EQ(r.w.save->money, 120);
  EXPECT_EQ(r.w.recorder.Calls("Transaction")[1].args["finalAmount"], 120);
  r.w.Seconds(4.0f);
  EXPECT_EQ(r.Shown(), "120");
}

TEST(MoneyCollection, ThePunchOfTheIconIsNotRestartedByLaterSprites) {
  RunwayWorld r(3);
  r.w.Begin();
  const Vec3 rest = r.icon->transform().localScale();
  r.counter->LevelEndDiamond(20);
  float peak = 0.0f;
  // The scale is sampled on every frame because the peak of a punch is brief and could fall
  // between coarser checks.
  for (int f = 0; f < 240; ++f) {
    r.w.Frames(1);
    peak = std::max(peak, r.icon->transform().localScale().x);
  }
  EXPECT_GT(peak, rest.x * 1.2f);
  EXPECT_LE(peak, rest.x * 1.4f + 1e-4f);  // one punch at a time never adds up beyond 0.4
  // At least one haptic for each of the 20 sprites, so the arrivals go on being felt even when
  // they start no new punch.
  EXPECT_GE(r.w.HapticCount(engine::HapticType::SoftImpact), 20u);
  EXPECT_NEAR(r.icon->transform().localScale().x, rest.x, 1e-4f);
}

}  // namespace

namespace {

// Until the tower hangs its first figure the camera dummy touches no block, so nothing is reached
// before the tower is.
TEST(EndBlocks, TheDummyStartsClearOfEveryBlock) {
  RunwayWorld r(3);
  r.w.Begin();
  // A few frames without touching anything, so that an overlap present from the start would have
  // time to be reported.
  r.w.Frames(5);
  EXPECT_EQ(r.controller->curLevelBlock.Get(), nullptr);
  EXPECT_FALSE(r.w.log->Contains("Dummy collided :"));
}

}  // namespace
