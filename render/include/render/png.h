#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Writes RGBA8 pixels read back from GL (bottom row first) as a PNG with the top row first.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace render
