#pragma once
// What a scene object shows: renderers with materials, sprites, 3D text and lights. These are plain
// data for the renderer; the enabled flag of each component says whether it is drawn.
#include <memory>
#include <string>
#include <vector>

#include "engine/asset.h"
#include "engine/component.h"
#include "engine/material.h"
#include "engine/reflect.h"

namespace engine {

// Base of mesh and skinned mesh renderers. sharedMaterial() is the material as referenced (shared
// with every renderer that uses it); material() gives this renderer its own copy on first access
// and returns that copy from then on. Assigning a material (shared or not) shares it.
class Renderer : public Component {
 public:
  ENGINE_COMPONENT(Renderer)
  static void Describe(TypeBuilder<Renderer>& t);

  std::vector<Asset<Material>> materials;  // field "materials"
  int sortingOrder = 0;                    // field "sortingOrder"

  MaterialPtr sharedMaterial() const;
  void SetSharedMaterial(MaterialPtr m);
  MaterialPtr material();  // own copy of slot 0 (created on first access); nullptr without one
  void SetMaterial(MaterialPtr m) { SetSharedMaterial(std::move(m)); }

  std::vector<MaterialPtr> sharedMaterials() const;
  void SetSharedMaterials(const std::vector<MaterialPtr>& ms);
  std::vector<MaterialPtr> GetMaterials();  // own copies of every slot
  void SetMaterials(const std::vector<MaterialPtr>& ms) { SetSharedMaterials(ms); }

 private:
  MaterialPtr OwnCopy(size_t slot);
  std::vector<MaterialPtr> owned_;  // per slot: the copy this renderer made, if any
};

// A procedural mesh by name: "box", "rounded_box", "cylinder", "capsule", "sphere", "ring", "ramp",
// "gate_frame", "plane", "quad", "figure", ... The renderer knows the shapes.
class MeshRenderer : public Renderer {
 public:
  ENGINE_COMPONENT(MeshRenderer)
  static void Describe(TypeBuilder<MeshRenderer>& t);
  std::string mesh = "box";
};

// An animated mesh (figures, the bus). Blend shape weights by index, 0..100 by convention.
class SkinnedMeshRenderer : public Renderer {
 public:
  ENGINE_COMPONENT(SkinnedMeshRenderer)
  static void Describe(TypeBuilder<SkinnedMeshRenderer>& t);
  std::string mesh = "figure";
  std::vector<float> blendShapeWeights;

  float GetBlendShapeWeight(int index) const;
  void SetBlendShapeWeight(int index, float weight);  // grows the list; negative index ignored
};

class SpriteRenderer : public Component {
 public:
  ENGINE_COMPONENT(SpriteRenderer)
  static void Describe(TypeBuilder<SpriteRenderer>& t);
  std::string sprite;  // image name in the sprite set
  Color color{};
  int sortingOrder = 0;
  Vec2 size{1.0f, 1.0f};  // world units
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

// Text in the world (gate labels, the figure counter).
class TextMesh : public Component {
 public:
  ENGINE_COMPONENT(TextMesh)
  static void Describe(TypeBuilder<TextMesh>& t);
  std::string text;
  Color color{};
  float fontSize = 1.0f;  // world units per line
  TextAlignment alignment = TextAlignment::Center;
  bool autoSize = false;   // shrink to fit width
  float maxWidth = 0.0f;   // world units; 0 = unbounded
  int sortingOrder = 0;
  bool bold = false;       // font style
};

enum class LightType { Directional = 0, Point = 1 };

class Light : public Component {
 public:
  ENGINE_COMPONENT(Light)
  static void Describe(TypeBuilder<Light>& t);
  LightType type = LightType::Directional;  // a directional light shines along its forward
  Color color{};
  float intensity = 1.0f;
  float range = 10.0f;  // point lights
};

}  // namespace engine
