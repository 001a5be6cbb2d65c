#pragma once
// Procedural low-poly meshes, built once on the CPU; the renderer uploads them into one buffer.

#include "render/frame.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace render::detail {

struct Vertex {
  Vec3 position;
  Vec3 normal;
  Vec3 outlineNormal;  // averaged over coincident corners so an extruded hull has no cracks
  Vec3 tint;           // multiplies the instance colour (darker barrels, lighter tops)
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

struct NamedMesh {
  std::string name;
  MeshData data;
};

// A mesh that comes from a model file `<name>.gltf`; while the file is missing or broken the
// built-in mesh `fallback` is drawn in its place (the same shape when it has one of its own).
struct ModelSlot {
  const char* name;
  const char* fallback;
};
const std::vector<ModelSlot>& ModelSlots();

// Every public mesh plus the figure's parts (names starting with "figure_"). With a model folder,
// each ModelSlots() entry is read from it; a missing or broken model is one line to `log` and the
// built-in shape. The figure's parts are always built here: their poses depend on their joints.
std::vector<NamedMesh> BuildMeshLibrary(const std::filesystem::path& modelDir = {},
                                        const std::function<void(std::string_view)>& log = {});

}  // namespace render::detail
