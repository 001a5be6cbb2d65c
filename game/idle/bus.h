#pragma once
// The city's bus: it drives in, takes the figures' colour and swells as counter texts ("1X", "2X",
// ...) rise from its door. Level data starts it and calls each count (a trigger, an animation event).
#include <cstdint>
#include <string>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"
#include "engine/render_components.h"

namespace game {

class BusBehaviour : public engine::Component {
  ENGINE_COMPONENT(BusBehaviour)
 public:
  static void Describe(engine::TypeBuilder<BusBehaviour>& t);
  static engine::Handle<BusBehaviour> instance;

  void Awake() override;
  void StartBus();
  void DoEffect();

  engine::Handle<engine::GameObject> Bus;
  engine::AssetRef XText;  // the counter text's template
  engine::Handle<engine::GameObject> busDoor;
  engine::Handle<engine::SkinnedMeshRenderer> skinnedMeshRenderer;
  float blendAmount = 0.0f;
  int32_t Xnumber = 0;
  engine::Asset<engine::Material> StickMat;
  engine::Asset<engine::Material> BusMat;
};

// A counter text: pops in, rises and fades every time it is enabled, then switches itself off.
class BusTextBehaviour : public engine::Component {
  ENGINE_COMPONENT(BusTextBehaviour)
 public:
  static void Describe(engine::TypeBuilder<BusTextBehaviour>& t);
  void OnEnable() override;

  engine::Handle<engine::GameObject> _Rect;
  float yPos = 0.0f;
  engine::Handle<engine::TextMesh> txt;
};

// Calls an operation on a component when something with the given tag enters this trigger, so level
// data can bind a trigger event as it binds a button.
class TriggerRelay : public engine::Component {
  ENGINE_COMPONENT(TriggerRelay)
 public:
  static void Describe(engine::TypeBuilder<TriggerRelay>& t);
  void OnTriggerEnter(engine::Collider& other) override;

  engine::Handle<engine::Component> target;
  std::string operation;
  std::string otherTag = "LevelEndStackMan";  // empty: anything
};

}  // namespace game
