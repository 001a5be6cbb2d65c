/*
 * Records which multiplier blocks the figures land on and labels the blocks, marking the one that
 * equals the saved best. A block's trigger appends its MyX to the manager's xList, from which
 * HighestX takes the maximum. The manager reads the saved best in Awake and the blocks compare
 * themselves with it in Start, so it has to be loaded before they set their labels.
 * UpdateHighScoreText reads the preference again and repaints the labels.
 */
#include "game/levelend/level_end_blocks.h"

#include <algorithm>
#include <string>

#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace game {

engine::Handle<LevelEndBlockManager> LevelEndBlockManager::instance;

namespace {
constexpr engine::Color kHighScoreYellow{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f};

void ShowHighScore(engine::TextMesh& label) {
  label.text = "HIGHSCORE";
  label.autoSize = true;
  label.alignment = engine::TextAlignment::Center;
  label.color = kHighScoreYellow;
}

std::string MultiplierLabel(int32_t x) { return std::to_string(x) + "X"; }
}  // namespace

void LevelEndBlockManager::Describe(engine::TypeBuilder<LevelEndBlockManager>& t) {
  t.Field("splashSprite", &LevelEndBlockManager::splashSprite);
  t.Field("xList", &LevelEndBlockManager::xList);
  t.Field("endTarget", &LevelEndBlockManager::endTarget);
  t.Field("blockHighScore", &LevelEndBlockManager::blockHighScore);
  t.Field("currentScore", &LevelEndBlockManager::currentScore);
  t.Operation("UpdateHighScoreText", &LevelEndBlockManager::UpdateHighScoreText);
}

void LevelEndBlockManager::Awake() {
  engine::RegisterInstance(instance, this);
  blockHighScore = engine::PlayerPrefs::GetInt(kBlockHighScoreKey, 0);
}

// xList is a reflected field, so it can arrive filled from level data; clearing it keeps such
// entries out of HighestX.
void LevelEndBlockManager::Start() { xList.clear(); }

int32_t LevelEndBlockManager::HighestX() const {
  return xList.empty() ? 0 : *std::max_element(xList.begin(), xList.end());
}

void LevelEndBlockManager::UpdateHighScoreText() {
  blockHighScore = engine::PlayerPrefs::GetInt(kBlockHighScoreKey, 0);
  // The search starts at the parent so that blocks standing beside the manager are found too,
  // inactive ones included.
  engine::Transform* parent = transform().parent();
  engine::GameObject& root = parent ? parent->gameObject() : gameObject();
  for (LevelEndBlockBehaviour* block : root.GetComponentsInChildren<LevelEndBlockBehaviour>(true)) {
    auto* label = block->GetComponentInChildren<engine::TextMesh>(true);
    if (!label) continue;
    if (block->MyX == blockHighScore) {
      ShowHighScore(*label);
    } else {
      // Undoes what ShowHighScore set, so a block that held an earlier best returns to plain white
      // text.
      label->text = MultiplierLabel(block->MyX);
      label->autoSize = false;
      label->alignment = engine::TextAlignment::Right;
      label->color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    }
  }
}

void LevelEndBlockBehaviour::Describe(engine::TypeBuilder<LevelEndBlockBehaviour>& t) {
  t.Field("MyX", &LevelEndBlockBehaviour::MyX);
  t.Field("myText", &LevelEndBlockBehaviour::myText);
}

void LevelEndBlockBehaviour::Start() {
  myText = engine::Handle<engine::TextMesh>::From(GetComponentInChildren<engine::TextMesh>(true));
  engine::TextMesh* label = myText.Get();
  if (!label) return;
  const LevelEndBlockManager* bm = LevelEndBlockManager::instance.Get();
  // A best of 0 means nothing is saved, so it marks no block here.
  if (bm && bm->blockHighScore > 0 && MyX == bm->blockHighScore) ShowHighScore(*label);
  else label->text = MultiplierLabel(MyX);
}

void LevelEndBlockBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("StackMan")) return;
  // The figure's collider goes off at its first block so that it does not go on to trigger others,
  // even when no manager is there to record the landing.
  other.SetEnabled(false);
  LevelEndBlockManager* bm = LevelEndBlockManager::instance.Get();
  if (!bm) return;
  bm->xList.push_back(MyX);
  if (bm->splashSprite.empty()) return;
  engine::GameObject* prototype = engine::Resources::Of(world()).Load(bm->splashSprite.path);
  if (!prototype) return;
  const engine::Vec3 f = other.transform().position();
  // The mark takes x and z from the figure but its height from the block, so it lies level however
  // high the figure was at contact.
  const engine::Vec3 at{f.x, transform().position().y + 0.55f, f.z};
  engine::GameObject* splash =
      world().Instantiate(*prototype, at, engine::EulerDeg(engine::Vec3(90.0f, 0.0f, 0.0f)));
  auto* sprite = splash->GetComponentInChildren<engine::SpriteRenderer>(true);
  if (!sprite) return;
  // Without a mesh or a material the splash keeps the colour of its prefab.
  if (auto* mesh = other.gameObject().GetComponentInChildren<engine::SkinnedMeshRenderer>(true))
    if (engine::MaterialPtr m = mesh->sharedMaterial()) sprite->color = m->color();
  sprite->sortingOrder = -1;
}

}  // namespace game
