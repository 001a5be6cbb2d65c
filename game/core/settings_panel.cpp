/*
 * Lays out the settings rows and keeps each row's label and icon equal to the setting it
 * describes. The panel restacks its rows every LateUpdate until the run starts, then deactivates
 * itself. Each row reads its setting anew every LateUpdate instead of being told of changes, so
 * whatever flips a setting need not know the row.
 */
#include "game/core/settings_panel.h"

#include <algorithm>

#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/game_manager.h"

namespace game {

void SettingsPanel::Describe(engine::TypeBuilder<SettingsPanel>& t) {
  t.Field("top", &SettingsPanel::top);
  t.Field("rowHeight", &SettingsPanel::rowHeight);
  t.Field("spacing", &SettingsPanel::spacing);
  t.Field("bottom", &SettingsPanel::bottom);
}

void SettingsPanel::Start() { Layout(); }

void SettingsPanel::LateUpdate() {
  if (IsPlaying()) {
    gameObject().SetActive(false);
    return;
  }
  Layout();
}

void SettingsPanel::Layout() {
  auto* plate = GetComponent<engine::RectTransform>();
  if (!plate) return;
  // y is the distance from the plate's top to the next row. With the default sizes three rows land
  // at 90, 198 and 306, y ends at 414, and the plate becomes 414 - 12 + 20 = 422 high: the gap
  // after the last row is taken back.
  float y = top;
  for (engine::Transform* child : transform().children()) {
    engine::GameObject& row = child->gameObject();
    if (!row.activeSelf() || !row.GetComponent<SettingsToggleRow>()) continue;
    auto* rt = row.GetComponent<engine::RectTransform>();
    if (!rt) continue;
    // Rows span the plate's width, hung from its top edge.
    rt->anchorMin = {0.0f, 1.0f};
    rt->anchorMax = {1.0f, 1.0f};
    rt->pivot = {0.5f, 1.0f};
    rt->anchoredPosition = {0.0f, -y};
    // The anchors stretch with the plate, so this width is relative to it: minus two spacings
    // leaves one spacing free on each side.
    rt->sizeDelta = {-2.0f * spacing, rowHeight};
    y += rowHeight + spacing;
  }
  plate->sizeDelta.y = y - spacing + bottom;
}

void SettingsToggleRow::Describe(engine::TypeBuilder<SettingsToggleRow>& t) {
  t.Field("caption", &SettingsToggleRow::caption);
  t.Field("state", &SettingsToggleRow::state);
  t.Field("defaultOn", &SettingsToggleRow::defaultOn);
  t.Field("label", &SettingsToggleRow::label);
  t.Field("icon", &SettingsToggleRow::icon);
  t.Field("iconOn", &SettingsToggleRow::iconOn);
  t.Field("iconOff", &SettingsToggleRow::iconOff);
}

bool SettingsToggleRow::IsOn() const {
  constexpr std::string_view kPref = "pref:";
  if (state.starts_with(kPref)) return engine::PlayerPrefs::GetInt(state.substr(kPref.size()), defaultOn ? 1 : 0) != 0;
  const size_t slash = state.rfind('/');
  // Only a dot after the last slash separates component and field, so object names in the path may
  // contain dots. "Menu/Row.1/Switch.isOn" gives the object "Menu/Row.1", the class "Switch" and
  // the field "isOn".
  const size_t dot = state.find('.', slash == std::string::npos ? 0 : slash);
  if (slash == std::string::npos || dot == std::string::npos) return defaultOn;
  const engine::GameObject* target = world().Find(state.substr(0, slash));
  const std::string cls = state.substr(slash + 1, dot - slash - 1);
  const std::string field = state.substr(dot + 1);
  if (!target) return defaultOn;
  // The first live component of the named class decides. A missing object, component or field, or
  // a field of another type, falls back to defaultOn.
  for (const auto& c : target->components()) {
    if (c->isDestroying() || !c->typeInfo().IsA(cls)) continue;
    const engine::FieldInfo* f = c->typeInfo().FindField(field);
    if (!f) return defaultOn;
    const engine::FieldValue v = f->get(*c);
    if (const bool* b = v.As<bool>()) return *b;
    if (const int32_t* i = v.As<int32_t>()) return *i != 0;
    return defaultOn;
  }
  return defaultOn;
}

void SettingsToggleRow::Show() {
  if (!icon)
    if (engine::Transform* child = transform().Find("Icon"))
      icon = engine::Handle<engine::Image>::From(child->gameObject().GetComponent<engine::Image>());
  const bool on = IsOn();
  if (engine::Text* text = label.Get()) text->text = caption + (on ? ": on" : ": off");
  if (engine::Image* image = icon.Get()) {
    const std::string& sprite = on ? iconOn : iconOff;
    if (!sprite.empty()) image->sprite = sprite;
    image->color.a = on ? 1.0f : 0.45f;
  }
}

}  // namespace game
