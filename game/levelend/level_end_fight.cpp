/*
 * Runs the closing fight as two lists of figures that timers wear down. Start takes strengths and
 * enemy numbers from the saved levels and the remote tables; StartLevelEndFight collects the
 * tagged figures and gives them bodies, which FixedUpdate pulls toward each side's gathering
 * point. StartKilling, 2.4 seconds later, sets shouldKill, and Update then removes figures from
 * the front of each list. The side whose list is found empty has lost: the player gets the
 * try-again button, or the win is paid through FinishLevelWait. Both endings clear shouldKill,
 * while isFightFormation stays set and the pull goes on.
 */
#include "game/levelend/level_end_fight.h"

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/remote_manager.h"
#include "game/core/save_manager.h"
#include "game/core/sound.h"
#include "game/core/scene_management.h"
#include "game/economy/incremental.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/level_end_ai.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"
#include "game/runner/snake_movement.h"
#include "game/track/scene_helpers.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

namespace {
constexpr float kPull = 5.0f;              // a fighter's speed toward its gathering point, per unit away
constexpr float kTargetStep = 1.0f / 35.0f;  // the gathering points close in by this per physics step
constexpr float kDrag = 10.0f;
constexpr int32_t kWinBonus = 50;
constexpr int32_t kCountOffset = 8;         // remote counts are stored 8 above the basis
constexpr int32_t kStackLevelOffset = 6;
constexpr int32_t kMinTrueArea = 3;

// One enemy count per level template, so template 1 takes 8 and template 17 takes 15. Start copies
// this over default_AI_counts, replacing whatever level data put there.
const std::vector<int32_t> kDefaultCounts = {8, 15, 15, 16, 17, 13, 21, 23, 21, 22, 16, 13, 14, 23, 17, 19, 15};

struct Levels {
  int32_t attack = 1, defence = 1, stack = 1, earning = 1;
};
// Each level counts as 1 when there is no save manager.
Levels SavedLevels() {
  Levels l;
  if (const SaveManager* save = SaveManager::instance.Get()) {
    l.attack = save->attackLevel;
    l.defence = save->defenceLevel;
    l.stack = save->StackLevel;
    l.earning = save->earningLevel;
  }
  return l;
}

// Entry level - 1 of a per-level table, when the table reaches that far.
std::optional<int32_t> PerLevel(const std::vector<int32_t>& table, int32_t level) {
  // Levels count from 1 and the table from 0. Level 0 would pass the size test and then index
  // before the first entry, which the first test prevents.
  if (level < 1 || table.size() < static_cast<size_t>(level)) return std::nullopt;
  return table[static_cast<size_t>(level - 1)];
}

void Trigger(GameObject& g, const char* name) {
  if (auto* a = g.GetComponentInChildren<engine::Animator>(true)) a->SetTrigger(name);
}

LevelEndIncrementalButtonManager* Buttons() { return LevelEndIncrementalButtonManager::instance.Get(); }

void TriggerAllTagged(engine::World& world, std::string_view tag, const char* name) {
  for (GameObject* g : world.FindGameObjectsWithTag(tag)) Trigger(*g, name);
}
}  // namespace

Handle<LevelEndFightManager> LevelEndFightManager::instance;

void LevelEndFightManager::Describe(engine::TypeBuilder<LevelEndFightManager>& t) {
  t.Field("stackmanList", &LevelEndFightManager::stackmanList);
  t.Field("enemyList", &LevelEndFightManager::enemyList);
  t.Field("isFightFormation", &LevelEndFightManager::isFightFormation);
  t.Field("stackmanTarget", &LevelEndFightManager::stackmanTarget);
  t.Field("enemyTarget", &LevelEndFightManager::enemyTarget);
  t.Field("playerAtk", &LevelEndFightManager::playerAtk);
  t.Field("playerDef", &LevelEndFightManager::playerDef);
  t.Field("enemyAtk", &LevelEndFightManager::enemyAtk);
  t.Field("enemyDef", &LevelEndFightManager::enemyDef);
  t.Field("timerEnemyRemaining", &LevelEndFightManager::timerEnemyRemaining);
  t.Field("timerPlayerRemaining", &LevelEndFightManager::timerPlayerRemaining);
  t.Field("shouldKill", &LevelEndFightManager::shouldKill);
  t.Field("fightEffects", &LevelEndFightManager::fightEffects);
  t.Field("once", &LevelEndFightManager::once);
  t.Field("dollarPrefab", &LevelEndFightManager::dollarPrefab);
  t.Field("default_AI_counts", &LevelEndFightManager::default_AI_counts);
  t.Operation("StartLevelEndFight", &LevelEndFightManager::StartLevelEndFight);
  t.Operation("StartKilling", &LevelEndFightManager::StartKilling);
  t.Operation("KillOneManFromPlayer", &LevelEndFightManager::KillOneManFromPlayer);
  t.Operation("KillOneManFromEnemy", &LevelEndFightManager::KillOneManFromEnemy);
  t.Operation("FinishLevelWait", &LevelEndFightManager::FinishLevelWait);
}

void LevelEndFightManager::Awake() { engine::RegisterInstance(instance, this); }

int32_t LevelEndFightManager::EnemyCountBasis(int32_t level, int32_t stackLevel, const aiRemoteOptions& ai,
                                              const LevelOptions& levels, const std::vector<int32_t>& defaultCounts) {
  // A remote count wins outright and leaves the stack level out: a stored 20 gives 12.
  if (const auto remote = PerLevel(ai.AI_Count, level)) return *remote - kCountOffset;
  // Within the unique levels this is the level's own template, where the recurring index would be negative.
  const std::optional<int32_t> templ = TemplateForLevel(level, levels);
  // For example, template 3 has 15, so stack level 4 gives 15 + 4 - 6 = 13. With no template and
  // stack level 1 the result is -5, which Start raises to its minimum.
  const std::optional<int32_t> count = templ ? PerLevel(defaultCounts, *templ) : std::nullopt;
  // A level without a template, or a template past the table, counts from no basis.
  return count.value_or(0) + stackLevel - kStackLevelOffset;
}

void LevelEndFightManager::Start() {
  const int32_t level = SceneManagement::loadLastIndex();
  const Levels mine = SavedLevels();
  const RemoteManager& remote = Remote();
  default_AI_counts = kDefaultCounts;
  playerAtk = static_cast<float>(mine.attack);
  playerDef = static_cast<float>(mine.defence);
  const auto atk = PerLevel(remote.AI_options.AI_Atk_lvl, level);
  enemyAtk = atk ? static_cast<float>(*atk) : playerAtk;
  const auto def = PerLevel(remote.AI_options.AI_Def_lvl, level);
  // Without a remote entry the enemy defends one level below the player, with 0 replaced by 1: a
  // player at 4 meets 3, a player at 1 meets 1.
  enemyDef = def ? static_cast<float>(*def) : (playerDef - 1.0f == 0.0f ? 1.0f : playerDef - 1.0f);

  int32_t basis = EnemyCountBasis(level, mine.stack, remote.AI_options, remote.levelOptions, default_AI_counts);
  // Small and negative results all become 3, which keeps both counts below positive.
  if (basis <= 2) basis = kMinTrueArea;
  if (LevelEndAISystem* ai = LevelEndAISystem::instance.Get()) {
    ai->howManyAtTrueArea = basis;
    // The column is half as long again as the true area's share, cut toward zero: 3 gives 4 and 13
    // gives 19. From 3 upward this leaves at least one enemy over for the false areas.
    ai->levelEndEnemyCount = static_cast<int32_t>(static_cast<float>(ai->howManyAtTrueArea) * 1.5f);
  }
  shouldKill = false;
  timerEnemyRemaining = EnemyInterval();
  timerPlayerRemaining = PlayerInterval();
  // Without a holder in the scene the level data's own note stays.
  if (const PrefabManager* prefabs = PrefabManager::instance.Get()) dollarPrefab = prefabs->dollarPrefab;
}

void LevelEndFightManager::Enlist(GameObject& fighter, std::vector<Handle<GameObject>>& list) {
  list.push_back(Handle<GameObject>::From(&fighter));
  auto* body = fighter.GetComponent<engine::Rigidbody>();
  // Pull moves fighters by setting a velocity, so a figure without a body has to be given one.
  if (!body) body = fighter.AddComponent<engine::Rigidbody>();
  body->drag = kDrag;
  // Height and rotation are frozen so that the pull and the crowding slide the fighters along
  // without lifting or tipping them. The body must also be non-kinematic for physics to move it.
  body->constraints = engine::RigidbodyConstraints::FreezePositionY | engine::RigidbodyConstraints::FreezeRotation;
  body->isKinematic = false;
  // The fight's own collider; a figure without one gets its first collider back.
  engine::Collider* collider = fighter.GetComponent<engine::CapsuleCollider>();
  if (!collider) collider = fighter.GetComponent<engine::Collider>();
  if (collider) collider->SetEnabled(true);
}

// Enlist appends and the lists are not cleared here, so a second call would enter the standing
// figures twice. LevelEndFightStarter keeps its own start to one call with its fired flag.
void LevelEndFightManager::StartLevelEndFight() {
  if (auto* buttons = Buttons()) buttons->ActiveStats();
  // The chain and the run would set the fighters' positions every frame, over their bodies' pull.
  if (SnakeMovement* snake = SnakeMovement::instance.Get()) snake->SetEnabled(false);
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->mainCharacter.Reset();
  for (GameObject* g : world().FindGameObjectsWithTag("StackMan")) {
    Enlist(*g, stackmanList);
    StartRoutine(SetAnimToAttack(Handle<GameObject>::From(g)));
  }
  for (GameObject* g : world().FindGameObjectsWithTag("LevelEndEnemy")) {
    Enlist(*g, enemyList);
    if (auto* enemy = g->GetComponent<LevelEndEnemyBehaviour>()) enemy->EquipmentActive();
    StartRoutine(SetAnimToAttack(Handle<GameObject>::From(g)));
  }
  isFightFormation = true;
  // The delay gives the two sides time to gather before the first figure is removed.
  Invoke("StartKilling", 2.4f);
  if (engine::Camera* cam = engine::Camera::main())
    if (auto* follow = cam->GetComponentInParent<CameraFollow>(true)) {
      follow->SetEnabled(true);
      // The camera follows this object and not a fighter, since fighters are destroyed during the
      // fight.
      follow->target = Handle<GameObject>::From(&gameObject());
    }
}

engine::Routine LevelEndFightManager::SetAnimToAttack(Handle<GameObject> fighter) {
  // Each fighter waits its own random time, so the attack animations do not run in step. A handle
  // crosses the wait because the figure may be gone by the end of it.
  co_await engine::WaitSeconds(world().random().Range(0.1f, 1.0f));
  if (GameObject* g = fighter.Get()) Trigger(*g, "attack");
}

// Sets each fighter's velocity in proportion to its distance from the target: 2 units away gives a
// speed of 10, 0.1 units gives 0.5, so fighters slow down as they arrive.
void LevelEndFightManager::Pull(const std::vector<Handle<GameObject>>& fighters, std::vector<PulledBody>& bodies,
                                const GameObject& target) {
  const Vec3 to = target.transform().position();
  // bodies is a cache that runs parallel to fighters by index. When the front fighter is removed,
  // the later ones move down a slot, the stored fighter no longer matches, and the body is looked
  // up afresh.
  bodies.resize(fighters.size());
  for (size_t i = 0; i < fighters.size(); ++i) {
    GameObject* g = fighters[i].Get();
    // An entry whose figure is gone is skipped but keeps its index, so the slots after it still
    // match.
    if (!g) continue;
    PulledBody& slot = bodies[i];
    engine::Rigidbody* body = slot.fighter == fighters[i] ? slot.body.Get() : nullptr;
    // As GetComponent would answer: a body on its way out no longer counts.
    if (!body || body->isDestroying()) {
      body = g->GetComponent<engine::Rigidbody>();
      slot = {fighters[i], Handle<engine::Rigidbody>::From(body)};
    }
    if (body) body->SetVelocity((to - g->transform().position()) * kPull);
  }
}

void LevelEndFightManager::FixedUpdate() {
  if (!isFightFormation) return;
  GameObject* enemyGoal = enemyTarget.Get();
  GameObject* playerGoal = stackmanTarget.Get();
  // Each side needs only its own goal to be pulled; moving the goals needs both.
  if (enemyGoal) Pull(enemyList, enemyBodies_, *enemyGoal);
  if (playerGoal) Pull(stackmanList, stackmanBodies_, *playerGoal);
  if (enemyGoal && playerGoal && enemyGoal->transform().position().z > playerGoal->transform().position().z) {
    playerGoal->transform().Translate(Vec3(0.0f, 0.0f, -kTargetStep));
    enemyGoal->transform().Translate(Vec3(0.0f, 0.0f, kTargetStep));
  }
}

void LevelEndFightManager::StartKilling() {
  // Set before the effect is looked up, so a missing effect does not hold up the fight.
  shouldKill = true;
  if (fightEffects.empty()) return;
  GameObject* prototype = engine::Resources::Of(world()).Load(fightEffects.path);
  if (!prototype) return;
  const Vec3 at = transform().position();
  for (const float dx : {-0.2f, 0.2f})
    world().Instantiate(*prototype, at + Vec3(dx, 0.0f, 0.0f), transform().rotation());
}

void LevelEndFightManager::Update() {
  if (!shouldKill) return;
  const float dt = world().time().deltaTime;
  // The removal comes on the frame after the timer has reached 0 or less. With an interval of 0.05
  // and frames of 0.02 it goes 0.03, 0.01, -0.01, and the fourth frame removes a figure. The timer
  // then restarts from the full interval and the overshoot is dropped.
  if (timerPlayerRemaining > 0.0f) {
    timerPlayerRemaining -= dt;
  } else {
    timerPlayerRemaining = PlayerInterval();
    KillOneManFromPlayer();
  }
  // The player's turn may just have ended the fight, so the flag is tested again. Because the
  // player goes first, two empty lists in one frame count as a loss.
  if (!shouldKill) return;
  if (timerEnemyRemaining > 0.0f) {
    timerEnemyRemaining -= dt;
  } else {
    timerEnemyRemaining = EnemyInterval();
    KillOneManFromEnemy();
  }
}

void LevelEndFightManager::KillOneManFromPlayer() {
  // This is also a reflected operation that can be called by name, so it tests the flag itself and
  // does not rely on Update.
  if (!shouldKill) return;
  // Emptiness is tested before a removal, so the fight ends one turn after the last figure falls:
  // three figures take three turns and the fourth decides.
  if (stackmanList.empty()) {
    shouldKill = false;
    if (auto* buttons = Buttons()) {
      buttons->ActiveButtons();
      // Follows ActiveButtons so that these two button states are the ones that remain.
      if (GameObject* next = buttons->MyNextButton.Get()) next->SetActive(false);
      // Without the next button the screen would offer no way on: the try-again button takes its place.
      if (GameObject* retry = buttons->TryAgainButton.Get()) retry->SetActive(true);
    }
    TriggerAllTagged(world(), "LevelEndEnemy", "victory");
    return;
  }
  // The handle is copied because erasing the front entry would invalidate a reference to it. An
  // entry whose figure is already gone is still removed and uses up this turn.
  const Handle<GameObject> first = stackmanList.front();
  stackmanList.erase(stackmanList.begin());
  if (GameObject* g = first.Get()) {
    if (auto* pb = g->GetComponent<PlacementBehaviour>()) pb->BloodSplash();
    engine::Haptics::Play(engine::HapticType::MediumImpact);
    PlaySound(sounds::kFightClash);
    world().Destroy(g);
  }
}

void LevelEndFightManager::KillOneManFromEnemy() {
  if (!shouldKill) return;
  if (enemyList.empty()) {
    shouldKill = false;
    // once keeps the reward to a single payment even if StartKilling sets shouldKill again after
    // the win.
    if (!once) {
      once = true;
      engine::Log("PARA VERILDIIIIIIIIIIIIIIIIIII");
      Invoke("FinishLevelWait", 1.8f);
      StartRoutine(MoneyVisualEffect());
    }
    TriggerAllTagged(world(), "StackMan", "victory");
    return;
  }
  const Handle<GameObject> first = enemyList.front();
  enemyList.erase(enemyList.begin());
  if (GameObject* g = first.Get()) {
    engine::Haptics::Play(engine::HapticType::MediumImpact);
    PlaySound(sounds::kFightClash);
    world().Destroy(g);
  }
}

engine::Routine LevelEndFightManager::MoneyVisualEffect() {
  // The routine can outlast its manager, so the loop asks this handle after each wait, before it
  // touches stackmanList.
  const auto self = Handle<LevelEndFightManager>::From(this);
  co_await engine::WaitSeconds(1.0f);
  for (size_t i = 0; self && i < stackmanList.size(); ++i) {
    engine::Haptics::Play(engine::HapticType::MediumImpact);
    // The argument climbs to 1 at the last survivor: with four of them it is 0.25, 0.5, 0.75 and
    // 1. Sound and haptics play even when the figure or the prefab is missing.
    PlayCoinSound(static_cast<float>(i + 1) / static_cast<float>(stackmanList.size()));
    GameObject* survivor = stackmanList[i].Get();
    GameObject* prototype = dollarPrefab.empty() ? nullptr : engine::Resources::Of(world()).Load(dollarPrefab.path);
    if (survivor && prototype)
      world().Instantiate(*prototype, survivor->transform().position() + Vec3(0.0f, 1.0f, 0.0f),
                          engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
    // The coins start 1 second after the win and come 0.1 seconds apart, while FinishLevelWait
    // runs at 1.8 seconds, so with more than about eight survivors they are still appearing when
    // the pay is given.
    co_await engine::WaitSeconds(0.1f);
  }
}

void LevelEndFightManager::FinishLevelWait() {
  if (auto* buttons = Buttons()) {
    buttons->ActiveButtons();
    buttons->DeActiveStats();
  }
  if (CameraFollow* cam = CameraFollow::instance.Get()) {
    cam->smoothSpeed = 0.015f;
    cam->offset.y = 1.59f;
  }
  // Each entry left in the list pays the earnings level on top of the fixed bonus: 7 survivors at
  // level 3 give 7 x 3 + 50 = 71.
  const int32_t pay = static_cast<int32_t>(stackmanList.size()) * SavedLevels().earning + kWinBonus;
  if (DiamondCollect* money = DiamondCollect::instance.Get()) money->LevelEndDiamond(pay);
}

void LevelEndFightStarter::Describe(engine::TypeBuilder<LevelEndFightStarter>& t) {
  t.Field("fightManager", &LevelEndFightStarter::fightManager);
  t.Field("delay", &LevelEndFightStarter::delay);
  t.Operation("StartFight", &LevelEndFightStarter::StartFight);
}

void LevelEndFightStarter::OnEnable() {
  // Enabling the object is the start signal; once the fight has been started, enabling it again
  // schedules nothing.
  if (!fired) Invoke("StartFight", delay);
}

void LevelEndFightStarter::StartFight() {
  if (fired) return;
  // The linked manager comes first, then the registered instance. With neither, fired stays false,
  // so a later enabling can try again.
  LevelEndFightManager* fight = fightManager.Get();
  if (!fight) fight = LevelEndFightManager::instance.Get();
  if (!fight) return;
  fired = true;
  fight->StartLevelEndFight();
}

}  // namespace game
