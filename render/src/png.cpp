/*
 * Saves RGBA pixels stored bottom row first, as OpenGL reads them back, as a PNG, whose rows run
 * top down.
 */
#include "render/png.h"

#include <stb_image_write.h>

#include <cstring>

namespace render {

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
  if (width <= 0 || height <= 0) return false;
  const std::size_t row = static_cast<std::size_t>(width) * 4u;
  const std::size_t rows = static_cast<std::size_t>(height);
  // Extra bytes are ignored; fewer would make the copy read past the end.
  if (rgba.size() < row * rows) return false;
  std::vector<std::uint8_t> flipped(row * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    // With three rows, output row 0 takes input row 2.
    std::memcpy(flipped.data() + y * row, rgba.data() + (rows - 1 - y) * row, row);
  }
  return stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace render
