#pragma once
// The colour rules of the runner track: the material tables, colour groups with their lanes and
// exits, paint gates, the outline switch, greyscale scenery and the fail-area analytics hook.
#include <string>
#include <vector>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"
#include "game/crowd/crowd_colors.h"

namespace game {

class TurretBehaviour;
class TurretActivator;

// The five-colour material table, indexed by CrowdManager::colors.
class ColorManager : public engine::Component {
  ENGINE_COMPONENT(ColorManager)
 public:
  static void Describe(engine::TypeBuilder<ColorManager>& t);
  static engine::Handle<ColorManager> instance;

  void Awake() override;

  engine::MaterialPtr ReturnCorrectColorMaterial(CrowdManager::colors color) const;
  void DisableOutlines();
  void EnableOutlines();

  std::vector<engine::Asset<engine::Material>> stickMats;

 private:
  void TweenOutlines(float to);
};

// Drives the outline of the runner figures' shared material.
class ColorSetManager : public engine::Component {
  ENGINE_COMPONENT(ColorSetManager)
 public:
  static void Describe(engine::TypeBuilder<ColorSetManager>& t);
  static engine::Handle<ColorSetManager> instance;

  void Awake() override;
  void Start() override;

  void DisableOutline();
  void EnableOutline();

  engine::Asset<engine::Material> stickmanMaterial;
};

class ColorGroupBehaviour : public engine::Component {
  ENGINE_COMPONENT(ColorGroupBehaviour)
 public:
  static void Describe(engine::TypeBuilder<ColorGroupBehaviour>& t);
  void DisableAllColliders();
};

// A lane of a colour group; its colour is its renderer's shared material colour.
class ColorAreaBehaviour : public engine::Component {
  ENGINE_COMPONENT(ColorAreaBehaviour)
 public:
  static void Describe(engine::TypeBuilder<ColorAreaBehaviour>& t);

  void OnTriggerEnter(engine::Collider& other) override;

  void TriggerTarget();
  void CloseTheArea();

  std::vector<engine::Handle<TurretBehaviour>> turret;
  bool active = false;
};

class PaintGateBehaviour : public engine::Component {
  ENGINE_COMPONENT(PaintGateBehaviour)
 public:
  static void Describe(engine::TypeBuilder<PaintGateBehaviour>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  engine::Asset<engine::Material> myMaterial;
  engine::Color myColor{};
  engine::MaterialPtr matOne;
  engine::MaterialPtr matTwo;
};

// The exit trigger of a colour group.
class AreaColliderDisabler : public engine::Component {
  ENGINE_COMPONENT(AreaColliderDisabler)
 public:
  static void Describe(engine::TypeBuilder<AreaColliderDisabler>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  engine::Handle<ColorGroupBehaviour> myParentGroup;
  engine::Handle<TurretActivator> myTurretActivator;
  bool once = false;
  bool dontReward = false;
};

class FailEventManager : public engine::Component {
  ENGINE_COMPONENT(FailEventManager)
 public:
  static void Describe(engine::TypeBuilder<FailEventManager>& t);
  static engine::Handle<FailEventManager> instance;

  void Awake() override;
  void TriggerFailAreaEvent();

  engine::Handle<engine::GameObject> currentColorArea;
};

class FailEventBehaviour : public engine::Component {
  ENGINE_COMPONENT(FailEventBehaviour)
 public:
  static void Describe(engine::TypeBuilder<FailEventBehaviour>& t);
  std::string colorAreaCode;
};

// Turns the first mesh renderer below it grey, material by material.
class MonoChromeBehaviour : public engine::Component {
  ENGINE_COMPONENT(MonoChromeBehaviour)
 public:
  static void Describe(engine::TypeBuilder<MonoChromeBehaviour>& t);

  void Start() override;

  std::string toony = "toony";
  std::vector<engine::Asset<engine::Material>> materials;
  std::vector<engine::Asset<engine::Material>> monoChromeMaterials;
};

}  // namespace game
