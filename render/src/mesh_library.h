#pragma once
// Procedural low-poly meshes, built once on the CPU; the renderer uploads them into one buffer.

#include "render/frame.h"

#include <cstdint>
#include <string>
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

// Every public mesh plus the figure's parts (names starting with "figure_").
std::vector<NamedMesh> BuildMeshLibrary();

}  // namespace render::detail
