/*
 * Builds materials from code or JSON and stores their named colours, floats and integers. FromJson
 * checks each property and passes it to the setters, and a number can be read as either kind
 * whichever setter stored it. Clone gives a copy with its own property values.
 */
#include "engine/material.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace engine {

// Leaves out unchanged on failure. Alpha is 1 when only three numbers are given.
bool ColorFromJson(const nlohmann::json& j, Color& out) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
  float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    v[i] = j[i].get<float>();
    // Catches numbers too large for a float, such as 1e39, which become infinite in the
    // conversion.
    if (!std::isfinite(v[i])) return false;
  }
  out = Color{v[0], v[1], v[2], v[3]};
  return true;
}

std::shared_ptr<Material> Material::Create(std::string shader, Color color) {
  auto m = std::make_shared<Material>(std::move(shader));
  m->SetColor(color);
  return m;
}

// Returns null at the first bad or unknown field, and the partly filled material is dropped; error
// may be null.
std::shared_ptr<Material> Material::FromJson(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const std::string& msg) -> std::shared_ptr<Material> {
    if (error) *error = msg;
    return nullptr;
  };
  if (!j.is_object()) return fail("a material must be a JSON object");
  auto m = std::make_shared<Material>();
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const auto& v = it.value();
    if (key == "shader") {
      if (!v.is_string()) return fail("\"shader\" must be a string");
      m->shader_ = v.get<std::string>();
    } else if (key == "name") {
      if (!v.is_string()) return fail("\"name\" must be a string");
      m->name_ = v.get<std::string>();
    } else if (key == "color") {
      Color c;
      if (!ColorFromJson(v, c)) return fail("\"color\" must be [r,g,b] or [r,g,b,a]");
      m->SetColor(c);
    } else if (key == "colors" || key == "floats" || key == "ints") {
      // nlohmann::json visits keys in sorted order, so "ints" comes after "floats": a name given
      // in both ends up as an integer.
      if (!v.is_object()) return fail("\"" + key + "\" must be an object of properties");
      for (auto p = v.begin(); p != v.end(); ++p) {
        if (key == "colors") {
          Color c;
          if (!ColorFromJson(p.value(), c)) return fail("colour property \"" + p.key() + "\" must be [r,g,b] or [r,g,b,a]");
          m->SetColor(p.key(), c);
        } else if (key == "floats") {
          if (!p.value().is_number()) return fail("float property \"" + p.key() + "\" must be a number");
          m->SetFloat(p.key(), p.value().get<float>());
        } else {
          // A whole number written as 2.0 is parsed as a float and refused here, while "floats"
          // accepts integers too.
          if (!p.value().is_number_integer()) return fail("int property \"" + p.key() + "\" must be an integer");
          m->SetInt(p.key(), p.value().get<int>());
        }
      }
    } else {
      return fail("unknown material field \"" + key + "\"");
    }
  }
  return m;
}

std::shared_ptr<Material> Material::Clone() const {
  auto m = std::make_shared<Material>(*this);
  m->name_ = name_ + " (Instance)";
  return m;
}

bool Material::HasProperty(std::string_view name) const {
  return colors_.count(name) || floats_.count(name) || ints_.count(name);
}

// A missing name gives a default Color, so only HasProperty can tell that apart from a stored one.
Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it != colors_.end() ? it->second : Color{};
}

void Material::SetColor(std::string_view name, Color c) {
  auto it = colors_.find(name);
  if (it != colors_.end()) it->second = c;
  else colors_.emplace(std::string(name), c);
}

// The fallback to ints_ lets a caller ask for a float without knowing how the number was stored;
// an unknown name gives 0.
float Material::GetFloat(std::string_view name) const {
  if (auto it = floats_.find(name); it != floats_.end()) return it->second;
  if (auto it = ints_.find(name); it != ints_.end()) return static_cast<float>(it->second);
  return 0.0f;
}

void Material::SetFloat(std::string_view name, float v) {
  // GetInt looks in ints_ first, so an old integer left there would hide the new value.
  if (auto old = ints_.find(name); old != ints_.end()) ints_.erase(old);  // one kind per name
  auto it = floats_.find(name);
  if (it != floats_.end()) it->second = v;
  else floats_.emplace(std::string(name), v);
}

int Material::GetInt(std::string_view name) const {
  if (auto it = ints_.find(name); it != ints_.end()) return it->second;
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (auto it = floats_.find(name); it != floats_.end()) return static_cast<int>(std::lround(it->second));
  return 0;
}

void Material::SetInt(std::string_view name, int v) {
  if (auto old = floats_.find(name); old != floats_.end()) floats_.erase(old);  // one kind per name
  auto it = ints_.find(name);
  if (it != ints_.end()) it->second = v;
  else ints_.emplace(std::string(name), v);
}

}  // namespace engine
