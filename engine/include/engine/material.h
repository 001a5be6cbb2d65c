#pragma once
// Materials: a shader name and named colour / float / int properties. Renderers share materials
// through shared_ptr: recolouring a shared material recolours every renderer that uses it, while
// Renderer::material() gives that renderer its own copy on first access.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/math.h"

namespace engine {

class Material {
 public:
  Material() = default;
  explicit Material(std::string shader) : shader_(std::move(shader)) {}

  // A new material at run time, its "_Color" set.
  static std::shared_ptr<Material> Create(std::string shader, Color color);
  // From an asset file: {"shader":"toony","color":[r,g,b,a],"colors":{...},"floats":{...},"ints":{...}}.
  // Colours are [r,g,b] or [r,g,b,a] in 0..1. nullptr with *error set on bad data.
  static std::shared_ptr<Material> FromJson(const nlohmann::json& j, std::string* error);
  // A copy named "<name> (Instance)".
  std::shared_ptr<Material> Clone() const;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& shader() const { return shader_; }
  void SetShader(std::string s) { shader_ = std::move(s); }

  // The main colour, property "_Color" (white when unset).
  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }

  bool HasProperty(std::string_view name) const;
  Color GetColor(std::string_view name) const;  // white when unset
  void SetColor(std::string_view name, Color c);
  // Float and int properties read each other, as shader properties are numbers either way.
  float GetFloat(std::string_view name) const;  // 0 when unset
  void SetFloat(std::string_view name, float v);
  int GetInt(std::string_view name) const;      // 0 when unset
  void SetInt(std::string_view name, int v);

  const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
  const std::map<std::string, int, std::less<>>& ints() const { return ints_; }

 private:
  std::string name_;
  std::string shader_ = "toony";
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, int, std::less<>> ints_;
};

using MaterialPtr = std::shared_ptr<Material>;

// Reads [r,g,b] or [r,g,b,a]; false when malformed. Shared by asset readers.
bool ColorFromJson(const nlohmann::json& j, Color& out);

}  // namespace engine
