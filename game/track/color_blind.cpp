#include "game/track/color_blind.h"

#include <array>

#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/track/color_system.h"

namespace game {

namespace {
// The table's colours when no ColorManager is loaded; the same as data/materials.
constexpr std::array<engine::Color, kCrowdColorCount> kDefaultColors = {{
    {0.90f, 0.20f, 0.20f, 1.0f},
    {0.157f, 0.478f, 0.996f, 1.0f},
    {1.00f, 0.85f, 0.15f, 1.0f},
    {0.25f, 0.80f, 0.30f, 1.0f},
    {1.00f, 0.45f, 0.75f, 1.0f},
}};
// Far enough apart that a tinted or faded variant still finds its colour, close enough that grey does not.
constexpr float kMaxDistanceSquared = 0.12f;

float DistanceSquared(const engine::Color& a, const engine::Color& b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

engine::Color TableColor(size_t i) {
  if (ColorManager* cm = ColorManager::instance.Get(); cm && i < cm->stickMats.size())
    if (auto m = cm->stickMats[i].get()) return m->color();
  return kDefaultColors[i];
}
}  // namespace

bool ColorBlindHelpOn() {
  // Every figure's symbol asks every frame: keep the answer for this world while the prefs are
  // unchanged. The end of a world's prefs raises the generation, so a later world at the same
  // address reads afresh.
  static const engine::World* readIn = nullptr;
  static uint64_t readAt = 0;
  static bool on = false;
  const engine::World& world = engine::World::Current();
  if (&world != readIn || engine::detail::PrefsGeneration() != readAt) {
    on = engine::PlayerPrefs::GetInt(kColorBlindHelpKey, 0) != 0;
    readIn = &world;
    readAt = engine::detail::PrefsGeneration();
  }
  return on;
}

void SetColorBlindHelp(bool on) { engine::PlayerPrefs::SetInt(kColorBlindHelpKey, on ? 1 : 0); }

std::optional<CrowdManager::colors> NearestCrowdColor(const engine::Color& c) {
  std::optional<CrowdManager::colors> best;
  float bestDistance = kMaxDistanceSquared;
  for (size_t i = 0; i < kDefaultColors.size(); ++i) {
    const float d = DistanceSquared(c, TableColor(i));
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<CrowdManager::colors>(i);
    }
  }
  return best;
}

std::string ColorSymbol(CrowdManager::colors c) {
  switch (c) {
    case CrowdManager::colors::red: return "R";
    case CrowdManager::colors::blue: return "B";
    case CrowdManager::colors::yellow: return "Y";
    case CrowdManager::colors::green: return "G";
    case CrowdManager::colors::pink: return "P";
  }
  return "";
}

// ---- ColorBlindSymbol ----

void ColorBlindSymbol::Describe(engine::TypeBuilder<ColorBlindSymbol>& t) {
  t.Field("source", &ColorBlindSymbol::source);
  t.Field("symbolText", &ColorBlindSymbol::symbolText);
}

void ColorBlindSymbol::LateUpdate() {
  engine::TextMesh* text = symbolText.Get();
  if (!text) {
    text = GetComponent<engine::TextMesh>();
    symbolText = engine::Handle<engine::TextMesh>::From(text);
  }
  if (!text) return;
  // With the help off (the usual case) the symbol hides whatever the colour: no source or material
  // look-ups.
  if (!ColorBlindHelpOn()) {
    text->SetEnabled(false);
    return;
  }
  engine::Renderer* renderer = source.Get();
  if (!renderer) {
    engine::Transform* parent = transform().parent();
    renderer = parent ? parent->gameObject().GetComponentInChildren<engine::Renderer>() : nullptr;
    source = engine::Handle<engine::Renderer>::From(renderer);
  }
  // The shared material is read every frame: a paint gate recolours it while the figure runs.
  const engine::MaterialPtr m = renderer ? renderer->sharedMaterial() : nullptr;
  const auto colour = m ? NearestCrowdColor(m->color()) : std::nullopt;
  text->SetEnabled(colour.has_value());
  if (colour) text->text = ColorSymbol(*colour);
}

// ---- ColorBlindToggle ----

void ColorBlindToggle::Describe(engine::TypeBuilder<ColorBlindToggle>& t) {
  t.Field("label", &ColorBlindToggle::label);
  t.Operation("Toggle", &ColorBlindToggle::Toggle);
}

void ColorBlindToggle::Start() { ShowState(); }

void ColorBlindToggle::Toggle() {
  SetColorBlindHelp(!ColorBlindHelpOn());
  ShowState();
}

void ColorBlindToggle::ShowState() {
  if (engine::Text* text = label.Get()) text->text = ColorBlindHelpOn() ? "Colour help: on" : "Colour help: off";
}

}  // namespace game
