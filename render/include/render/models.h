#pragma once
// The model files that replace built-in shapes, checked the way the renderer reads them.

#include <filesystem>
#include <string>
#include <vector>

namespace render {

struct ModelFault {
  std::string file;  // the file name inside the folder
  std::string message;
};

// Every model the renderer looks for in dir must be there and parse; any other .gltf or .glb
// there would never be drawn and is a fault too. Needs no GL context.
std::vector<ModelFault> CheckModelFolder(const std::filesystem::path& dir);

}  // namespace render
