// The crowd level's end: the tower, its fall onto the multiplier blocks, the pay-out, the best
// multiplier and what follows the camera flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "crowd_world.h"
#include "engine/ui.h"
#include "game/economy/incremental.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/level_end_blocks.h"

namespace {

using crowd_test::Colors;
using crowd_test::CrowdWorld;
using engine::GameObject;
using engine::Vec3;

// Used for both the end prefab and the centre, so that the centre stands inside the trigger.
constexpr float kEnd = 2.0f;

// The preferences are written before the level end is created, so what reads them on creation
// finds this level and best. A storedBest of 0 writes no key at all, which is how a test asks for
// no stored best.
struct FallWorld : CrowdWorld {
  explicit FallWorld(int figures, int level = 3, int storedBest = 0, int earningLevel = 1) {
    engine::PlayerPrefs::SetInt("SceneSaved", level);
    if (storedBest > 0) engine::PlayerPrefs::SetInt("BlockHighScore", storedBest);
    {
      engine::CreationBatch batch(world);
      end = Prefab("prefabs/CrowdLevelEnd", {0.0f, 0.0f, kEnd});
      GameObject* canvas = world.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
      canvas->AddComponent<engine::RectTransform>();
      world.Instantiate(*engine::Resources::Of(world).Load("prefabs/MoneyCounter"), &canvas->transform());
      save->earningLevel = earningLevel;
    }
    AddFigures(Colors::blue, figures);
    // Fetched after the batch scope has ended, when the objects made in it are complete.
    blocks = game::LevelEndBlockManager::instance.Get();
    // The centre stands in the level-end trigger: the first physics step starts the sequence.
    centre->transform().SetPosition({0.0f, 0.0f, kEnd});
  }
  // The lookup has no null check, so x must be a block the prefab has; the tests read 1 to 24.
  game::LevelEndBlockBehaviour* Block(int x) {
    return end->transform().Find("Block" + std::to_string(x))->gameObject().GetComponent<game::LevelEndBlockBehaviour>();
  }
  std::string Label(int x) { return Block(x)->GetComponentInChildren<engine::TextMesh>()->text; }
  // The object the tower's figures become children of, so their local heights are measured from
  // it.
  engine::Transform& Base() { return *end->transform().Find("Tipper/LevelEndTrigger"); }
  void Touch() { input->Down({540.0f, 600.0f}); }
  // Touch, the tower one figure a frame, the pause, the fall and the score.
  void FallAndScore() {
    Touch();
    // One frame for each figure, then 4.3 s for the rest. The wait is worked out from Live() after
    // the touch but before any frame runs, so 30 figures give 30 frames plus 4.3 s.
    Seconds(static_cast<float>(Live()) * kDt + 1.8f + 2.0f + 0.5f);
  }
  // Reads the whole balance, so it equals the pay-out only because nothing else has put money in
  // the save.
  int Paid() const { return save->money; }

  GameObject* end = nullptr;
  game::LevelEndBlockManager* blocks = nullptr;
};

// 200 figures must lose their first 40, and 160, exactly at the limit, must lose none. Both cases
// expect the new first figure to be the one that stood at index n - 160.
TEST(CrowdFall, TheTowerHoldsAtMostOneHundredSixtyFiguresTheFirstOnesGo) {
  for (int n : {200, 160}) {
    FallWorld w(n);
    // Kept for comparing addresses only: the figures dropped from the tower may be gone by then,
    // so these pointers must not be followed.
    std::vector<GameObject*> before;
    for (auto& h : w.sm->myStackList) before.push_back(h.Get());
    w.Begin();
    w.Seconds(0.5f);
    // Reaching the end stops movement and pull, but the crowd stays whole until the touch.
    EXPECT_FALSE(w.pm->enabled());
    EXPECT_FALSE(w.pull->enabled());
    EXPECT_EQ(w.Live(), n) << "nothing happens before the touch";
    w.Touch();
    // One frame for each original figure and two to spare, so the tower is complete before it is
    // measured.
    w.Frames(n + 2);
    ASSERT_EQ(w.Live(), 160) << n;
    EXPECT_EQ(w.At(0), before[static_cast<size_t>(n - 160)]) << n;
    for (size_t i = 0; i < 160; ++i) {
      const engine::Transform& t = w.At(i)->transform();
      EXPECT_EQ(t.parent(), &w.Base());
      EXPECT_NEAR(t.localPosition().y, 0.1f + 0.3f * static_cast<float>(i), 1e-3f);
    }
    // The top figure is index 159: 0.1 + 0.3 * 159 = 47.8.
    EXPECT_NEAR(w.At(159)->transform().localPosition().y, 47.8f, 1e-3f);
    EXPECT_FALSE(w.Failed());
  }
}

TEST(CrowdFall, FiguresLandInTheBlocksAndTheHighestMultiplierIsTheScore) {
  FallWorld w(30);
  w.Begin();
  w.FallAndScore();
  const std::vector<int32_t>& xs = w.blocks->xList;
  ASSERT_FALSE(xs.empty());
  const int32_t best = *std::max_element(xs.begin(), xs.end());
  EXPECT_GT(best, 1);
  EXPECT_LE(xs.size(), 30u);  // a figure counts once
  // The set drops repeated multipliers, so a smaller set proves that at least two figures landed
  // in one block.
  EXPECT_LT(std::set<int32_t>(xs.begin(), xs.end()).size(), xs.size()) << "several figures share a block";
  EXPECT_EQ(w.blocks->currentScore, best);
  EXPECT_EQ(w.log->Count(std::to_string(best)), 2u);  // on landing and when scored
  // The default earning level of 1 adds 10 to the score.
  EXPECT_EQ(w.Paid(), best + 10);
  EXPECT_EQ(w.HapticCount(engine::HapticType::HeavyImpact), 1u);
  // Every sprite renderer in the world is taken for a splash, so this test relies on nothing else
  // here having one.
  const auto splashes = w.world.FindObjectsOfType<engine::SpriteRenderer>();
  EXPECT_EQ(splashes.size(), xs.size());
  for (const engine::SpriteRenderer* s : splashes) {
    EXPECT_EQ(s->sortingOrder, -1);
    EXPECT_TRUE(engine::ColorEquals(s->color, game::ColorManager::instance->ReturnCorrectColorMaterial(Colors::blue)->color()));
    EXPECT_NEAR(s->transform().position().y, 0.0f, 1e-3f);  // on the top of a block
  }
}

// Level 1 is expected to pay 50; the others pay the score plus 10 for each earning level, so level
// 5 at earning level 3 pays the score plus 30. Levels 12 and 13 sit on either side of the point
// where the wheel appears.
TEST(CrowdFall, PayOutAndWhatFollowsTheFlightByLevel) {
  struct Case {
    int level, earningLevel;
    bool levelOnePay;
    bool wheel;
    bool chest = true;  // the camera moves on to the chest only when the level has one
  } cases[] = {{1, 3, true, false}, {5, 3, false, false}, {12, 2, false, false}, {13, 2, false, true},
               {5, 3, false, false, false}};
  for (const Case& c : cases) {
    FallWorld w(20, c.level, 0, c.earningLevel);
    GameObject* wheel = nullptr;
    {
      engine::CreationBatch batch(w.world);
      if (c.chest) w.crowd->chest = engine::Handle<GameObject>::From(w.world.CreateObject("Chest"));
      auto* buttons = w.world.CreateObject("LevelEndButtons")->AddComponent<game::LevelEndIncrementalButtonManager>();
      wheel = w.world.CreateObject("LuckyWheel");
      // Starts inactive, so finding it active later means the level's end switched it on.
      wheel->SetActive(false);
      buttons->LuckyWheel = engine::Handle<GameObject>::From(wheel);
    }
    w.Begin();
    w.FallAndScore();
    EXPECT_EQ(w.Paid(), c.levelOnePay ? 50 : w.blocks->currentScore + 10 * c.earningLevel) << c.level;
    // The money is already paid here but the level has no result yet; winning comes only after the
    // camera flight below.
    EXPECT_EQ(w.gm->result, game::GameManager::Result::None) << c.level;
    w.Seconds(5.2f);
    if (c.chest) EXPECT_NEAR(w.rig->transform().position().z, 200.0f, 1e-3f);
    else EXPECT_LT(w.rig->transform().position().z, 150.0f) << "the camera stays on the fallen tower";
    // From level 13 the run is won behind the multiplier bar, which stands in for the win screen.
    EXPECT_EQ(w.gm->result, game::GameManager::Result::Won) << c.level;
    EXPECT_EQ(wheel->activeSelf(), c.wheel) << c.level;
  }
}

// The score is measured rather than written down, so the cases stay right if the fall changes.
// They rely on the same 30 figures scoring the same in each run.
TEST(CrowdFall, TheBestMultiplierIsKeptAndMarkedOnTheBlocks) {
  // The score of this crowd, read from a first run.
  int32_t score = 0;
  {
    // The block ends this world before the next one is built.
    FallWorld w(30);
    w.Begin();
    for (int x = 1; x <= 24; ++x) EXPECT_EQ(w.Label(x), std::to_string(x) + "X") << "no best stored";
    w.FallAndScore();
    score = w.blocks->currentScore;
    EXPECT_EQ(engine::PlayerPrefs::GetInt("BlockHighScore"), score);
    EXPECT_EQ(w.Label(score), "HIGHSCORE");
    EXPECT_EQ(w.Label(score + 1), std::to_string(score + 1) + "X");
  }
  // The lowest stored value used is score - 2, which has to be at least 1: 0 would not be stored
  // and has no block.
  ASSERT_GT(score, 2);
  struct Case {
    int32_t stored;
    int32_t storedAfter;
  } cases[] = {{score, score}, {score + 3, score + 3}, {score - 2, score}};
  // An equal best and one 3 higher both stay; one 2 lower is replaced by the new score.
  for (const Case& c : cases) {
    FallWorld w(30, 3, c.stored);
    w.Begin();
    // The stored best is marked before anything falls, so the mark comes from the preferences and
    // not from this run.
    EXPECT_EQ(w.Label(c.stored), "HIGHSCORE");
    w.FallAndScore();
    EXPECT_EQ(engine::PlayerPrefs::GetInt("BlockHighScore"), c.storedAfter);
    EXPECT_EQ(w.Label(c.storedAfter), "HIGHSCORE");
    auto* label = w.Block(c.storedAfter)->GetComponentInChildren<engine::TextMesh>();
    EXPECT_TRUE(label->autoSize);
    EXPECT_EQ(label->alignment, engine::TextAlignment::Center);
    // Only the third case moves the mark. The old block must then get back its number, right
    // alignment, fixed size and white colour, or two blocks would look like the best.
    if (c.stored != c.storedAfter) {
      auto* old = w.Block(c.stored)->GetComponentInChildren<engine::TextMesh>();
      EXPECT_EQ(old->text, std::to_string(c.stored) + "X");
      EXPECT_EQ(old->alignment, engine::TextAlignment::Right);
      EXPECT_FALSE(old->autoSize);
      EXPECT_TRUE(engine::ColorEquals(old->color, engine::Color{1.0f, 1.0f, 1.0f, 1.0f}));
    }
  }
}

TEST(CrowdFall, OneHapticAFigureAtMostTenASecondWhileTheTowerGrows) {
  FallWorld w(60);
  w.Begin();
  w.Touch();
  // Runs well past the second in which the tower grows, so haptics that went on afterwards would
  // push the count over the upper limit.
  w.Seconds(3.0f);
  const size_t n = w.HapticCount(engine::HapticType::MediumImpact);
  // 60 figures take a second at 60 frames a second: about ten haptics, then none.
  EXPECT_GE(n, 9u);
  EXPECT_LE(n, 11u);
  EXPECT_FALSE(w.crowd->isLevelEndHaptic);
}

}  // namespace
