#pragma once
// Colour-blind help: a stored switch that shows a letter for each of the five colours next to
// figures, paint gates, lanes and turrets, so colour is never the only cue.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/math.h"
#include "engine/reflect.h"
#include "game/crowd/crowd_colors.h"

namespace engine {
class TextMesh;
class Renderer;
class Text;
}  // namespace engine

namespace game {

inline constexpr const char* kColorBlindHelpKey = "ColorBlindHelp";

bool ColorBlindHelpOn();
void SetColorBlindHelp(bool on);

// The colour of the table the given colour is closest to (within a tolerance), if any.
std::optional<CrowdManager::colors> NearestCrowdColor(const engine::Color& c);
// "R", "B", "Y", "G", "P".
std::string ColorSymbol(CrowdManager::colors c);

// Keeps a text mesh showing the symbol of a renderer's shared-material colour while the help is on.
class ColorBlindSymbol : public engine::Component {
  ENGINE_COMPONENT(ColorBlindSymbol)
 public:
  static void Describe(engine::TypeBuilder<ColorBlindSymbol>& t);
  void LateUpdate() override;

  engine::Handle<engine::Renderer> source;  // empty: the first renderer of the parent's subtree
  engine::Handle<engine::TextMesh> symbolText;  // empty: the text mesh on this object
};

// The start-screen switch; its label reads the current state.
class ColorBlindToggle : public engine::Component {
  ENGINE_COMPONENT(ColorBlindToggle)
 public:
  static void Describe(engine::TypeBuilder<ColorBlindToggle>& t);
  void Start() override;
  void Toggle();

  engine::Handle<engine::Text> label;

 private:
  void ShowState();
};

}  // namespace game
