#pragma once
// Reads a glTF 2.0 model (.gltf with embedded buffers, or .glb) into a mesh for the library.

#include "mesh_library.h"

#include <filesystem>
#include <string>

namespace render::detail {

// Every triangle primitive of the default scene, node transforms applied. COLOR_0 becomes the
// vertex tint (white when absent). False with one short reason in *fault; *out is then untouched.
bool LoadModelFile(const std::filesystem::path& file, MeshData* out, std::string* fault);

// `<name>.gltf` in dir, or `<name>.glb` when only that one exists.
std::filesystem::path ModelFile(const std::filesystem::path& dir, const std::string& name);

}  // namespace render::detail
