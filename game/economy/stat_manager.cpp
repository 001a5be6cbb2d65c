/*
 * Writes levels and fighter counts into the panel's texts by two paths. Levels change rarely, so
 * ResetText writes them once, 0.2 seconds after Start, or when data calls the operation. Counts
 * are rewritten in every Update from the fight manager's two lists. A text that is not bound is
 * skipped.
 */
#include "game/economy/stat_manager.h"

#include <charconv>

#include "engine/ui.h"
#include "game/core/save_manager.h"
#include "game/levelend/level_end_fight.h"

namespace game {

namespace {
void Show(const engine::Handle<engine::Text>& text, std::string value) {
  if (engine::Text* t = text.Get()) t->text = std::move(value);
}
}  // namespace

engine::Handle<StatManager> StatManager::instance;

void StatManager::Describe(engine::TypeBuilder<StatManager>& t) {
  t.Field("MyAttackLevelText", &StatManager::MyAttackLevelText);
  t.Field("MyDefenceLevelText", &StatManager::MyDefenceLevelText);
  t.Field("MyStackManCountText", &StatManager::MyStackManCountText);
  t.Field("EnemyAttackLevelText", &StatManager::EnemyAttackLevelText);
  t.Field("EnemyDefenceLevelText", &StatManager::EnemyDefenceLevelText);
  t.Field("EnemyStackManCountText", &StatManager::EnemyStackManCountText);
  t.Operation("ResetText", &StatManager::ResetText);
}

void StatManager::Awake() { engine::RegisterInstance(instance, this); }

// Invoke finds the method by its name, so this string must match the operation registered in
// Describe.
void StatManager::Start() { Invoke("ResetText", 0.2f); }

std::string StatManager::LevelText(float level) {
  char buf[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same float. It
  // writes no terminating zero, so the string is built up to end; on an error it is just "Lv.".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, level);
  return "Lv." + std::string(buf, ec == std::errc() ? end : buf);
}

void StatManager::ResetText() {
  const SaveManager* save = SaveManager::instance.Get();
  // Without a save manager the player's levels read Lv.1.
  Show(MyAttackLevelText, "Lv." + std::to_string(save ? save->attackLevel : 1));
  Show(MyDefenceLevelText, "Lv." + std::to_string(save ? save->defenceLevel : 1));
  if (const LevelEndFightManager* fight = LevelEndFightManager::instance.Get()) {
    Show(EnemyAttackLevelText, LevelText(fight->enemyAtk));
    Show(EnemyDefenceLevelText, LevelText(fight->enemyDef));
  }
}

void StatManager::Update() {
  const LevelEndFightManager* fight = LevelEndFightManager::instance.Get();
  // Without a fight the count texts keep what they last showed.
  if (!fight) return;
  Show(MyStackManCountText, std::to_string(fight->stackmanList.size()));
  Show(EnemyStackManCountText, std::to_string(fight->enemyList.size()));
}

}  // namespace game
