/*
 * Shows short-lived feedback texts and hints by starting tweens that clean up after themselves.
 * The amount text is a single object that is reused and hidden after its fade, while PlusAnim
 * makes a fresh copy per call and destroys it. The saved look of the amount text is the shared
 * state that lets one call interrupt another.
 */
#include "game/track/remind_manager.h"

#include <string>

#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/scene_management.h"

namespace game {

engine::Handle<RemindManager> RemindManager::instance;

void RemindManager::Describe(engine::TypeBuilder<RemindManager>& t) {
  t.Field("addedAmountText", &RemindManager::addedAmountText);
  t.Field("comboText", &RemindManager::comboText);
  t.Field("updatedText", &RemindManager::updatedText);
  t.Field("TutorialHand", &RemindManager::TutorialHand);
  t.Field("once", &RemindManager::once);
  t.Operation("DoAction", &RemindManager::DoAction);
  t.Operation("PositiveAction", &RemindManager::PositiveAction);
  t.Operation("NegativeAction", &RemindManager::NegativeAction);
  t.Operation("PlusAnim", &RemindManager::PlusAnim);
  t.Operation("ShowTutorialHand", &RemindManager::ShowTutorialHand);
  t.Operation("LevelEndAction", &RemindManager::LevelEndAction);
}

void RemindManager::Awake() { engine::RegisterInstance(instance, this); }

namespace {
constexpr float kAmountPop = 0.15f;   // grows in
constexpr float kAmountHold = 1.0f;   // then stays readable
constexpr float kAmountFade = 0.5f;   // then fades, so it does not sit over what follows
}  // namespace

// The sign is written separately, so amount should not be negative: '+' with 3 gives +3, but '-'
// with -3 would give --3.
void RemindManager::ShowAmount(char sign, int32_t amount) {
  engine::TextMesh* text = addedAmountText.Get();
  if (!text) return;
  engine::Transform& t = text->transform();
  // Saved on the first call only, because later calls may find the text half faded or still
  // growing. An alpha of 0 is stored as 1, or the text would stay invisible.
  if (!amountLook_) amountLook_ = AmountLook{t.localScale(), text->color.a > 0.0f ? text->color.a : 1.0f};
  // A gate right after another restarts the pop and the fade from the full look.
  engine::Tweens().KillTweensOf(&t);
  // The fade is bound to the text and not to its transform, so it has to be killed separately.
  engine::Tweens().KillTweensOf(text);
  text->gameObject().SetActive(true);
  text->text = std::string(1, sign) + std::to_string(amount);
  text->color.a = amountLook_->alpha;
  t.SetLocalScale(amountLook_->scale * 0.6f);
  engine::DoScale(t, amountLook_->scale, kAmountPop).SetEase(engine::Ease::OutBack);
  const engine::Handle<engine::GameObject> shown = engine::Handle<engine::GameObject>::From(&text->gameObject());
  // The fade waits 0.15 + 1.0 = 1.15 s and takes 0.5 s, so the text is hidden about 1.65 s after
  // the call.
  engine::To<float>([text] { return text->color.a; }, [text](float a) { text->color.a = a; }, 0.0f, kAmountFade)
      .SetTarget(text)
      .SetDelay(kAmountPop + kAmountHold)
      .SetEase(engine::Ease::Linear)
      .OnComplete([shown] {
        if (engine::GameObject* g = shown.Get()) g->SetActive(false);
      });
}

// Differs from PositiveAction only in also switching on the combo text.
void RemindManager::DoAction(int32_t amount) {
  ShowAmount('+', amount);
  if (engine::Text* combo = comboText.Get()) combo->gameObject().SetActive(true);
}

void RemindManager::PositiveAction(int32_t amount) { ShowAmount('+', amount); }
void RemindManager::NegativeAction(int32_t amount) { ShowAmount('-', amount); }

void RemindManager::PlusAnim() {
  engine::TextMesh* templ = updatedText.Get();
  if (!templ) return;
  engine::GameObject* copy =
      world().Instantiate(templ->gameObject(), transform().position(), templ->transform().rotation());
  if (!copy) return;
  // The copy is switched on explicitly, so the template itself can stay inactive in the scene.
  copy->SetActive(true);
  copy->transform().SetParent(&transform(), true);
  copy->transform().SetLocalScale(engine::Vec3(1.0f));
  auto* text = copy->GetComponent<engine::TextMesh>();
  if (text) text->text = "+1";
  engine::DoLocalMoveY(copy->transform(), copy->transform().position().y + 6.0f, 1.0f);
  if (!text) return;
  const engine::Handle<engine::GameObject> handle = engine::Handle<engine::GameObject>::From(copy);
  engine::To<float>([text] { return text->color.a; }, [text](float a) { text->color.a = a; }, 0.0f, 1.0f)
      .SetTarget(text)
      .OnComplete([handle] {
        // Looked up again through the handle, since the copy may already be gone when the fade
        // ends.
        if (engine::GameObject* g = handle.Get()) g->world().Destroy(g);
      });
}

void RemindManager::ShowTutorialHand() {
  // Shown at most once, and only while the last loaded index is 3 or less. The flag is set even if
  // no hand is assigned.
  if (once || SceneManagement::loadLastIndex() > 3) return;
  once = true;
  engine::GameObject* hand = TutorialHand.Get();
  if (!hand) return;
  hand->SetActive(true);
  // The hand is destroyed after 2.5 s, not hidden, so clearing once would not bring it back.
  world().Destroy(hand, 2.5f);
}

// Shrinks this object's sprite away in 0.1 s. The first child's text is switched off at once
// instead of shrinking along.
void RemindManager::LevelEndAction() {
  if (auto* sprite = GetComponent<engine::SpriteRenderer>()) engine::DoScale(sprite->transform(), 0.0f, 0.1f);
  if (engine::Transform* child = transform().GetChild(0))
    if (auto* text = child->gameObject().GetComponent<engine::TextMesh>()) text->SetEnabled(false);
}

}  // namespace game
