/*
 * Lets the city figure pay runner money into areas that finish buildings. Start loads an area's
 * saved total and its price, OnTriggerStay moves money through Pay on physics steps, and Update
 * runs AreaFrame, which detects the reached price, calls Upgrade and writes the total back to the
 * record. Main and environment areas share these templates and differ in what Upgrade does: a main
 * area reveals its environment area, while an environment area reports to AreaUpgradeChecker,
 * which waits for two of them. BuildingRendererCont separately fades a building that blocks the
 * camera's view of the figure.
 */
#include "game/idle/spend_areas.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/save_manager.h"
#include "game/idle/idle_movement.h"
#include "game/runner/stacking_manager.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

namespace {

constexpr const char* kCityFigureTag = "LevelEndStackMan";
constexpr float kAreaGrow = 0.06f;
constexpr int32_t kAreaCount = 7;

// Each pair is a price and the money paid per second, indexed by spendObjects. The first main area
// takes 10 / 9, about 1.1 seconds of standing still, and the last 560 / 70 = 8 seconds.
constexpr SpendAreaPrice kMainPrices[kAreaCount] = {{10, 9}, {50, 30}, {90, 30}, {150, 40}, {275, 70}, {300, 70}, {560, 70}};
constexpr SpendAreaPrice kEnviromentPrices[kAreaCount] = {{5, 9}, {25, 30}, {43, 30}, {75, 30}, {130, 30}, {210, 40}, {280, 70}};

// The order must match the price tables, since one index serves both; swapping two entries would
// load one area's saved total into another.
constexpr int32_t SaveManager::*kMainFields[kAreaCount] = {
    &SaveManager::MS_SpendAreaOne,  &SaveManager::MS_SpendAreaTwo, &SaveManager::MS_SpendAreaThree,
    &SaveManager::MS_SpendAreaFour, &SaveManager::MS_SpendAreaFive, &SaveManager::MS_SpendAreaSix,
    &SaveManager::MS_SpendAreaSeven};
constexpr int32_t SaveManager::*kEnviromentFields[kAreaCount] = {
    &SaveManager::SB_MS_SpendAreaOne,  &SaveManager::SB_MS_SpendAreaTwo, &SaveManager::SB_MS_SpendAreaThree,
    &SaveManager::SB_MS_SpendAreaFour, &SaveManager::SB_MS_SpendAreaFive, &SaveManager::SB_MS_SpendAreaSix,
    &SaveManager::SB_MS_SpendAreaSeven};

// Keeps table access in bounds: both -1 and 7 become 0, so such an area takes the first area's
// price and saved field.
int32_t AreaIndex(int32_t area) { return area < 0 || area >= kAreaCount ? 0 : area; }

// The stored field of an area, or nullptr without a progress record.
int32_t* ProgressField(bool main, int32_t area) {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return nullptr;
  return &(save->*(main ? kMainFields : kEnviromentFields)[AreaIndex(area)]);
}

// A total cut to a whole number that fits the record, whatever the float holds.
int32_t StoredTotal(float total) {
  // Written as a negated test so that NaN ends here too, along with zero and negative totals.
  if (!(total > 0.0f)) return 0;
  // This is the largest float below 2^31; the next one up no longer fits an int32_t, and casting
  // it would be undefined.
  if (total >= 2147483520.0f) return 2147483520;
  return static_cast<int32_t>(total);
}

// Falls from 1 with nothing paid to two thirds at the full price. For a price of 90, a total of 45
// gives (90 - 15) / 90 = 0.83 and 90 gives 0.67; the rest of the change comes from the shader
// switch in Upgrade. A zero price returns early to avoid dividing by it.
float GreyAmount(int32_t required, float total) {
  if (required == 0) return 0.0f;
  return (static_cast<float>(required) + total / -3.0f) / static_cast<float>(required);
}

void WriteCounter(engine::TextMesh* text, float counter, int32_t required) {
  if (text) text->text = std::to_string(std::lround(counter)) + "/" + std::to_string(required);
}

// Compares the squared length, so the limit is a speed of 0.00001: the figure has to stand
// practically still to pay.
bool AtRest(const engine::Rigidbody& body) {
  const Vec3 v = body.velocity();
  return glm::dot(v, v) < 1e-10f;
}

void StopFigure() {
  if (IdleMovement* figure = IdleMovement::instance.Get()) {
    figure->currentCollideArea = {};
    figure->sendColor = false;
  }
}

// One physics step of paying into an area; false when nothing could be paid.
template <class Area>
bool Pay(Area& area, float step) {
  StackingManager* sm = StackingManager::instance.Get();
  IdleMovement* figure = IdleMovement::instance.Get();
  const engine::Rigidbody* body = figure ? figure->rb.Get() : nullptr;
  // At least one whole unit of money is needed to go on paying. The negated comparison also
  // refuses a NaN balance.
  if (!sm || !figure || !body || !(sm->colorMoney >= 1.0f) || !AtRest(*body) || area.maxSpend) return false;
  const float amount = area.speed * step;
  sm->colorMoney -= amount;
  area.counter += amount;
  // Both sums grow by the same amount, but Upgrade resets counter to zero while TotalSpent stays,
  // as it is what the record keeps.
  area.TotalSpent += amount;
  WriteCounter(area.reqiuredText.Get(), area.counter, area.requiredMoney);
  figure->currentCollideArea = area.paintBallHitPoint;
  figure->sendColor = true;
  return true;
}

// The frame's bookkeeping shared by both kinds of area; saves the record when the price was reached
// in this frame, so a finished building is never lost.
template <class Area>
void AreaFrame(Area& area, bool main) {
  bool finishedNow = false;
  // Fires when payments reach the price. Upgrade zeroes counter, so the text then starts again
  // from zero, and isUpgrade stops further payment in OnTriggerStay.
  if (area.counter >= static_cast<float>(area.requiredMoney) && !area.maxSpend) {
    area.Upgrade();
    WriteCounter(area.reqiuredText.Get(), area.counter, area.requiredMoney);
    area.isUpgrade = true;
    finishedNow = true;
  }
  // Follows in the same frame after a payment completes the price, so Upgrade runs twice there and
  // must stay harmless when repeated. An area loaded as already paid skips the block above, as
  // Start does not copy its total into counter, and is finished here without a new save.
  if (static_cast<float>(area.requiredMoney) <= area.TotalSpent && !area.maxSpend) {
    GameObject* self = &area.gameObject();
    const auto h = Handle<GameObject>::From(self);
    engine::DoScale(self->transform(), 0.0f, 0.8f).OnComplete([h] {
      if (GameObject* g = h.Get()) g->SetActive(false);
    });
    area.maxSpend = true;
    // Needed here because OnTriggerStay now returns early on isUpgrade and OnTriggerExit on
    // maxSpend, so neither would clear the figure's paying state.
    area.stopSpend();
    area.Upgrade();
  }
  // Written on each Update but only to the record in memory. It has to come before the save below,
  // so that the saved record holds the full total.
  if (int32_t* field = ProgressField(main, static_cast<int32_t>(area.spendObjects))) *field = StoredTotal(area.TotalSpent);
  if (finishedNow)
    if (SaveManager* save = SaveManager::instance.Get()) save->SaveManagerSave();
}

bool IsCityFigure(const engine::Collider& other) { return other.gameObject().CompareTag(kCityFigureTag); }

void Grow(engine::Component& area, float by) {
  engine::Transform& t = area.transform();
  engine::DoScale(t, t.localScale() + Vec3(by), 0.2f);
}

// Looks on the object itself first, then among its children. Null comes back when the object,
// renderer or material is absent, and callers test for it.
engine::MaterialPtr OwnShaderMaterial(GameObject* g, const std::string& shader) {
  if (!g) return nullptr;
  auto* r = g->GetComponent<engine::Renderer>();
  if (!r) r = g->GetComponentInChildren<engine::Renderer>();
  if (!r) return nullptr;
  engine::MaterialPtr m = r->material();
  if (m) m->SetShader(shader);
  return m;
}

}  // namespace

SpendAreaPrice MainAreaPrice(int32_t area) { return kMainPrices[AreaIndex(area)]; }
SpendAreaPrice EnviromentAreaPrice(int32_t area) { return kEnviromentPrices[AreaIndex(area)]; }

// ---- main area ----

void SpendAreaBehaviour::Describe(engine::TypeBuilder<SpendAreaBehaviour>& t) {
  t.Field("building", &SpendAreaBehaviour::building);
  t.Field("spendObjects", &SpendAreaBehaviour::spendObjects);
  t.Field("requiredMoney", &SpendAreaBehaviour::requiredMoney);
  t.Field("counter", &SpendAreaBehaviour::counter);
  t.Field("TotalSpent", &SpendAreaBehaviour::TotalSpent);
  t.Field("speed", &SpendAreaBehaviour::speed);
  t.Field("reqiuredText", &SpendAreaBehaviour::reqiuredText);
  t.Field("isUpgrade", &SpendAreaBehaviour::isUpgrade);
  t.Field("maxSpend", &SpendAreaBehaviour::maxSpend);
  t.Field("GrayShader", &SpendAreaBehaviour::GrayShader);
  t.Field("ToonyShader", &SpendAreaBehaviour::ToonyShader);
  t.Field("paintBallHitPoint", &SpendAreaBehaviour::paintBallHitPoint);
  t.Field("enviromentSpendArea", &SpendAreaBehaviour::enviromentSpendArea);
  t.Operation("stopSpend", &SpendAreaBehaviour::stopSpend);
  t.Operation("Upgrade", &SpendAreaBehaviour::Upgrade);
  t.Operation("CheckEnv", &SpendAreaBehaviour::CheckEnv);
}

void SpendAreaBehaviour::Start() {
  const int32_t area = static_cast<int32_t>(spendObjects);
  if (const int32_t* field = ProgressField(true, area)) TotalSpent = static_cast<float>(*field);
  requiredMoney = MainAreaPrice(area).price;
  speed = MainAreaPrice(area).rate;
  // An unfinished area resumes where it stopped: 30 saved of 50 shows "30/50" with a grey amount
  // of 0.8. For a paid one buildingMat stays null, so Upgrade leaves the building's material
  // alone.
  if (TotalSpent < static_cast<float>(requiredMoney)) {
    // Called by name, so the string must match the operation in Describe. The environment area
    // stays hidden from then until Upgrade shows it.
    Invoke("CheckEnv", 1.0f);
    buildingMat = OwnShaderMaterial(building.Get(), GrayShader);
    if (buildingMat) buildingMat->SetFloat("_EffectAmount", GreyAmount(requiredMoney, TotalSpent));
    counter = TotalSpent;
  }
  WriteCounter(reqiuredText.Get(), counter, requiredMoney);
}

void SpendAreaBehaviour::Update() { AreaFrame(*this, true); }

void SpendAreaBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (IsCityFigure(other)) Grow(*this, kAreaGrow);
}

void SpendAreaBehaviour::OnTriggerStay(engine::Collider& other) {
  if (!IsCityFigure(other) || isUpgrade) return;
  // Uses the fixed step because this runs with physics, which keeps the rate per second
  // independent of the frame rate.
  if (!Pay(*this, world().time().fixedDeltaTime)) {
    stopSpend();
    return;
  }
  if (buildingMat) buildingMat->SetFloat("_EffectAmount", GreyAmount(requiredMoney, TotalSpent));
}

void SpendAreaBehaviour::OnTriggerExit(engine::Collider& other) {
  // A finished area is already shrinking to zero, and another scale tween would work against that.
  if (!IsCityFigure(other) || maxSpend) return;
  Grow(*this, -kAreaGrow);
  stopSpend();
}

void SpendAreaBehaviour::stopSpend() { StopFigure(); }

void SpendAreaBehaviour::Upgrade() {
  if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(false);
  if (GameObject* env = enviromentSpendArea.Get()) env->SetActive(true);
  // The kept instance, not the renderer's current material, which may be the see-through one.
  if (buildingMat) buildingMat->SetShader(ToonyShader);
  counter = 0.0f;
}

void SpendAreaBehaviour::CheckEnv() {
  if (GameObject* env = enviromentSpendArea.Get()) env->SetActive(false);
}

// ---- environment area ----

void EnviromentSpendArea::Describe(engine::TypeBuilder<EnviromentSpendArea>& t) {
  t.Field("spendObjects", &EnviromentSpendArea::spendObjects);
  t.Field("sideBuildings", &EnviromentSpendArea::sideBuildings);
  t.Field("requiredMoney", &EnviromentSpendArea::requiredMoney);
  t.Field("counter", &EnviromentSpendArea::counter);
  t.Field("TotalSpent", &EnviromentSpendArea::TotalSpent);
  t.Field("speed", &EnviromentSpendArea::speed);
  t.Field("reqiuredText", &EnviromentSpendArea::reqiuredText);
  t.Field("isUpgrade", &EnviromentSpendArea::isUpgrade);
  t.Field("maxSpend", &EnviromentSpendArea::maxSpend);
  t.Field("GrayShader", &EnviromentSpendArea::GrayShader);
  t.Field("ToonyShader", &EnviromentSpendArea::ToonyShader);
  t.Field("paintBallHitPoint", &EnviromentSpendArea::paintBallHitPoint);
  t.Field("isFinish", &EnviromentSpendArea::isFinish);
  t.Field("MyChecker", &EnviromentSpendArea::MyChecker);
  t.Operation("stopSpend", &EnviromentSpendArea::stopSpend);
  t.Operation("Upgrade", &EnviromentSpendArea::Upgrade);
}

void EnviromentSpendArea::Start() {
  const int32_t area = static_cast<int32_t>(spendObjects);
  if (const int32_t* field = ProgressField(false, area)) TotalSpent = static_cast<float>(*field);
  requiredMoney = EnviromentAreaPrice(area).price;
  speed = EnviromentAreaPrice(area).rate;
  if (TotalSpent < static_cast<float>(requiredMoney)) {
    // Side buildings without a usable material are left out, so the list holds no nulls and the
    // later loops need no test.
    for (const auto& h : sideBuildings)
      if (engine::MaterialPtr m = OwnShaderMaterial(h.Get(), GrayShader)) sideBuildingMat.push_back(m);
    for (const auto& m : sideBuildingMat) m->SetFloat("_EffectAmount", GreyAmount(requiredMoney, TotalSpent));
    counter = TotalSpent;
  }
  WriteCounter(reqiuredText.Get(), counter, requiredMoney);
}

void EnviromentSpendArea::Update() { AreaFrame(*this, false); }

void EnviromentSpendArea::OnTriggerEnter(engine::Collider& other) {
  if (IsCityFigure(other)) Grow(*this, kAreaGrow);
}

void EnviromentSpendArea::OnTriggerStay(engine::Collider& other) {
  if (!IsCityFigure(other) || isUpgrade) return;
  if (!Pay(*this, world().time().fixedDeltaTime)) {
    stopSpend();
    return;
  }
  for (const auto& m : sideBuildingMat) m->SetFloat("_EffectAmount", GreyAmount(requiredMoney, TotalSpent));
}

void EnviromentSpendArea::OnTriggerExit(engine::Collider& other) {
  if (!IsCityFigure(other) || maxSpend) return;
  Grow(*this, -kAreaGrow);
  stopSpend();
}

void EnviromentSpendArea::stopSpend() { StopFigure(); }

void EnviromentSpendArea::Upgrade() {
  // Must be set before CheckStatus, which reads it from both areas; otherwise the second area to
  // finish would not count itself. Areas loaded as paid come through here too, so the checker's
  // object appears again after a restart.
  isFinish = true;
  if (AreaUpgradeChecker* checker = MyChecker.Get()) checker->CheckStatus();
  for (const auto& m : sideBuildingMat) m->SetShader(ToonyShader);
  counter = 0.0f;
}

// ---- checker ----

void AreaUpgradeChecker::Describe(engine::TypeBuilder<AreaUpgradeChecker>& t) {
  t.Field("AreaOne", &AreaUpgradeChecker::AreaOne);
  t.Field("AreaTwo", &AreaUpgradeChecker::AreaTwo);
  t.Field("MySplineHold", &AreaUpgradeChecker::MySplineHold);
  t.Operation("CheckStatus", &AreaUpgradeChecker::CheckStatus);
}

// Asked by each area as it finishes, so the order of the two does not matter. A missing handle on
// either side keeps the object hidden.
void AreaUpgradeChecker::CheckStatus() {
  const EnviromentSpendArea* one = AreaOne.Get();
  const EnviromentSpendArea* two = AreaTwo.Get();
  if (one && two && one->isFinish && two->isFinish)
    if (GameObject* shown = MySplineHold.Get()) shown->SetActive(true);
}

// ---- building transparency ----

void BuildingRendererCont::Describe(engine::TypeBuilder<BuildingRendererCont>& t) {
  t.Field("building", &BuildingRendererCont::building);
  t.Field("onBuilding", &BuildingRendererCont::onBuilding);
  t.Field("transMat", &BuildingRendererCont::transMat);
}

void BuildingRendererCont::Update() {
  const StackingManager* sm = StackingManager::instance.Get();
  if (!sm || !sm->isEnded) return;
  const engine::Camera* cam = engine::Camera::main();
  const IdleMovement* figure = IdleMovement::instance.Get();
  if (!cam || !figure) return;
  const Vec3 from = cam->transform().position();
  const Vec3 dir = figure->transform().position() - from;
  // Normalizing a direction of almost no length would give an unusable ray.
  if (glm::dot(dir, dir) < 1e-12f) return;
  // The ray has no length limit, so with the view clear it normally lands on the figure or
  // something behind it, and that non-building hit is the signal to restore the material below. No
  // hit at all leaves things as they are.
  const auto hit = engine::Raycast(from, glm::normalize(dir), std::numeric_limits<float>::infinity());
  if (!hit || !hit->collider) return;
  GameObject& hitObject = hit->collider->gameObject();
  if (hitObject.CompareTag("Building")) {
    // One building is faded at a time; while it is, a hit on another building changes nothing.
    if (onBuilding) return;
    auto* r = hitObject.GetComponent<engine::Renderer>();
    const engine::MaterialPtr templ = transMat.get();
    if (!r || !templ) return;
    onBuilding = true;
    building = Handle<GameObject>::From(&hitObject);
    // Kept before the swap so that the very same material can be put back.
    originalMat = r->sharedMaterial();
    // The tween changes the colour of a copy, so the shared template keeps its alpha for the next
    // building.
    engine::MaterialPtr faded = templ->Clone();
    r->SetSharedMaterial(faded);
    engine::Color clear = faded->color();
    clear.a = 0.0f;
    engine::DoColor(faded, clear, 0.1f);
    return;
  }
  GameObject* b = building.Get();
  if (!b) return;
  if (auto* r = b->GetComponent<engine::Renderer>()) r->SetSharedMaterial(originalMat);
  onBuilding = false;
  building = {};
}

}  // namespace game
