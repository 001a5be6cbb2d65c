/*
 * Turns the end block the tower reached into a score, a saved best and a payment.
 * LevelEndCamTarget stores the endBlock it touches in curLevelBlock, and CheckNewHighscore reads
 * that block's myPoint to set currentEarnedMoney and, if beaten, the best. The two Give methods
 * pass the money on to DiamondCollect, so CheckNewHighscore has to run before them for the amount
 * to be current. LevelEndFinishLine stands apart from this and hands the finish to the
 * PlacementBehaviour that reaches it.
 */
#include "game/levelend/level_end_controller.h"
#include "game/core/sound.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/economy/lucky_wheel.h"
#include "game/levelend/diamond_collect.h"
#include "game/runner/placement_behaviour.h"

namespace game {

engine::Handle<LevelEndController> LevelEndController::instance;

namespace {
constexpr const char* kHighscoreKey = "highscore";
}

void EndBlockBehaviour::Describe(engine::TypeBuilder<EndBlockBehaviour>& t) {
  t.Field("myPoint", &EndBlockBehaviour::myPoint);
  t.Field("mat1", &EndBlockBehaviour::mat1);
  t.Field("mat2", &EndBlockBehaviour::mat2);
  t.Field("mat3", &EndBlockBehaviour::mat3);
  t.Field("XText", &EndBlockBehaviour::XText);
  t.Operation("NormalBlock", &EndBlockBehaviour::NormalBlock);
  t.Operation("ChangeHighScore", &EndBlockBehaviour::ChangeHighScore);
}

void EndBlockBehaviour::Awake() {
  // A first child replaces the label that level data may have set in XText; this has to happen
  // before NormalBlock writes the text.
  if (engine::Transform* child = transform().GetChild(0))
    XText = engine::Handle<engine::TextMesh>::From(child->gameObject().GetComponent<engine::TextMesh>());
  NormalBlock();
}

void EndBlockBehaviour::Look(const engine::Asset<engine::Material>& mat) {
  // The block's look is its Body child, sized to the block spacing so neighbours do not overlap.
  engine::MeshRenderer* r = GetComponent<engine::MeshRenderer>();
  // The block's own renderer is preferred, and Body is looked up only when there is none.
  if (!r)
    if (engine::Transform* body = transform().Find("Body")) r = body->gameObject().GetComponent<engine::MeshRenderer>();
  if (r)
    if (auto m = mat.get()) r->SetSharedMaterial(m);
}

void EndBlockBehaviour::NormalBlock() {
  if (engine::TextMesh* text = XText.Get()) {
    text->text = std::to_string(myPoint) + "X";
    text->alignment = engine::TextAlignment::Right;
  }
  // The test against 0 also holds for negative odd numbers, whose remainder is -1. A 7X block gets
  // mat2, a 12X block mat1.
  Look(myPoint % 2 != 0 ? mat2 : mat1);
}

void EndBlockBehaviour::ChangeHighScore() {
  if (engine::TextMesh* text = XText.Get()) {
    // The label was sized for "12X"; the longer one is shrunk so it stays on its block.
    if (text->text != ". HIGHSCORE .") text->fontSize *= 0.3f;
    // The size test above looks for this very text, so a second call in a row does not shrink the
    // label again, to 0.09 of its size.
    text->text = ". HIGHSCORE .";
    text->alignment = engine::TextAlignment::Center;
    // Centred text is centred on the block, not on the corner the multiplier is aligned to.
    engine::Vec3 at = text->transform().localPosition();
    at.x = 0.0f;
    text->transform().SetLocalPosition(at);
  }
  Look(mat3);
}

void EndBlockBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("StackMan")) return;
  // The block's collider is switched off and the figure's is left on, so the same figure can still
  // touch the blocks further on.
  if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
}

void LevelEndController::Describe(engine::TypeBuilder<LevelEndController>& t) {
  t.Field("curLevelBlock", &LevelEndController::curLevelBlock);
  t.Field("levelBlocks", &LevelEndController::levelBlocks);
  t.Field("highscore", &LevelEndController::highscore);
  t.Field("currentEarnedMoney", &LevelEndController::currentEarnedMoney);
  t.Field("newHighscore", &LevelEndController::newHighscore);
  t.Operation("CheckNewHighscore", &LevelEndController::CheckNewHighscore);
  t.Operation("GiveNormalMoney", &LevelEndController::GiveNormalMoney);
  t.Operation("GiveLuckyWheelMoney", &LevelEndController::GiveLuckyWheelMoney);
}

void LevelEndController::Awake() { engine::RegisterInstance(instance, this); }

void LevelEndController::Start() {
  highscore = engine::PlayerPrefs::GetInt(kHighscoreKey, 0);
  // 0 stands for no saved best, so nothing is marked. The marking below has to follow the blocks'
  // Awake, where NormalBlock would overwrite it.
  if (highscore <= 0) return;
  for (const auto& h : levelBlocks)
    if (EndBlockBehaviour* b = h.Get(); b && b->myPoint == highscore) b->ChangeHighScore();
}

int32_t LevelEndController::EarnedMoney(int32_t multiplier, int32_t earningLevel, int32_t level) {
  // In 64 bits, so a large multiplier or earnings level saturates instead of overflowing.
  int64_t e = static_cast<int64_t>(multiplier) * static_cast<int64_t>(earningLevel);
  // Halving comes before the clamp, so only a result that is still too large saturates: 2,000,000
  // x 2,000 is 4,000,000,000, which level 8 halves to 2,000,000,000 and pays in full, while level
  // 7 pays the int32 maximum. A small odd product loses its half: 7 x 1 pays 3.
  if (level >= 8) e /= 2;
  e = std::clamp<int64_t>(e, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(e);
}

void LevelEndController::CheckNewHighscore() {
  highscoreChecked_ = true;
  // No block reached counts as the 0X block: nothing earned, the failure buzz.
  engine::GameObject* block = curLevelBlock.Get();
  const EndBlockBehaviour* reached = block ? block->GetComponent<EndBlockBehaviour>() : nullptr;
  newHighscore = reached ? reached->myPoint : 0;
  const SaveManager* save = SaveManager::instance.Get();
  // The pay is set whether or not the best is beaten, and the earnings level counts as 1 without a
  // save manager.
  currentEarnedMoney = EarnedMoney(newHighscore, save ? save->earningLevel : 1, SceneManagement::loadLastIndex());
  // A tie is no new best: with 12 saved, reaching 12X changes no block and gives no feedback, and
  // neither does a lower block above 0.
  if (newHighscore > 0 && highscore < newHighscore) {
    engine::Haptics::Play(engine::HapticType::Success);
    PlaySound(sounds::kBlockHighscore);
    for (const auto& h : levelBlocks)
      if (EndBlockBehaviour* b = h.Get(); b && b->myPoint == newHighscore) b->ChangeHighScore();
    // Resetting the other blocks takes the mark off the previous best.
    for (const auto& h : levelBlocks)
      if (EndBlockBehaviour* b = h.Get(); b && b->myPoint != newHighscore) b->NormalBlock();
    // Only the preference takes the new best; the highscore field keeps the value read in Start.
    engine::PlayerPrefs::SetInt(kHighscoreKey, newHighscore);
  } else if (newHighscore == 0) {
    engine::Haptics::Play(engine::HapticType::Failure);
  }
}

void LevelEndController::GiveNormalMoney() {
  DiamondCollect* dc = DiamondCollect::instance.Get();
  if (!dc) return;
  if (engine::GameObject* block = curLevelBlock.Get())
    if (auto* b = block->GetComponent<EndBlockBehaviour>()) dc->SetReachedMultiplier(b->myPoint);
  // Level 1 pays a flat 50 in place of the computed money, so even a run that reached no block
  // earns something.
  dc->LevelEndDiamond(SceneManagement::loadLastIndex() == 1 ? 50 : currentEarnedMoney);
}

void LevelEndController::GiveLuckyWheelMoney() {
  // The bar's amount replaces the earnings; without a bar the amount from CheckNewHighscore is
  // paid.
  if (const LuckyWheelManager* bar = LuckyWheelManager::instance.Get()) currentEarnedMoney = bar->multipliedMoney;
  if (DiamondCollect* dc = DiamondCollect::instance.Get()) dc->LevelEndDiamond(currentEarnedMoney);
}

void LevelEndCamTarget::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("endBlock")) return;
  engine::Log("Dummy collided :" + other.gameObject().name());
  if (LevelEndController* c = LevelEndController::instance.Get())
    c->curLevelBlock = engine::Handle<engine::GameObject>::From(&other.gameObject());
}

void EndTextBehaviour::Start() { transform().SetParent(nullptr, true); }

void LevelEndFinishLine::Describe(engine::TypeBuilder<LevelEndFinishLine>& t) {
  t.Field("fired", &LevelEndFinishLine::fired);
}

void LevelEndFinishLine::OnTriggerEnter(engine::Collider& other) {
  if (fired || !other.CompareTag("StackMan")) return;
  // The line is used up only by a figure that has a PlacementBehaviour; a StackMan without one
  // leaves it ready for the next.
  if (auto* pb = other.GetComponent<PlacementBehaviour>()) {
    // Set before the call, so a contact that arrives while the finish is starting is ignored.
    fired = true;
    pb->TriggerTheFinish();
  }
}

}  // namespace game
