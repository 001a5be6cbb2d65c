/*
 * Holds small, mostly independent screen effects: money popups, buttons that pop or slide in,
 * fading panels, a spinning image and a helper that places the tutorial player. Most start a tween
 * from Start or OnEnable and let it run, chaining the next step on its completion. Completion
 * callbacks hold handles, because the object may be gone by the time they run. Effects that can
 * replay restore their scale or position before they hide, since the next OnEnable reads those
 * values again.
 */
#include "game/economy/screen_feedback.h"

#include <algorithm>

#include "engine/effects.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/ui_tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/scene_management.h"
#include "services/orvex.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

namespace {
// Anchor x of the slide button when shown and when moved away.
constexpr float kSlideInX = 121.0f;
constexpr float kSlideOutX = 591.0f;

// Fades the alpha of any component with a `color` (Text, TextMesh, Image); alphas above 1 mean opaque.
template <class C>
engine::TweenHandle FadeAlpha(C& c, float alpha, float duration) {
  // The target is capped at 1, so a caller's 20 fades to 1. The component is set as the tween's
  // target, which lets its tweens be found and killed later.
  const auto h = Handle<C>::From(&c);
  return engine::To<float>([h] { return h.Get() ? h->color.a : 0.0f; },
                           [h](float a) {
                             if (C* x = h.Get()) x->color.a = a;
                           },
                           std::min(alpha, 1.0f), duration)
      .SetTarget(static_cast<const engine::Component*>(&c));
}
}  // namespace

void DollarVisualBehaviour::Describe(engine::TypeBuilder<DollarVisualBehaviour>& t) {
  t.Field("childMoneyText", &DollarVisualBehaviour::childMoneyText);
}

void DollarVisualBehaviour::Start() {
  engine::PlayMoneySparkle(world(), transform().position());
  if (GameObject* child = childMoneyText.Get()) {
    if (engine::Transform* label = child->transform().parent()) {
      // The text's parent is detached so that it rises on its own and is not shrunk along with
      // this object later.
      label->SetParent(nullptr, true);
      engine::DoMoveY(*label, label->position().y + 0.15f, 1.9f);
    }
    if (auto* text = child->GetComponent<engine::TextMesh>()) FadeAlpha(*text, 0.0f, 1.9f);
  }
  StartRoutine(ShrinkLater());
}

engine::Routine DollarVisualBehaviour::ShrinkLater() {
  // Waits just past the 1.9 second rise and fade, so the label has finished before the object
  // shrinks.
  co_await engine::WaitSeconds(2.0f);
  engine::DoScale(transform(), 0.0f, 0.5f);
}

void plusOneAnim::Describe(engine::TypeBuilder<plusOneAnim>& t) {
  // The field is registered as "_Rect" although the member is named rect; the two names are
  // independent.
  t.Field("_Rect", &plusOneAnim::rect);
  t.Field("yPos", &plusOneAnim::yPos);
  t.Field("txt", &plusOneAnim::txt);
}

void plusOneAnim::OnEnable() {
  engine::TextMesh* text = GetComponent<engine::TextMesh>();
  txt = Handle<engine::TextMesh>::From(text);
  rect = Handle<GameObject>::From(&gameObject());
  if (text) FadeAlpha(*text, 20.0f, 0.1f);
  yPos = transform().localPosition().y;
  // The current scale is the pop-in's goal, so it must be read before the scale is set to zero.
  const Vec3 scale = transform().localScale();
  transform().SetLocalScale(Vec3(0.0f));
  engine::DoScale(transform(), scale, 0.3f);
  const auto self = Handle<plusOneAnim>::From(this);
  // From a local y of 1 the text rises to 5 in two seconds, drops back to 1, and only then is
  // deactivated. Hiding it at 5 would make the next OnEnable take 5 as its base and climb higher
  // on each use.
  engine::DoLocalMoveY(transform(), yPos + 4.0f, 2.0f).OnComplete([self] {
    plusOneAnim* p = self.Get();
    if (!p) return;
    engine::DoLocalMoveY(p->transform(), p->yPos, 0.01f).OnComplete([self] {
      if (plusOneAnim* q = self.Get()) q->gameObject().SetActive(false);
    });
  });
  if (text) FadeAlpha(*text, 0.0f, 2.0f);
}

void NoThanksButtonBehaviour::Describe(engine::TypeBuilder<NoThanksButtonBehaviour>& t) {
  t.Field("defaultScale", &NoThanksButtonBehaviour::defaultScale);
  t.Field("delayAmount", &NoThanksButtonBehaviour::delayAmount);
}

// Taken here because OnEnable zeroes the scale; reading it there would find 0 the second time.
void NoThanksButtonBehaviour::Awake() { defaultScale = transform().localScale(); }

void NoThanksButtonBehaviour::OnEnable() {
  transform().SetLocalScale(Vec3(0.0f));
  StartRoutine(PopIn());
}

engine::Routine NoThanksButtonBehaviour::PopIn() {
  co_await engine::WaitSeconds(delayAmount);
  engine::DoScale(transform(), defaultScale, 0.8f);
}

void DoneButtonBehaviour::Describe(engine::TypeBuilder<DoneButtonBehaviour>& t) {
  t.Operation("DoneButtonPressed", &DoneButtonBehaviour::DoneButtonPressed);
}

void DoneButtonBehaviour::DoneButtonPressed() {
  const int32_t level = SceneManagement::loadLastIndex();
  services::Orvex::Event("idle_level_end", level, services::Params::New().Set("level", level));
}

void SlideButtonBehaviour::Describe(engine::TypeBuilder<SlideButtonBehaviour>& t) {
  t.Operation("HideButton", &SlideButtonBehaviour::HideButton);
}

void SlideButtonBehaviour::Start() {
  if (auto* r = GetComponent<engine::RectTransform>()) engine::DoAnchorPosX(*r, kSlideInX, 0.5f);
}

void SlideButtonBehaviour::SlideOut(float duration) {
  auto* r = GetComponent<engine::RectTransform>();
  if (!r) return;
  slidingOut_ = true;
  // The slide-in from Start may still be running on the same rect, and the two would pull x in
  // opposite directions.
  engine::Tweens().KillTweensOf(engine::TweenTarget(static_cast<const engine::Component*>(r)));
  const auto self = Handle<SlideButtonBehaviour>::From(this);
  engine::DoAnchorPosX(*r, kSlideOutX, duration).OnComplete([self] {
    // Disables this component, not its object, so Update no longer runs once the button is out.
    if (SlideButtonBehaviour* s = self.Get()) s->SetEnabled(false);
  });
}

void SlideButtonBehaviour::Update() {
  // Started once: restarting the slide-out every frame would never let it finish.
  if (IsPlaying() && !slidingOut_) SlideOut(0.3f);
}

void SlideButtonBehaviour::HideButton() { SlideOut(0.3f); }

void TutorialStarter::Describe(engine::TypeBuilder<TutorialStarter>& t) {
  t.Field("myLoc", &TutorialStarter::myLoc);
  t.Field("PlayerTransform", &TutorialStarter::PlayerTransform);
}

// Repeated every frame, so the tagged player is held at this object's position while the component
// is active, and one that appears later is picked up too.
void TutorialStarter::Update() {
  myLoc = Handle<GameObject>::From(&gameObject());
  GameObject* player = world().FindWithTag("TPlayer");
  PlayerTransform = Handle<GameObject>::From(player);
  if (player) player->transform().SetPosition(transform().position());
}

void PanelFadeAnimation::Start() {
  // Stops at 0.83, so the panel stays slightly see-through.
  if (auto* image = GetComponent<engine::Image>()) FadeAlpha(*image, 0.83f, 1.6f);
}

void TextScaleAnim::Describe(engine::TypeBuilder<TextScaleAnim>& t) { t.Field("txt", &TextScaleAnim::txt); }

void TextScaleAnim::OnEnable() {
  engine::Text* text = GetComponent<engine::Text>();
  txt = Handle<engine::Text>::From(text);
  const Vec3 s = transform().localScale();
  if (text) FadeAlpha(*text, 1.0f, 0.01f);
  const auto self = Handle<TextScaleAnim>::From(this);
  // Adds 1 to each axis, not a factor: a scale of 1 peaks at 2, and 0.5 at 1.5. It then returns to
  // the starting scale.
  engine::DoScale(transform(), s + Vec3(1.0f), 0.2f).OnComplete([self, s] {
    TextScaleAnim* a = self.Get();
    if (!a) return;
    engine::DoScale(a->transform(), s, 0.2f);
    // The fade starts along with the shrink but lasts 2.2 seconds, and hiding waits for the fade.
    if (engine::Text* t = a->txt.Get())
      FadeAlpha(*t, 0.0f, 2.2f).OnComplete([self] {
        if (TextScaleAnim* b = self.Get()) b->gameObject().SetActive(false);
      });
  });
}

void RadialSpin::Start() {
  const engine::Quat base = transform().localRotation();
  const auto self = Handle<RadialSpin>::From(this);
  // Each step sets the angle from the starting rotation, so no error builds up over the turns. A
  // turn takes 7 seconds, 180 degrees after 3.5; the restart from 360 to 0 is invisible because
  // both are the same rotation.
  engine::To<float>([] { return 0.0f; },
                    [self, base](float deg) {
                      if (RadialSpin* r = self.Get())
                        r->transform().SetLocalRotation(base * engine::AngleAxisDeg(deg, engine::Vec3(0, 0, 1)));
                    },
                    360.0f, 7.0f)
      .SetTarget(this)
      .SetEase(engine::Ease::Linear)
      .SetLoops(-1, engine::LoopType::Restart);
}

}  // namespace game
