#pragma once
// The city's spend areas: while the city figure stands still in one, its money flows into the
// area's building (or side buildings), which turn from grey to coloured once the price is paid.
// What was paid persists per area in the progress record.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"
#include "engine/render_components.h"

namespace game {

class AreaUpgradeChecker;

// Prices and rates by area, main then environment.
struct SpendAreaPrice {
  int32_t price;
  float rate;
};
SpendAreaPrice MainAreaPrice(int32_t area);
SpendAreaPrice EnviromentAreaPrice(int32_t area);

class SpendAreaBehaviour : public engine::Component {
  ENGINE_COMPONENT(SpendAreaBehaviour)
 public:
  enum class SpendAreas : int32_t {
    spendAreaOne = 0, spendAreaTwo, spendAreaThree, spendAreaFour, spendAreaFive, spendAreaSix, spendAreaSeven
  };
  static void Describe(engine::TypeBuilder<SpendAreaBehaviour>& t);

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  void stopSpend();
  void Upgrade();
  void CheckEnv();

  engine::Handle<engine::GameObject> building;
  SpendAreas spendObjects = SpendAreas::spendAreaOne;
  int32_t requiredMoney = 0;
  float counter = 0.0f;
  float TotalSpent = 0.0f;
  float speed = 0.0f;
  engine::Handle<engine::TextMesh> reqiuredText;
  bool isUpgrade = false;
  bool maxSpend = false;
  std::string GrayShader = "grey";
  std::string ToonyShader = "toony";
  engine::Handle<engine::GameObject> paintBallHitPoint;
  engine::MaterialPtr buildingMat;  // the building's own material instance
  engine::Handle<engine::GameObject> enviromentSpendArea;
};

class EnviromentSpendArea : public engine::Component {
  ENGINE_COMPONENT(EnviromentSpendArea)
 public:
  enum class SpendAreas : int32_t {
    spendAreaOne = 0, spendAreaTwo, spendAreaThree, spendAreaFour, spendAreaFive, spendAreaSix, spendAreaSeven
  };
  static void Describe(engine::TypeBuilder<EnviromentSpendArea>& t);

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerStay(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  void stopSpend();
  void Upgrade();

  SpendAreas spendObjects = SpendAreas::spendAreaOne;
  std::vector<engine::Handle<engine::GameObject>> sideBuildings;
  int32_t requiredMoney = 0;
  float counter = 0.0f;
  float TotalSpent = 0.0f;
  float speed = 0.0f;
  engine::Handle<engine::TextMesh> reqiuredText;
  bool isUpgrade = false;
  bool maxSpend = false;
  std::string GrayShader = "grey";
  std::string ToonyShader = "toony";
  engine::Handle<engine::GameObject> paintBallHitPoint;
  std::vector<engine::MaterialPtr> sideBuildingMat;  // the side buildings' own material instances
  bool isFinish = false;
  engine::Handle<AreaUpgradeChecker> MyChecker;
};

// Shows its object once both of its environment areas are finished.
class AreaUpgradeChecker : public engine::Component {
  ENGINE_COMPONENT(AreaUpgradeChecker)
 public:
  static void Describe(engine::TypeBuilder<AreaUpgradeChecker>& t);
  void CheckStatus();
  engine::Handle<EnviromentSpendArea> AreaOne;
  engine::Handle<EnviromentSpendArea> AreaTwo;
  engine::Handle<engine::GameObject> MySplineHold;
};

// Fades out the building that stands between the camera and the city figure.
class BuildingRendererCont : public engine::Component {
  ENGINE_COMPONENT(BuildingRendererCont)
 public:
  static void Describe(engine::TypeBuilder<BuildingRendererCont>& t);
  void Update() override;
  engine::Handle<engine::GameObject> building;
  engine::MaterialPtr originalMat;
  bool onBuilding = false;
  engine::Asset<engine::Material> transMat;
};

class CityManager : public engine::Component {
  ENGINE_COMPONENT(CityManager)
 public:
  static void Describe(engine::TypeBuilder<CityManager>&) {}
};

}  // namespace game
