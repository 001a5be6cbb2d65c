/*
 * Runs the upgrade buttons paid for with rewarded videos, and the groups that show or hide them. A
 * press asks for a video; once it has been watched, the button raises its own field in the
 * SaveManager record, saves, reports the claim and redraws its texts. Buttons hold no level of
 * their own: level and price are worked out from the record each time they are needed, so the
 * record has to exist before a button can change or show anything. The level-end group switches
 * its buttons, stats, next button and lucky wheel, and redraws its buttons after an attack or
 * defence claim.
 */
#include "game/economy/incremental.h"

#include "engine/haptics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/runner/stacking_manager.h"
#include "services/orvex.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using ButtonType = IncrementalButtonBehaviour::ButtonType;

// Both handles are filled by Awake of the matching manager. A scene may lack either one, so test
// Get() before use.
engine::Handle<IncrementalManager> IncrementalManager::instance;
engine::Handle<LevelEndIncrementalButtonManager> LevelEndIncrementalButtonManager::instance;

namespace {

// One claim of the stack button adds one to StackLevel and this many figures to the running stack.
constexpr int32_t kFiguresPerStackLevel = 5;

// The progress field a button type raises.
int32_t* LevelField(SaveManager& save, ButtonType type) {
  // The result points into the save record itself, so the same lookup serves reading a level and
  // raising it.
  switch (type) {
    case ButtonType::EarningLevelButton: return &save.earningLevel;
    case ButtonType::StackCountButton: return &save.StackLevel;
    case ButtonType::AttackLevelButton: return &save.attackLevel;
    case ButtonType::DefenceLevelButton: return &save.defenceLevel;
  }
  // A value outside the four types, which scene data could hold, ends here. Callers must test for
  // null before they dereference.
  return nullptr;
}

// Kept parallel to LevelField: a new button type needs a case in both. A type without a field
// stops the claim before its event name is asked for, so the empty name is only a fallback.
const char* ClaimEvent(ButtonType type) {
  switch (type) {
    case ButtonType::EarningLevelButton: return "earning_incremental_claimed";
    case ButtonType::StackCountButton: return "stack_incremental_claimed";
    case ButtonType::AttackLevelButton: return "attack_incremental_claimed";
    case ButtonType::DefenceLevelButton: return "defence_incremental_claimed";
  }
  return "";
}

// Button texts are screen texts; a 3D button may carry a text mesh instead.
void SetChildText(engine::Transform& parent, size_t index, const std::string& value) {
  // Children are found by position, so reordering them under the button in the scene would swap
  // its texts. A missing child is skipped.
  engine::Transform* child = parent.GetChild(index);
  if (!child) return;
  if (auto* text = child->gameObject().GetComponent<engine::Text>()) text->text = value;
  else if (auto* mesh = child->gameObject().GetComponent<engine::TextMesh>()) mesh->text = value;
}

// Handles whose object is gone are passed over, so a partly destroyed list can still be switched.
void SetAllActive(const std::vector<Handle<GameObject>>& objects, bool on) {
  for (const auto& h : objects)
    if (GameObject* g = h.Get()) g->SetActive(on);
}

}  // namespace

std::string LevelLabel(int32_t level) { return "Lv." + std::to_string(level); }

void IncrementalButtonBehaviour::Describe(engine::TypeBuilder<IncrementalButtonBehaviour>& t) {
  t.Field("btnType", &IncrementalButtonBehaviour::btnType);
  t.Field("defaultScale", &IncrementalButtonBehaviour::defaultScale);
  t.Field("priceMultiplier", &IncrementalButtonBehaviour::priceMultiplier);
  t.Field("shouldWatchAds", &IncrementalButtonBehaviour::shouldWatchAds);
  t.Field("AdsIcon", &IncrementalButtonBehaviour::AdsIcon);
  t.Operation("IncrementalButtonRequestRewarded", &IncrementalButtonBehaviour::IncrementalButtonRequestRewarded);
  t.Operation("IncrementalButtonRewardedWatched", &IncrementalButtonBehaviour::IncrementalButtonRewardedWatched);
  t.Operation("DoScale", &IncrementalButtonBehaviour::DoScale);
  t.Operation("ResetText", &IncrementalButtonBehaviour::ResetText);
  t.Operation("IncreaseLevel", &IncrementalButtonBehaviour::IncreaseLevel);
  t.Operation("SetOnlyRewardedVideo", &IncrementalButtonBehaviour::SetOnlyRewardedVideo);
}

// The resting scale is taken once, before any bounce, so that DoScale has a fixed size to return
// to.
void IncrementalButtonBehaviour::Awake() { defaultScale = transform().localScale(); }

void IncrementalButtonBehaviour::IncrementalButtonRequestRewarded() {
  // The video can outlast the button, for example when the scene changes. The callback therefore
  // carries a handle and does nothing if the button is gone by then.
  const auto self = Handle<IncrementalButtonBehaviour>::From(this);
  RequestRewarded(*this, [self] {
    if (IncrementalButtonBehaviour* b = self.Get()) b->IncrementalButtonRewardedWatched();
  });
}

// Each call grants one level, with no guard against a repeat, so it must run once per watched
// video. Nothing is granted when the save record or the level field is missing.
void IncrementalButtonBehaviour::IncrementalButtonRewardedWatched() {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  int32_t* level = LevelField(*save, btnType);
  if (!level) return;
  *level += 1;
  // Saved right after the raise, so the level is handed to the save before stacks, events and
  // texts are dealt with.
  save->SaveManagerSave();
  // The new stack level also takes effect at once: going from level 2 to 3 creates 5 more figures
  // now. Without a StackingManager only the saved level changes.
  if (btnType == ButtonType::StackCountButton)
    if (StackingManager* sm = StackingManager::instance.Get()) sm->CreateStacks(kFiguresPerStackLevel);
  services::Orvex::Event(ClaimEvent(btnType), SceneManagement::loadLastIndex());
  // Attack and defence claims redraw the whole level-end group, while the other two types redraw
  // only the pressed button.
  if (btnType == ButtonType::AttackLevelButton || btnType == ButtonType::DefenceLevelButton)
    if (auto* group = LevelEndIncrementalButtonManager::instance.Get()) group->CheckButtonStatus();
  ResetText();
}

void IncrementalButtonBehaviour::DoScale() {
  engine::Haptics::Play(engine::HapticType::MediumImpact);
  const auto self = Handle<IncrementalButtonBehaviour>::From(this);
  // Grows by 0.1 on each axis and returns, 0.1 seconds each way: a scale of 1.0 goes to 1.1 and
  // back. Both ends come from defaultScale, not from the current scale, so quick repeated presses
  // cannot make the button creep larger.
  engine::DoScale(transform(), defaultScale + engine::Vec3(0.1f), 0.1f).OnComplete([self] {
    if (IncrementalButtonBehaviour* b = self.Get()) engine::DoScale(b->transform(), b->defaultScale, 0.1f);
  });
}

int32_t IncrementalButtonBehaviour::CurrentLevel() const {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return 0;
  const int32_t* level = LevelField(*save, btnType);
  return level ? *level : 0;
}

// Level 3 at a multiplier of 50 gives 150, and level 0 gives a price of 0. Both factors are
// widened before multiplying: level 50,000,000 at 50 is 2,500,000,000, which no longer fits 32
// bits.
int64_t IncrementalButtonBehaviour::Price() const {
  return static_cast<int64_t>(CurrentLevel()) * static_cast<int64_t>(priceMultiplier);
}

void IncrementalButtonBehaviour::ResetText() {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  const int64_t price = Price();
  // A price the player cannot pay keeps whatever the button showed before.
  if (save->money < price) return;
  // Reached only when the money covers the price. With 150 in hand, level 3 at 50 shows "150$" and
  // "Lv.3"; with 149 both texts stay as they were. Child 0 is the price and child 1 the level.
  SetChildText(transform(), 0, std::to_string(price) + "$");
  SetChildText(transform(), 1, LevelLabel(CurrentLevel()));
  // Hidden together with the new price; this method never turns the icon back on.
  if (GameObject* icon = AdsIcon.Get()) icon->SetActive(false);
}

void IncrementalManager::Describe(engine::TypeBuilder<IncrementalManager>& t) {
  t.Field("Buttons", &IncrementalManager::Buttons);
}

void IncrementalManager::Awake() { engine::RegisterInstance(instance, this); }

void IncrementalManager::Start() {
  // No upgrade is offered before the first level has been played.
  if (SceneManagement::loadLastIndex() == 1) gameObject().SetActive(false);
}

void LevelEndIncrementalButtonManager::Describe(engine::TypeBuilder<LevelEndIncrementalButtonManager>& t) {
  t.Field("Buttons", &LevelEndIncrementalButtonManager::Buttons);
  t.Field("Stats", &LevelEndIncrementalButtonManager::Stats);
  t.Field("MyNextButton", &LevelEndIncrementalButtonManager::MyNextButton);
  t.Field("TryAgainButton", &LevelEndIncrementalButtonManager::TryAgainButton);
  t.Field("LuckyWheel", &LevelEndIncrementalButtonManager::LuckyWheel);
  t.Operation("ActiveButtons", &LevelEndIncrementalButtonManager::ActiveButtons);
  t.Operation("DeActiveButton", &LevelEndIncrementalButtonManager::DeActiveButton);
  t.Operation("ActiveStats", &LevelEndIncrementalButtonManager::ActiveStats);
  t.Operation("DeActiveStats", &LevelEndIncrementalButtonManager::DeActiveStats);
  t.Operation("CheckButtonStatus", &LevelEndIncrementalButtonManager::CheckButtonStatus);
  t.Operation("ShowLuckyWheel", &LevelEndIncrementalButtonManager::ShowLuckyWheel);
}

void LevelEndIncrementalButtonManager::Awake() { engine::RegisterInstance(instance, this); }

// Switches the button objects only. The next button is left to the callers, which treat it
// differently.
void LevelEndIncrementalButtonManager::SetButtonsActive(bool on) {
  for (const auto& b : Buttons)
    if (IncrementalButtonBehaviour* button = b.Get()) button->gameObject().SetActive(on);
}

void LevelEndIncrementalButtonManager::ActiveButtons() {
  SetButtonsActive(true);
  if (GameObject* next = MyNextButton.Get()) next->SetActive(true);
}

// The next button stays as it is, so ShowLuckyWheel has to hide it separately.
void LevelEndIncrementalButtonManager::DeActiveButton() { SetButtonsActive(false); }

void LevelEndIncrementalButtonManager::ActiveStats() { SetAllActive(Stats, true); }

void LevelEndIncrementalButtonManager::DeActiveStats() { SetAllActive(Stats, false); }

// Each button checks its own price against the money, so after one call some may change while
// others keep their old texts.
void LevelEndIncrementalButtonManager::CheckButtonStatus() {
  for (const auto& b : Buttons)
    if (IncrementalButtonBehaviour* button = b.Get()) button->ResetText();
}

// Swaps the upgrade screen for the wheel. The next button goes too, so the player cannot leave
// past the offer with it.
void LevelEndIncrementalButtonManager::ShowLuckyWheel() {
  if (GameObject* next = MyNextButton.Get()) next->SetActive(false);
  if (GameObject* wheel = LuckyWheel.Get()) wheel->SetActive(true);
  DeActiveButton();
}

}  // namespace game
