#pragma once
// The start screen's settings: a small panel of switch rows (vibration, colour help, ...). Each row
// is a button whose bindings flip a setting and a SettingsToggleRow that reads the setting back and
// shows it (icon and "Name: on/off"), so a new switch is one more row in the level data.
#include <string>

#include "engine/reflect.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace game {

// Stacks its active rows top-down under its title and fits its plate to them; leaves with the start
// screen's upgrades once the run starts.
class SettingsPanel : public engine::Component {
  ENGINE_COMPONENT(SettingsPanel)
 public:
  static void Describe(engine::TypeBuilder<SettingsPanel>& t);
  void Start() override;
  void LateUpdate() override;

  float top = 90.0f;       // canvas units from the plate's top to the first row (the title's room)
  float rowHeight = 96.0f;
  float spacing = 12.0f;
  float bottom = 20.0f;

 private:
  void Layout();
};

class SettingsToggleRow : public engine::Component {
  ENGINE_COMPONENT(SettingsToggleRow)
 public:
  static void Describe(engine::TypeBuilder<SettingsToggleRow>& t);
  void Start() override { Show(); }
  void LateUpdate() override { Show(); }

  // Whether the setting is on.
  bool IsOn() const;

  std::string caption;  // "Vibration"
  // Where the setting lives: "pref:KEY" (an integer preference, 0 = off) or
  // "Object/Path/Component.field" (a bool or integer field, the object by its path from a scene root).
  std::string state;
  bool defaultOn = true;            // for a preference that was never stored
  engine::Handle<engine::Text> label;   // shows "caption: on" / "caption: off"
  engine::Handle<engine::Image> icon;   // dimmed while off; empty: the child "Icon"
  std::string iconOn;               // sprites for the two states; empty: the icon's own (another
  std::string iconOff;              // component, such as the vibration switch, sets it)

 private:
  void Show();
};

}  // namespace game
