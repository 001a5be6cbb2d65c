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

void RemindManager::ShowAmount(char sign, int32_t amount) {
  engine::TextMesh* text = addedAmountText.Get();
  if (!text) return;
  text->gameObject().SetActive(true);
  text->text = std::string(1, sign) + std::to_string(amount);
}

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
        if (engine::GameObject* g = handle.Get()) g->world().Destroy(g);
      });
}

void RemindManager::ShowTutorialHand() {
  if (once || SceneManagement::loadLastIndex() > 3) return;
  once = true;
  engine::GameObject* hand = TutorialHand.Get();
  if (!hand) return;
  hand->SetActive(true);
  world().Destroy(hand, 2.5f);
}

void RemindManager::LevelEndAction() {
  if (auto* sprite = GetComponent<engine::SpriteRenderer>()) engine::DoScale(sprite->transform(), 0.0f, 0.1f);
  if (engine::Transform* child = transform().GetChild(0))
    if (auto* text = child->gameObject().GetComponent<engine::TextMesh>()) text->SetEnabled(false);
}

}  // namespace game
