// The level-end enemy column: its run and steering, arrivals in the true and false areas, the
// closing sequence, and the choice of the two- or three-area layout.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/animator.h"
#include "engine/material.h"
#include "engine/tween.h"
#include "fight_world.h"

using engine::GameObject;
using levelend_test::FightWorld;

namespace {

// An enemy system with `enemies` spawned enemies and `trueShare` of them meant for the true area.
struct ColumnWorld : FightWorld {
  ColumnWorld(int32_t enemies, int32_t trueShare) {
    ai->levelEndEnemy.path = "prefabs/LevelEndEnemy";
    Begin();
    // The fight's set-up has run; these are the numbers under test.
    ai->howManyAtTrueArea = trueShare;
    for (int32_t i = static_cast<int32_t>(ai->enemyList.size()); i < enemies; ++i) {
      GameObject* e = Prefab("prefabs/LevelEndEnemy", ai->transform().position());
      ai->enemyList.push_back(engine::Handle<GameObject>::From(e));
    }
    while (ai->enemyList.size() > static_cast<size_t>(enemies)) {
      world.Destroy(ai->enemyList.back().Get());
      ai->enemyList.pop_back();
    }
    Frames(1);
  }
  game::LevelEndEnemyBehaviour* Enemy(GameObject* g) { return g->GetComponent<game::LevelEndEnemyBehaviour>(); }
  // The head touches an area, as the trigger reports it.
  GameObject* Arrive(GameObject* area) {
    GameObject* head = ai->enemyList.front().Get();
    Enemy(head)->OnTriggerEnter(*area->GetComponent<engine::Collider>());
    return head;
  }
};

TEST(EnemyColumn, HeadRunsAndSteersWhileFollowersTrailAQuarterApart) {
  ColumnWorld w(4, 3);
  EXPECT_TRUE(w.ai->stopForwarding);  // spawned standing
  GameObject* head = w.ai->enemyList.front().Get();
  const engine::Vec3 start = head->transform().position();
  w.Seconds(0.5f);
  EXPECT_EQ(head->transform().position(), start);

  w.ai->stopForwarding = false;
  w.Seconds(1.0f);
  const engine::Vec3 p = head->transform().position();
  EXPECT_NEAR(p.z, start.z - 3.0f, 0.06f);
  EXPECT_NEAR(p.x, w.trueArea->transform().position().x, 1e-3f);  // slid into the true area's lane
  for (size_t k = 1; k < w.ai->enemyList.size(); ++k)
    EXPECT_NEAR(w.ai->enemyList[k]->transform().position().z,
                w.ai->enemyList[k - 1]->transform().position().z + 0.25f, 1e-4f);
}

TEST(EnemyColumn, FirstShareGoesToTheTrueAreaTheRestDieInAFalseOne) {
  ColumnWorld w(4, 3);
  w.ai->stopForwarding = false;
  std::vector<GameObject*> arrived;
  for (int i = 0; i < 3; ++i) arrived.push_back(w.Arrive(w.trueArea));
  EXPECT_TRUE(w.ai->ChangeToFalseGates);
  EXPECT_EQ(w.ai->howManyAtTrueArea, 0);
  // The new head now heads for the false area.
  GameObject* fourth = w.ai->enemyList.front().Get();
  const float x0 = fourth->transform().position().x;
  w.Seconds(0.1f);
  EXPECT_GT(fourth->transform().position().x, x0);
  EXPECT_FALSE(w.ai->stopForwarding);
  w.Arrive(w.falseArea);
  arrived.push_back(fourth);
  EXPECT_TRUE(w.ai->stopForwarding);  // the last one is in
  EXPECT_TRUE(w.ai->enemyList.empty());
  w.ai->RemoveFirstStack();  // nothing left to remove
  EXPECT_EQ(w.ai->howManyAtTrueArea, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.Enemy(arrived[static_cast<size_t>(i)])->shouldDie);
  EXPECT_TRUE(w.Enemy(fourth)->shouldDie);

  w.Seconds(0.9f);  // placed: hiding in its area
  EXPECT_TRUE(fourth->GetComponent<engine::Animator>()->GetBool("Hide"));
  EXPECT_NEAR(fourth->transform().position().x, w.falseArea->transform().position().x, 0.051f);

  w.sm->StartRoutine(w.ai->CheckAndKillProcess());
  w.Seconds(3.9f);
  EXPECT_EQ(w.Tagged("LevelEndEnemy"), 4u);
  w.Seconds(0.2f);
  EXPECT_EQ(w.Tagged("LevelEndEnemy"), 3u);
  EXPECT_TRUE(fourth->CompareTag("Untagged"));
  EXPECT_TRUE(fourth->GetComponent<engine::Animator>()->GetBool("Die"));
  w.Seconds(2.2f);
  EXPECT_NEAR(fourth->transform().localScale().x, 0.0f, 1e-4f);
}

TEST(EnemyColumn, ContactDuringThePlacementIsIgnored) {
  ColumnWorld w(3, 3);
  GameObject* head = w.Arrive(w.trueArea);
  ASSERT_TRUE(engine::Tweens().IsTweening(head->transform()));
  // It slides through the false area on its way: no second verdict and no second removal.
  w.Enemy(head)->OnTriggerEnter(*w.falseArea->GetComponent<engine::Collider>());
  EXPECT_FALSE(w.Enemy(head)->shouldDie);
  EXPECT_EQ(w.ai->enemyList.size(), 2u);
  EXPECT_EQ(w.ai->howManyAtTrueArea, 2);
}

TEST(EnemyColumn, ClosingShrinksFalseAreasFirstAndSwitchesEveryAreaOff) {
  ColumnWorld w(2, 3);
  GameObject* drone = w.world.CreateObject("Drone");
  drone->SetActive(false);
  w.ai->DroneObject = engine::Handle<GameObject>::From(drone);
  w.sm->StartRoutine(w.ai->CheckAndKillProcess());
  w.Seconds(2.05f);
  EXPECT_FALSE(w.ai->enabled());
  EXPECT_FALSE(w.trueArea->GetComponent<engine::Collider>()->enabled());  // no later arrival counts
  EXPECT_FALSE(w.falseArea->GetComponent<engine::Collider>()->enabled());
  EXPECT_EQ(w.ai->falseAreas.size(), 2u);  // now every area under the system
  // The column stands still once the system is off.
  w.ai->stopForwarding = false;
  const engine::Vec3 head = w.ai->enemyList.front()->transform().position();
  w.Seconds(0.9f);
  EXPECT_EQ(w.ai->enemyList.front()->transform().position(), head);
  EXPECT_FALSE(drone->activeSelf());
  w.Seconds(0.5f);  // 3.45 s
  EXPECT_TRUE(drone->activeSelf());
  EXPECT_NEAR(w.falseArea->transform().localScale().z, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(w.trueArea->transform().localScale().z, 6.0f);
  w.Seconds(1.6f);  // 5.05 s: the true area is closing along the track
  EXPECT_LT(w.trueArea->transform().localScale().z, 6.0f);
  EXPECT_FLOAT_EQ(w.trueArea->transform().localScale().x, 1.5f);
  w.Seconds(1.4f);
  EXPECT_NEAR(w.trueArea->transform().localScale().x, 0.0f, 1e-4f);
}

struct LayoutCase {
  int level;
  int32_t startingLevel;
  bool three;
};
// Printed by its values, so test names stay readable and the same from run to run.
[[maybe_unused]] void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << "level " << c.level << " above " << c.startingLevel;
}

class LayoutSelect : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutSelect, LevelsAboveTheRemoteNumberUseThreeAreas) {
  const LayoutCase& c = GetParam();
  FightWorld w(c.level);
  w.remote->doubleTripleColorAreaStartingLevel = c.startingLevel;
  GameObject* two = w.world.CreateObject("Two");
  GameObject* three = w.world.CreateObject("Three");
  auto* select = w.world.CreateObject("Select")->AddComponent<game::LevelEndSelectBasedOnLevel>();
  select->levelEnd_2_Area = engine::Handle<GameObject>::From(two);
  select->levelEnd_3_Area = engine::Handle<GameObject>::From(three);
  w.Begin();
  EXPECT_EQ(three->activeSelf(), c.three);
  EXPECT_EQ(two->activeSelf(), !c.three);
}

INSTANTIATE_TEST_SUITE_P(EnemyColumn, LayoutSelect,
                         testing::Values(LayoutCase{15, 15, false}, LayoutCase{16, 15, true}, LayoutCase{5, 4, true}));

TEST(EnemyColumn, OutlineShowsWhileRunningAndGoesWhenTheLastArrives) {
  ColumnWorld w(1, 3);
  GameObject* only = w.ai->enemyList.front().Get();
  w.Seconds(0.9f);
  const auto material = w.Enemy(only)->levelEndEnemyMaterial;
  ASSERT_TRUE(material);
  EXPECT_FLOAT_EQ(material->GetFloat("_Outline"), 12.0f);
  w.Arrive(w.trueArea);
  w.Seconds(0.9f);
  EXPECT_FLOAT_EQ(material->GetFloat("_Outline"), 0.0f);
}

}  // namespace
