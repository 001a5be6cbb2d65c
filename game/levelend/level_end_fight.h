#pragma once
// The level-end fight: the survivors of both sides close in on each other and each side loses one
// fighter per interval (its defence over the other side's attack) until one side is empty.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/asset.h"
#include "engine/reflect.h"

namespace engine {
class ParticleSystem;
class Rigidbody;
}

namespace game {

struct aiRemoteOptions;
struct LevelOptions;

class LevelEndFightManager : public engine::Component {
  ENGINE_COMPONENT(LevelEndFightManager)
 public:
  static void Describe(engine::TypeBuilder<LevelEndFightManager>& t);
  static engine::Handle<LevelEndFightManager> instance;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;

  void StartLevelEndFight();
  void StartKilling();
  void KillOneManFromPlayer();
  void KillOneManFromEnemy();
  engine::Routine SetAnimToAttack(engine::Handle<engine::GameObject> fighter);
  void FinishLevelWait();
  engine::Routine MoneyVisualEffect();

  // The enemy figures that reach the true area at level `level` (before the raise to 3).
  static int32_t EnemyCountBasis(int32_t level, int32_t stackLevel, const aiRemoteOptions& ai,
                                 const LevelOptions& levels, const std::vector<int32_t>& defaultCounts);

  std::vector<engine::Handle<engine::GameObject>> stackmanList;
  std::vector<engine::Handle<engine::GameObject>> enemyList;
  bool isFightFormation = false;
  engine::Handle<engine::GameObject> stackmanTarget;
  engine::Handle<engine::GameObject> enemyTarget;
  float playerAtk = 0.0f;
  float playerDef = 0.0f;
  float enemyAtk = 0.0f;
  float enemyDef = 0.0f;
  float timerEnemyRemaining = 0.0f;
  float timerPlayerRemaining = 0.0f;
  bool shouldKill = false;
  engine::AssetRef fightEffects;  // the clash particle template
  bool once = false;
  engine::AssetRef dollarPrefab;  // the flying money note
  std::vector<int32_t> default_AI_counts;

 private:
  // A list slot's body as last found, so the pull (every physics step, every fighter) looks it up
  // only when the slot holds another fighter or the body went.
  struct PulledBody {
    engine::Handle<engine::GameObject> fighter;
    engine::Handle<engine::Rigidbody> body;
  };
  void Pull(const std::vector<engine::Handle<engine::GameObject>>& fighters, std::vector<PulledBody>& bodies,
            const engine::GameObject& target);
  void Enlist(engine::GameObject& fighter, std::vector<engine::Handle<engine::GameObject>>& list);
  float PlayerInterval() const { return 0.35f * playerDef / enemyAtk; }
  float EnemyInterval() const { return 0.35f * enemyDef / playerAtk; }
  std::vector<PulledBody> stackmanBodies_, enemyBodies_;
};

// Level data's start of the fight: on an object that the closing sequence activates, it starts the
// fight once, `delay` seconds later, when the areas have sorted both sides.
class LevelEndFightStarter : public engine::Component {
  ENGINE_COMPONENT(LevelEndFightStarter)
 public:
  static void Describe(engine::TypeBuilder<LevelEndFightStarter>& t);
  void OnEnable() override;
  void StartFight();

  engine::Handle<LevelEndFightManager> fightManager;  // empty: the registered instance
  float delay = 3.0f;
  bool fired = false;
};

}  // namespace game
