// The count-masters zone, its enemies and the enemy groups, with the real prefabs and a chain
// that runs into them.
#include <string>

#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/render_components.h"
#include "game/crowd/count_masters.h"
#include "game/levelend/levelend_world.h"

using engine::GameObject;
using engine::Vec3;

namespace {


// A running chain of `figures` figures 0.3 apart behind the origin, heading for +z.
struct ChainWorld : levelend_test::LevelEndWorld {
  // Index 0 leads at z = 0 and each later figure stands 0.3 further back, so a chain of 20 ends at
  // z = -5.7. The inner scope closes the batch before Begin, so the run starts with the whole
  // chain in the list.
  explicit ChainWorld(int figures) : LevelEndWorld(0) {
    {
      engine::CreationBatch batch(world);
      for (int i = 0; i < figures; ++i)
        sm->myStackList.push_back(engine::Handle<GameObject>::From(Figure({0.0f, 0.0f, -0.3f * static_cast<float>(i)})));
    }
    Begin();
  }
  // Places the zone z units ahead of the leader. The enemy count has to be set between creating
  // the prefab and running the next frame.
  game::CountMastersMechanic* Zone(float z, int enemies) {
    GameObject* g = Prefab("prefabs/CountMastersZone", {0.0f, 0.0f, z});
    auto* zone = g->GetComponent<game::CountMastersMechanic>();
    zone->enemyNumber = enemies;  // before its first frame, when it makes them
    return zone;
  }
  // The group gets a parent object of its own because the true-gate test looks for colliders from
  // that parent downwards. As with the zone, the gate kind and the member count are set before any
  // frame runs.
  game::EnemyGroupBehaviour* Group(Vec3 at, bool trueGate, int members) {
    GameObject* pair = world.CreateObject("Groups");
    GameObject* g = Prefab("prefabs/EnemyGroup", at);
    g->transform().SetParent(&pair->transform(), true);
    auto* group = g->GetComponent<game::EnemyGroupBehaviour>();
    group->isTrueGate = trueGate;
    group->enemyNumber = members;
    return group;
  }
  // Counts by tag over the whole world, so enemies are included whoever made them.
  int Enemies() { return static_cast<int>(world.FindGameObjectsWithTag("CountMasterEnemy").size()); }
};

// Deaths come in pairs, so the smaller side sets how many die. With 30 enemies against 20 figures,
// 20 pairs go, 10 enemies stand and the level fails; with 20 against 30, 10 figures are left and
// the run goes on.
TEST(CountMasters, FiguresAndEnemiesDieInPairsUntilOneSideIsGone) {
  struct Case {
    int enemies, figures;
    bool fails;
    int left;  // figures that rejoin the chain, or enemies left standing
  } cases[] = {{30, 20, true, 10}, {20, 30, false, 10}};
  for (const Case& c : cases) {
    ChainWorld w(c.figures);
    game::CountMastersMechanic* zone = w.Zone(3.0f, c.enemies);
    const auto zoneHandle = engine::Handle<game::CountMastersMechanic>::From(zone);
    bool failedEarly = false;
    // Stops when the zone switches itself off or the level gets a result. The cap of 1200 frames
    // keeps a fight that never ends from hanging the test; the checks after the loop then report
    // it.
    for (int frame = 0; frame < 60 * 20 && zone->enabled() && w.gm->result == game::GameManager::Result::None;
         ++frame) {
      w.Frames(1);
      const int figuresDead = c.figures - static_cast<int>(w.Live());
      const int enemiesDead = c.enemies - w.Enemies();
      // Compared after every frame, not only at the end, so a figure that dies one frame before
      // its enemy already fails the test.
      ASSERT_EQ(figuresDead, enemiesDead) << "frame " << frame;
      // The counter text is compared only while the fight is on: before the leader enters and
      // after the zone is disabled it need not match the list.
      if (zone->enabled() && zone->isCountMastersZone) {
        ASSERT_EQ(zone->CountNumberText->text, std::to_string(zone->countMastersEnemiesList.size()));
      }
      // Remembers a failure seen while figures were still alive, which the final state alone could
      // not show, since by then the chain may be gone.
      failedEarly |= w.Live() > 0 && w.gm->result == game::GameManager::Result::Failed;
    }
    EXPECT_TRUE(zone->isCountMastersZone) << "the leader's touch enters the zone";
    EXPECT_FALSE(failedEarly);
    if (c.fails) {
      EXPECT_EQ(w.gm->result, game::GameManager::Result::Failed);
      EXPECT_EQ(w.Live(), 0u);
      EXPECT_EQ(w.Enemies(), c.left);
      EXPECT_EQ(w.recorder.Calls("LevelFailed").size(), 1u);
      continue;
    }
    // The winning side: the zone disables itself and leaves the level without a result, because
    // the run is not over yet.
    EXPECT_EQ(w.gm->result, game::GameManager::Result::None);
    EXPECT_FALSE(zone->enabled());
    ASSERT_EQ(static_cast<int>(w.Live()), c.left);
    // Each survivor must be back in its running state: no parent, chain scale, kinematic body and
    // its capsule collider off.
    for (const auto& h : w.sm->myStackList) {
      GameObject* fig = h.Get();
      EXPECT_EQ(fig->transform().parent(), nullptr);
      EXPECT_FLOAT_EQ(fig->transform().localScale().x, 0.066f);
      EXPECT_TRUE(fig->GetComponent<engine::Rigidbody>()->isKinematic) << "touches the track's volumes again";
      EXPECT_FALSE(fig->GetComponent<engine::CapsuleCollider>()->enabled());
    }
    EXPECT_TRUE(w.pm->enabled());
    EXPECT_TRUE(w.snake->enabled());
    EXPECT_TRUE(w.cam->enabled());
    w.Seconds(0.5f);
    EXPECT_EQ(zoneHandle->CountBackGround.Get(), nullptr) << "the counter shrinks away";
    // The leader must gain more than 1 unit in half a second, so a chain that only drifts below 2
    // units a second does not count as running.
    const float z = w.sm->myStackList.front()->transform().position().z;
    w.Seconds(0.5f);
    EXPECT_GT(w.sm->myStackList.front()->transform().position().z, z + 1.0f) << "the chain runs on";
  }
}

TEST(CountMasters, AnEnemyKillsOnceEvenIfItTouchesAnotherFigureBeforeItIsGone) {
  ChainWorld w(3);
  GameObject* enemy = w.Prefab("prefabs/CountMastersEnemy", {0.0f, 0.0f, 5.0f});
  auto* behaviour = enemy->GetComponent<game::CountMastersEnemyBehaviour>();
  // Both touches are delivered by hand with no frame between them, so the enemy object is still
  // there for the second one. Only the first may kill: 3 figures become 2, with one haptic.
  for (int touches = 0; touches < 2; ++touches) {
    GameObject* fig = w.At(0);  // after the first kill the next figure is first
    engine::Collision touch;
    touch.gameObject = fig;
    touch.collider = fig->GetComponent<engine::CapsuleCollider>();
    behaviour->OnCollisionEnter(touch);
  }
  EXPECT_TRUE(behaviour->isCollided);
  EXPECT_EQ(w.sm->myStackList.size(), 2u);
  EXPECT_EQ(w.sm->stackmanCount, 2);
  EXPECT_EQ(w.HapticCount(engine::HapticType::SoftImpact), 1u);
  // The list and the count are right at once, while the live objects and the tagged enemies are
  // counted after a frame has passed.
  w.Frames(1);
  EXPECT_EQ(w.Live(), 2u);
  EXPECT_EQ(w.Enemies(), 0);
}

TEST(EnemyGroups, ATrueGateAddsItsMembersAtOnceAndEmptiesOneEvery012Seconds) {
  ChainWorld w(3);
  game::EnemyGroupBehaviour* group = w.Group({0.0f, 0.0f, 1.0f}, true, 5);
  w.Frames(1);
  ASSERT_EQ(group->enemyList.size(), 5u);
  // The last member is followed through a handle, which can be asked later whether the object
  // still exists.
  const engine::Handle<GameObject> last = group->enemyList.back();
  const float lastZ = last->transform().localPosition().z;
  // The leader runs into the group.
  for (int i = 0; i < 60 && !group->once; ++i) w.Frames(1);
  ASSERT_TRUE(group->once);
  EXPECT_EQ(w.Live(), 8u) << "all five at once";
  EXPECT_EQ(group->enemyList.size(), 4u) << "the first member goes at once";
  // Member k + 1 goes 0.12 s after member k, seen in short frames so a wait ends close to its time.
  constexpr float kShort = 1.0f / 240.0f;
  int frames = 0;
  for (size_t k = 1; k <= 4; ++k) {
    // Steps to about 0.01 s before removal k, and the loop below to just past 0.01 s after it. For
    // k = 1 that is 26 frames (0.108 s) with 4 members left, then 32 frames (0.133 s) with 3. The
    // frame count runs on across all k, so the times are measured from the first removal and
    // errors do not add up.
    while (static_cast<float>(frames + 1) * kShort < 0.12f * static_cast<float>(k) - 0.01f) {
      w.Frames(1, kShort);
      ++frames;
    }
    EXPECT_EQ(group->enemyList.size(), 5u - k) << "just before removal " << k;
    if (k == 4) {
      ASSERT_NE(last.Get(), nullptr);
      // Four members have gone by now, one at once and three timed, so the last one has moved up 4
      // * 0.736 = 2.944.
      EXPECT_NEAR(last->transform().localPosition().z, lastZ - 4 * 0.736f, 1e-3f) << "the row closed up each time";
    }
    while (static_cast<float>(frames) * kShort < 0.12f * static_cast<float>(k) + 0.01f) {
      w.Frames(1, kShort);
      ++frames;
    }
    EXPECT_EQ(group->enemyList.size(), 4u - k) << "just after removal " << k;
  }
  w.Seconds(0.5f);
  EXPECT_EQ(last.Get(), nullptr);
  // The search starts at the shared parent, so the colliders of everything under the pair must be
  // off, not only those of this group.
  for (engine::Collider* c : group->transform().parent()->gameObject().GetComponentsInChildren<engine::Collider>(true))
    EXPECT_FALSE(c->enabled());
  // Each removal also pulses the stack, which gains one figure a pulse.
  EXPECT_EQ(w.Live(), 13u);
  // 3 figures at the start, 5 added at once and 5 from the pulses make 13. Calling the action
  // again by hand must leave that number alone.
  group->EnemyGroupAction();
  w.Seconds(1.0f);
  EXPECT_EQ(w.Live(), 13u) << "a true gate gives once";
}

// Three members against five figures leave two figures and no members. Three against two take both
// figures, leave one member unused and fail the level.
TEST(EnemyGroups, AKillingGroupTakesTheFirstFigureOncePerMember) {
  struct Case {
    int figures, members;
    size_t left;
    bool fails;
  } cases[] = {{5, 3, 2, false}, {2, 3, 0, true}};
  for (const Case& c : cases) {
    ChainWorld w(c.figures);
    game::EnemyGroupBehaviour* group = w.Group({0.0f, 0.0f, 1.0f}, false, c.members);
    w.Seconds(3.0f);
    EXPECT_EQ(w.Live(), c.left) << c.figures << " figures";
    EXPECT_EQ(w.sm->stackmanCount, static_cast<int>(c.left)) << c.figures << " figures";
    // Members spent must equal figures killed, so a group that runs out of figures keeps the rest.
    const auto killed = static_cast<size_t>(c.figures) - c.left;
    EXPECT_EQ(group->enemyList.size(), static_cast<size_t>(c.members) - killed);
    EXPECT_EQ(w.gm->result == game::GameManager::Result::Failed, c.fails) << c.figures << " figures";
  }
}

}  // namespace
