/*
 * Prepares the doors, colour areas, crowd figures and reward label when they start, and gives the
 * crowd manager the reactions it triggers later. Each Start turns a colour or number field into
 * what the player sees, taking materials from the colour manager. After that, control comes from
 * CrowdManager: DoorAction reads a door's operation, number and material and then closes it, and
 * StartPlaceAction advances an area's counter once per figure sent there. The reward label runs by
 * itself, as a routine begun in its Start.
 */
#include "game/crowd/crowd_elements.h"

#include <array>

#include "engine/animator.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/remote_manager.h"
#include "game/track/color_system.h"

namespace game {

namespace {
constexpr const char* kOutline = "_Outline";

// Gives null while no ColorManager is registered, so a caller that must keep a mesh's present
// material has to test the result.
engine::MaterialPtr CrowdMaterial(CrowdManager::colors c) {
  const ColorManager* cm = ColorManager::instance.Get();
  return cm ? cm->ReturnCorrectColorMaterial(c) : nullptr;
}
}  // namespace

std::string DoorLabel(CrowdManager::mathType type, int32_t number) {
  const std::string n = std::to_string(number);
  switch (type) {
    case CrowdManager::mathType::Add: return "+" + n;
    case CrowdManager::mathType::Substract: return "-" + n;
    case CrowdManager::mathType::Multiply: return "x" + n;
    case CrowdManager::mathType::Divide: return "\xC3\xB7" + n;  // the division sign
  }
  // Reached when the stored value matches no enumerator; DoorBehaviour::Start then leaves the
  // label's text as it was.
  return {};
}

bool DoorGlowColor(CrowdManager::colors color, float alpha, engine::Color& out) {
  // Rows follow the order of CrowdManager::colors, since the enum value is the index: green is 3
  // and picks the fourth row. On a false return out is left untouched.
  static constexpr std::array<std::array<float, 3>, kCrowdColorCount> kGlow = {{
      {1.0f, 0.4842865f, 0.4386792f},
      {0.495283f, 0.5784131f, 1.0f},
      {0.9968612f, 1.0f, 0.3537736f},
      {0.2442531f, 1.0f, 0.2311321f},
      {1.0f, 0.4575472f, 0.8152817f},
  }};
  const auto i = static_cast<int32_t>(color);
  if (i < 0 || i >= kCrowdColorCount) return false;
  const auto& g = kGlow[static_cast<size_t>(i)];
  out = engine::Color{g[0], g[1], g[2], alpha};
  return true;
}

void FadeTextMesh(engine::TextMesh& text, float duration) {
  // Both closures hold a plain reference to the mesh, so they are valid only as long as it lives.
  engine::To<float>([&text] { return text.color.a; }, [&text](float a) { text.color.a = a; }, 0.0f, duration)
      .SetTarget(&text);
}

// ---- CrowdStackBehaviour ----

void CrowdStackBehaviour::Describe(engine::TypeBuilder<CrowdStackBehaviour>& t) {
  t.Field("Color", &CrowdStackBehaviour::Color);
}

void CrowdStackBehaviour::Start() {
  if (auto* mesh = GetComponentInChildren<engine::SkinnedMeshRenderer>(true))
    if (engine::MaterialPtr m = CrowdMaterial(Color)) mesh->SetSharedMaterial(m);
}

// ---- DoorBehaviour ----

void DoorBehaviour::Describe(engine::TypeBuilder<DoorBehaviour>& t) {
  t.Field("gateColor", &DoorBehaviour::gateColor);
  t.Field("mathType", &DoorBehaviour::mathType);
  t.Field("number", &DoorBehaviour::number).Range(0, 1000);  // a door adds, takes or multiplies figures
  t.Field("myParticles", &DoorBehaviour::myParticles);
  t.Field("WallParticle", &DoorBehaviour::WallParticle);
  t.Field("NoveBlastParticle", &DoorBehaviour::NoveBlastParticle);
  t.Field("otherCol", &DoorBehaviour::otherCol);
  t.Field("myText", &DoorBehaviour::myText);
  t.Field("alpha", &DoorBehaviour::alpha);
  t.Operation("CloseGate", &DoorBehaviour::CloseGate);
}

// Fills stackmanColor, which DoorAction later passes to CreateColoredStacks for the new figures.
// With an unknown colour it stays unset and the particles keep their own colour.
void DoorBehaviour::Start() {
  engine::Color glow;
  if (DoorGlowColor(gateColor, alpha, glow)) {
    stackmanColor = CrowdMaterial(gateColor);
    for (const auto& h : myParticles)
      if (engine::ParticleSystem* ps = h.Get()) ps->startColor = glow;
  }
  engine::TextMesh* label = myText.Get();
  if (!label) return;
  const std::string text = DoorLabel(mathType, number);
  if (text.empty()) return;
  label->text = text;
  // This flips the flag instead of setting it, so a label stored as bold turns plain on a divide
  // door.
  if (mathType == CrowdManager::mathType::Divide) label->bold = !label->bold;
}

void DoorBehaviour::CloseGate() {
  if (engine::TextMesh* label = myText.Get()) label->SetEnabled(false);
  if (engine::ParticleSystem* wall = WallParticle.Get()) wall->gameObject().SetActive(false);
  if (engine::ParticleSystem* blast = NoveBlastParticle.Get()) blast->Play();
  // Both this door's collider and the one in otherCol go off, so passing one door also stops the
  // other from triggering.
  if (auto* own = GetComponent<engine::Collider>()) own->SetEnabled(false);
  if (engine::Collider* other = otherCol.Get()) other->SetEnabled(false);
}

// ---- CrowdColorAreaBehaviour ----

void CrowdColorAreaBehaviour::Describe(engine::TypeBuilder<CrowdColorAreaBehaviour>& t) {
  t.Field("myColor", &CrowdColorAreaBehaviour::myColor);
  t.Field("myNumber", &CrowdColorAreaBehaviour::myNumber).Range(0, 1000);
  t.Field("stackCounter", &CrowdColorAreaBehaviour::stackCounter);
  t.Field("myText", &CrowdColorAreaBehaviour::myText);
  t.Operation("UpdateText", &CrowdColorAreaBehaviour::UpdateText);
  t.Operation("FadeText", &CrowdColorAreaBehaviour::FadeText);
}

void CrowdColorAreaBehaviour::Start() {
  // Replaces whatever handle the data put in myText.
  myText = engine::Handle<engine::TextMesh>::From(GetComponentInChildren<engine::TextMesh>(true));
  if (engine::TextMesh* label = myText.Get()) {
    label->text = "0/" + std::to_string(myNumber);
    // Taken before any pop has changed the scale, so UpdateText has a fixed size to return to.
    counterRest_ = label->transform().localScale();
  }
  auto* mesh = GetComponent<engine::MeshRenderer>();
  if (!mesh) return;
  mesh->SetSharedMaterial(CrowdMaterial(myColor));
  // Its own copy, so the figures sharing the colour material keep their outline.
  engine::DoFloat(mesh->material(), kOutline, 0.0f, 0.1f);
}

// Counts even without a label, and has no upper limit: StartPlaceAction stops after myNumber
// figures. With myNumber 5, the third call shows "3/5".
void CrowdColorAreaBehaviour::UpdateText() {
  ++stackCounter;
  engine::TextMesh* label = myText.Get();
  if (!label) return;
  label->text = std::to_string(stackCounter) + "/" + std::to_string(myNumber);
  engine::Transform& t = label->transform();
  // The pop is relative to the counter's resting scale (0.11, 0.034, 1.82 when it lies on the area),
  // so a counter that stands up on the flat area pops the same way.
  const engine::Vec3 rest = counterRest_;
  // Built from the stored scale, because calls can come one frame apart while an earlier pop still
  // runs, and the current scale would make the pops add up. A resting x of 0.22 grows to 0.26.
  const engine::Vec3 pop = rest * engine::Vec3(0.13f / 0.11f, 0.042f / 0.034f, 1.98f / 1.82f);
  // The handle is looked up again because the label may be gone when the first 0.3 seconds end.
  engine::DoScale(t, pop, 0.3f).OnComplete([h = myText, rest] {
    if (engine::TextMesh* l = h.Get()) engine::DoScale(l->transform(), rest, 0.3f);
  });
}

void CrowdColorAreaBehaviour::FadeText() {
  if (engine::TextMesh* label = myText.Get()) FadeTextMesh(*label, 0.3f);
}

// ---- CrowdRewardBehaviour ----

void CrowdRewardBehaviour::Describe(engine::TypeBuilder<CrowdRewardBehaviour>& t) {
  t.Field("stickmans", &CrowdRewardBehaviour::stickmans);
  t.Field("text", &CrowdRewardBehaviour::text);
  t.Field("rewardAmount", &CrowdRewardBehaviour::rewardAmount);
}

void CrowdRewardBehaviour::Start() {
  // Overwrites the amount set in the data with the remote value.
  rewardAmount = Remote().arcadeExtraStackAmount;
  if (engine::TextMesh* label = text.Get())
    label->text = "+" + std::to_string(rewardAmount) + "  \xE7\x81\xAB\xE6\x9F\xB4\xE4\xBA\xBA";
  StartRoutine(StartHandWaving());
}

engine::Routine CrowdRewardBehaviour::StartHandWaving() {
  // A copy, since stickmans may change during the waits and that would invalidate the loop's
  // iterators.
  const auto list = stickmans;
  for (const auto& h : list) {
    if (engine::GameObject* g = h.Get())
      if (auto* anim = g->GetComponent<engine::Animator>()) anim->SetEnabled(true);
    // Staggers the waving: the third figure starts after 4 seconds. An entry whose object is gone
    // still takes its 2 seconds.
    co_await engine::WaitSeconds(2.0f);
  }
}

}  // namespace game
