/*
 * Floats a short warning up the screen while it fades out, one at a time. Start finds the text,
 * hides it and notes its resting position; each message then starts from that position, rises,
 * fades and is hidden again. Other code reaches it through the static instance or ShowAdNotReady,
 * and a scene without the text simply shows nothing.
 */
#include "game/economy/money_warning.h"

#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace game {

engine::Handle<MoneyWarningBehaviour> MoneyWarningBehaviour::instance;

namespace {
// Fades a screen text's alpha (0..255 as the designers give it) through a handle.
engine::TweenHandle FadeText(engine::Text& text, float alpha255, float duration) {
  // Getter and setter go through a handle because the text may be destroyed before the tween ends.
  // The target alpha is scaled to 0..1: 255 becomes 1.0.
  auto h = engine::Handle<engine::Text>::From(&text);
  return engine::To<float>([h] { return h.Get() ? h->color.a : 0.0f; },
                           [h](float a) {
                             if (engine::Text* t = h.Get()) t->color.a = a;
                           },
                           alpha255 / 255.0f, duration)
      .SetTarget(engine::TweenTarget(static_cast<const engine::Component*>(&text)));
}
}  // namespace

void MoneyWarningBehaviour::Describe(engine::TypeBuilder<MoneyWarningBehaviour>& t) {
  t.Field("warningText", &MoneyWarningBehaviour::warningText);
  t.Field("initialPos", &MoneyWarningBehaviour::initialPos);
  t.Operation("AdNotReadyText", &MoneyWarningBehaviour::AdNotReadyText);
  t.Operation("MoneyWarningText", &MoneyWarningBehaviour::MoneyWarningText);
}

void MoneyWarningBehaviour::Awake() { engine::RegisterInstance(instance, this); }

void MoneyWarningBehaviour::Start() {
  if (auto* text = GetComponent<engine::Text>()) {
    warningText = engine::Handle<engine::Text>::From(text);
    // Only the text component is switched off; the object stays active, ready for the next
    // message.
    text->SetEnabled(false);
  }
  // Float moves the object, so its resting place has to be noted before the first message.
  initialPos = transform().position();
}

void MoneyWarningBehaviour::AdNotReadyText() { Float("Ad not ready"); }

void MoneyWarningBehaviour::MoneyWarningText() { Float("Not enough money!"); }

void MoneyWarningBehaviour::Float(const char* message) {
  // The rise marks a message as in progress. A second one 0.4 seconds in is dropped, and the first
  // plays on with its own words.
  if (engine::Tweens().IsTweening(engine::TweenTarget(&transform()))) return;
  engine::Text* text = warningText.Get();
  if (!text) return;
  text->text = message;
  // The last message ended 125 higher. Without this reset, one resting at 300 would start the next
  // at 425.
  transform().SetPosition(initialPos);
  FadeText(*text, 255.0f, 0.01f);
  text->SetEnabled(true);
  engine::DoMoveY(transform(), transform().position().y + 125.0f, 1.0f);
  auto h = warningText;
  // Fades over the same second as the rise, then hides the text. The lambda holds the text's
  // handle, not this component.
  FadeText(*text, 0.0f, 1.0f).OnComplete([h] {
    if (engine::Text* t = h.Get()) t->SetEnabled(false);
  });
}

void ShowAdNotReady() {
  if (MoneyWarningBehaviour* m = MoneyWarningBehaviour::instance.Get()) m->AdNotReadyText();
}

}  // namespace game
