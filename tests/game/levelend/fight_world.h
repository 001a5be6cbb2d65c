/*
 * Builds a whole fight scene in one constructor and leaves it ready for a test to start. The scene
 * stands on the base world, made with no figures, so a test decides how many fighters there are by
 * calling Fighters. Objects are wired to each other through handles before the first frame, while
 * the public raw pointers only give tests a way in and own nothing. A typical run constructs the
 * world, adds fighters, calls Begin and then steps frames with RunUntil while reading state
 * through the pointers and Tagged.
 */
#pragma once
// The level-end world with a fight: the fight manager, the enemy system with its true and false
// areas, the level-end button group with its stat panel, and the money counter.
#include <string>

#include "engine/prefs.h"
#include "engine/ui.h"
#include "game/economy/incremental.h"
#include "game/economy/stat_manager.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/level_end_ai.h"
#include "game/levelend/level_end_fight.h"
#include "levelend_world.h"

namespace levelend_test {

using engine::GameObject;

class FightWorld : public LevelEndWorld {
 public:
  // The fight is made before the enemy system, as in the level data, so its set-up runs first.
  explicit FightWorld(int level = 1) : LevelEndWorld(0) {
    // Stored after the base class has built its managers but before any object below exists, so
    // the components made here can already read the level. The base destructor wipes the key
    // again.
    engine::PlayerPrefs::SetInt("SceneSaved", level);
    // The batch stays open until the constructor returns, so all the wiring below takes place
    // inside it.
    engine::CreationBatch batch(world);
    GameObject* fightObject = world.CreateObject("Fight");
    fightObject->transform().SetPosition({0.0f, 0.0f, 10.0f});
    fight = fightObject->AddComponent<game::LevelEndFightManager>();
    fight->dollarPrefab.path = "prefabs/DollarNote";
    playerGather = world.CreateObject("PlayerGather", fightObject);
    enemyGather = world.CreateObject("EnemyGather", fightObject);
    // With the fight at z 10 these offsets put the gather points at z 8.4 and 11.6, between the
    // players that Fighters places at z 6 and the enemies at z 14.
    playerGather->transform().SetLocalPosition({0.0f, 0.0f, -1.6f});
    enemyGather->transform().SetLocalPosition({0.0f, 0.0f, 1.6f});
    for (GameObject* g : {playerGather, enemyGather}) g->transform().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
    fight->stackmanTarget = engine::Handle<GameObject>::From(playerGather);
    fight->enemyTarget = engine::Handle<GameObject>::From(enemyGather);

    GameObject* aiObject = world.CreateObject("EnemySystem");
    aiObject->transform().SetPosition({0.0f, 0.0f, 40.0f});  // its areas lie away from the fighters
    ai = aiObject->AddComponent<game::LevelEndAISystem>();
    trueArea = Area(aiObject, "AreaTrue", -0.8f, true);
    falseArea = Area(aiObject, "AreaFalse", 0.8f, false);
    // Only the false area goes into the list. The true area is told apart by its isTrueArea flag
    // and is kept here for tests to reach.
    ai->falseAreas.push_back(
        engine::Handle<game::LevelEndAIColorArea>::From(falseArea->GetComponent<game::LevelEndAIColorArea>()));

    GameObject* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>();
    buttons = canvas->AddComponent<game::LevelEndIncrementalButtonManager>();
    // The loop order fixes the index in Buttons: attack is 0 and defence is 1.
    for (const char* name : {"AttackButton", "DefenceButton"}) {
      GameObject* b = world.CreateObject(name, canvas);
      b->AddComponent<engine::RectTransform>();
      b->SetActive(false);
      buttons->Buttons.push_back(engine::Handle<game::IncrementalButtonBehaviour>::From(
          b->AddComponent<game::IncrementalButtonBehaviour>()));
    }
    next = Hidden(canvas, "NextButton");
    retry = Hidden(canvas, "TryAgainButton");
    statPanel = Hidden(canvas, "StatPanel");
    buttons->MyNextButton = engine::Handle<GameObject>::From(next);
    buttons->TryAgainButton = engine::Handle<GameObject>::From(retry);
    buttons->Stats.push_back(engine::Handle<GameObject>::From(statPanel));
    // The stat component sits on a panel that is already switched off, and its texts are children
    // of that panel, so they show only once the panel is activated.
    stats = statPanel->AddComponent<game::StatManager>();
    // Goes through the addresses of the six text fields so that each gets a Text object of its
    // own. The objects all share one name, so they can be told apart only through these fields.
    for (auto* field : {&stats->MyAttackLevelText, &stats->MyDefenceLevelText, &stats->MyStackManCountText,
                        &stats->EnemyAttackLevelText, &stats->EnemyDefenceLevelText, &stats->EnemyStackManCountText}) {
      GameObject* t = world.CreateObject("Text", statPanel);
      t->AddComponent<engine::RectTransform>();
      *field = engine::Handle<engine::Text>::From(t->AddComponent<engine::Text>());
    }
    money = world.CreateObject("Money")->AddComponent<game::DiamondCollect>();
  }

  // Both areas lie at world z 31, since the parent is at 40 and the offset is -9. With a unit box
  // scaled to 1.5 wide, the true one covers x -1.55 to -0.05 and the false one 0.05 to 1.55, so
  // the two triggers do not overlap.
  GameObject* Area(GameObject* parent, const char* name, float x, bool isTrue) {
    GameObject* a = world.CreateObject(name, parent);
    a->SetTag("LevelEndColorArea");
    a->transform().SetLocalPosition({x, 0.0f, -9.0f});
    a->transform().SetLocalScale({1.5f, 0.02f, 6.0f});
    auto* r = a->AddComponent<engine::MeshRenderer>();
    r->SetSharedMaterial(engine::Material::Create("toony", isTrue ? engine::Color{0.9f, 0.2f, 0.2f, 1.0f}
                                                                  : engine::Color{1.0f, 0.8f, 0.2f, 1.0f}));
    auto* box = a->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    a->AddComponent<game::LevelEndAIColorArea>()->isTrueArea = isTrue;
    return a;
  }
  GameObject* Hidden(GameObject* parent, const char* name) {
    GameObject* g = world.CreateObject(name, parent);
    g->AddComponent<engine::RectTransform>();
    g->SetActive(false);
    return g;
  }
  // Fighters standing in the level: player figures and enemies, tagged as the areas left them.
  void Fighters(int players, int enemies) {
    // Three players would stand at x 0, 0.1 and 0.2. Both sides use the same spacing, each 4 units
    // from the fight's centre at z 10.
    for (int i = 0; i < players; ++i) Figure({0.1f * static_cast<float>(i), 0.0f, 6.0f});
    for (int i = 0; i < enemies; ++i) Prefab("prefabs/LevelEndEnemy", {0.1f * static_cast<float>(i), 0.0f, 14.0f});
  }
  size_t Tagged(const char* tag) const { return world.FindGameObjectsWithTag(tag).size(); }
  // Frames of dt until the condition holds or `seconds` have passed; the game time it took.
  template <class F>
  float RunUntil(F done, float seconds, float dt = kDt) {
    const float start = world.time().time;
    // The condition is tested before each frame, so one that already holds costs no frame and
    // returns 0. Adding 0.5 rounds the frame count to the nearest whole number: 1 s at 0.02 gives
    // 50 frames even if the division lands just below 50. A timeout returns a time as well, so the
    // caller must check the condition again.
    for (int i = 0; i < static_cast<int>(seconds / dt + 0.5f) && !done(); ++i) world.Frame(dt);
    return world.time().time - start;
  }

  game::LevelEndFightManager* fight = nullptr;
  game::LevelEndAISystem* ai = nullptr;
  game::LevelEndIncrementalButtonManager* buttons = nullptr;
  game::StatManager* stats = nullptr;
  game::DiamondCollect* money = nullptr;
  GameObject* playerGather = nullptr;
  GameObject* enemyGather = nullptr;
  GameObject* trueArea = nullptr;
  GameObject* falseArea = nullptr;
  GameObject* next = nullptr;
  GameObject* retry = nullptr;
  GameObject* statPanel = nullptr;
};

}  // namespace levelend_test
