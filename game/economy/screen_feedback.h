/*
 * These components are driven by engine callbacks and scene data, not by each other: no class here
 * holds a handle to another one. Describe is where a class names the fields and operations that
 * data may bind, and the Start, Awake, OnEnable and Update overrides are the engine's ways in. Two
 * classes also have a private Routine, whose body can wait across frames instead of finishing
 * inside the callback.
 */
#pragma once
// Small screen and scene effects: money pops, "+1" texts, pop-in and slide-in buttons, the city's
// Done button and a few looping decorations.
#include "engine/reflect.h"

namespace engine {
class Text;
class TextMesh;
}

namespace game {

class DollarVisualBehaviour : public engine::Component {
  ENGINE_COMPONENT(DollarVisualBehaviour)
 public:
  static void Describe(engine::TypeBuilder<DollarVisualBehaviour>& t);
  void Start() override;
  engine::Handle<engine::GameObject> childMoneyText;  // a text mesh whose parent is the moving label

 private:
  engine::Routine ShrinkLater();
};

class plusOneAnim : public engine::Component {
  ENGINE_COMPONENT(plusOneAnim)
 public:
  static void Describe(engine::TypeBuilder<plusOneAnim>& t);
  void OnEnable() override;
  engine::Handle<engine::GameObject> rect;  // field "_Rect"
  float yPos = 0.0f;
  engine::Handle<engine::TextMesh> txt;
};

class updatedAmountBehaviour : public engine::Component {
  ENGINE_COMPONENT(updatedAmountBehaviour)
 public:
  // Registers nothing, so data can attach this component but has no field to set and no operation
  // to call on it.
  static void Describe(engine::TypeBuilder<updatedAmountBehaviour>&) {}
};

class NoThanksButtonBehaviour : public engine::Component {
  ENGINE_COMPONENT(NoThanksButtonBehaviour)
 public:
  static void Describe(engine::TypeBuilder<NoThanksButtonBehaviour>& t);
  void Awake() override;
  void OnEnable() override;
  // The single value fills all three axes, so the button has a usable full size even before
  // anything else is stored here.
  engine::Vec3 defaultScale{1.0f};
  float delayAmount = 0.0f;

 private:
  engine::Routine PopIn();
};

class DoneButtonBehaviour : public engine::Component {
  ENGINE_COMPONENT(DoneButtonBehaviour)
 public:
  static void Describe(engine::TypeBuilder<DoneButtonBehaviour>& t);
  void DoneButtonPressed();
};

class SlideButtonBehaviour : public engine::Component {
  ENGINE_COMPONENT(SlideButtonBehaviour)
 public:
  static void Describe(engine::TypeBuilder<SlideButtonBehaviour>& t);
  void Start() override;
  void Update() override;
  void HideButton();

 private:
  void SlideOut(float duration);
  // Kept in the object because it has to outlast a single Update or HideButton call.
  bool slidingOut_ = false;
};

class TutorialStarter : public engine::Component {
  ENGINE_COMPONENT(TutorialStarter)
 public:
  static void Describe(engine::TypeBuilder<TutorialStarter>& t);
  void Update() override;
  // Both places are handles, so either object can be gone by the time Update runs; check Get
  // before using them.
  engine::Handle<engine::GameObject> myLoc;
  engine::Handle<engine::GameObject> PlayerTransform;
};

class PanelFadeAnimation : public engine::Component {
  ENGINE_COMPONENT(PanelFadeAnimation)
 public:
  static void Describe(engine::TypeBuilder<PanelFadeAnimation>&) {}
  void Start() override;
};

class TextScaleAnim : public engine::Component {
  ENGINE_COMPONENT(TextScaleAnim)
 public:
  static void Describe(engine::TypeBuilder<TextScaleAnim>& t);
  void OnEnable() override;
  engine::Handle<engine::Text> txt;
};

class RadialSpin : public engine::Component {
  ENGINE_COMPONENT(RadialSpin)
 public:
  static void Describe(engine::TypeBuilder<RadialSpin>&) {}
  void Start() override;
};

}  // namespace game
