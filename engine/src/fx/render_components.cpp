/*
 * Lists the inspectable fields of the rendering components and manages the materials a Renderer
 * draws with. The shared accessors hand out or replace what the slots refer to, while material()
 * and GetMaterials() go through OwnCopy, which swaps a slot's material for a private clone on
 * first access. owned_ remembers those clones by slot, so later accesses reuse them.
 */
#include "engine/render_components.h"

namespace engine {

void Renderer::Describe(TypeBuilder<Renderer>& t) {
  t.Field("materials", &Renderer::materials);
  t.Field("sortingOrder", &Renderer::sortingOrder);
}

MaterialPtr Renderer::sharedMaterial() const { return materials.empty() ? nullptr : materials[0].get(); }

void Renderer::SetSharedMaterial(MaterialPtr m) {
  // Grows only an empty list. With several slots, slot 0 is replaced and the others stay.
  if (materials.empty()) materials.resize(1);
  materials[0] = Asset<Material>(std::move(m));
}

// Clones at most once per assigned material. With slots {A, B}, OwnCopy(1) puts a clone of B in
// slot 1 and leaves A alone; a second call finds that clone in owned_[1] and returns it.
MaterialPtr Renderer::OwnCopy(size_t slot) {
  if (slot >= materials.size()) return nullptr;
  MaterialPtr current = materials[slot].get();
  if (!current) return nullptr;
  if (owned_.size() < materials.size()) owned_.resize(materials.size());
  if (owned_[slot] == current) return current;  // already ours
  MaterialPtr copy = current->Clone();
  owned_[slot] = copy;
  materials[slot] = Asset<Material>(copy);
  return copy;
}

MaterialPtr Renderer::material() { return OwnCopy(0); }

std::vector<MaterialPtr> Renderer::sharedMaterials() const {
  std::vector<MaterialPtr> out;
  out.reserve(materials.size());
  for (const auto& m : materials) out.push_back(m.get());
  return out;
}

void Renderer::SetSharedMaterials(const std::vector<MaterialPtr>& ms) {
  // owned_ is left as it is: OwnCopy compares it with the slot's current material, so a newly
  // assigned one is cloned on the next access.
  materials.clear();
  for (const auto& m : ms) materials.emplace_back(m);
}

std::vector<MaterialPtr> Renderer::GetMaterials() {
  std::vector<MaterialPtr> out;
  // An empty slot gives a null entry, which keeps result indexes equal to slot indexes.
  for (size_t i = 0; i < materials.size(); ++i) out.push_back(OwnCopy(i));
  return out;
}

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Base<Renderer>();
  t.Field("mesh", &MeshRenderer::mesh);
}

void SkinnedMeshRenderer::Describe(TypeBuilder<SkinnedMeshRenderer>& t) {
  t.Base<Renderer>();
  t.Field("mesh", &SkinnedMeshRenderer::mesh);
  t.Field("blendShapeWeights", &SkinnedMeshRenderer::blendShapeWeights);
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= blendShapeWeights.size()) return 0.0f;
  return blendShapeWeights[static_cast<size_t>(index)];
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
  if (index < 0 || index > 255) return;
  // Setting index 5 on an empty list makes six weights, the first five zero.
  if (static_cast<size_t>(index) >= blendShapeWeights.size()) blendShapeWeights.resize(static_cast<size_t>(index) + 1, 0.0f);
  blendShapeWeights[static_cast<size_t>(index)] = weight;
}

void SpriteRenderer::Describe(TypeBuilder<SpriteRenderer>& t) {
  t.Field("sprite", &SpriteRenderer::sprite);
  t.Field("color", &SpriteRenderer::color);
  t.Field("sortingOrder", &SpriteRenderer::sortingOrder);
  t.Field("size", &SpriteRenderer::size);
}

void TextMesh::Describe(TypeBuilder<TextMesh>& t) {
  t.Field("text", &TextMesh::text);
  t.Field("color", &TextMesh::color);
  t.Field("fontSize", &TextMesh::fontSize);
  t.Field("alignment", &TextMesh::alignment);
  t.Field("autoSize", &TextMesh::autoSize);
  t.Field("maxWidth", &TextMesh::maxWidth);
  t.Field("sortingOrder", &TextMesh::sortingOrder);
  t.Field("bold", &TextMesh::bold);
}

void Light::Describe(TypeBuilder<Light>& t) {
  t.Field("type", &Light::type);
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
  t.Field("range", &Light::range);
}

}  // namespace engine
