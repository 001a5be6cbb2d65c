#pragma once
// TrueType font baked lazily into a signed-distance atlas, and text layout shared by screen and 3D texts.

#include "render/frame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace render::detail {

std::u32string DecodeUtf8(std::string_view text);  // invalid bytes become U+FFFD

struct GlyphQuad {
  // Layout units: 1 = the line height; x right, y down from the top of the first line.
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;  // atlas texture coordinates
};

struct TextLayout {
  std::vector<GlyphQuad> quads;
  float width = 0;   // widest line, layout units
  float height = 0;  // lines x 1
};

class Font {
public:
  static constexpr int kAtlasSize = 1024;
  static constexpr float kBakeHeight = 48.0f;  // pixels per line when baking
  static constexpr int kPadding = 8;           // distance field reach, pixels
  // Distance field value 0..1 per atlas pixel of distance; the edge sits at 0.5.
  static constexpr float kEdge = 0.5f;
  static constexpr float kPixelDistScale = 16.0f / 255.0f;

  Font();
  ~Font();
  bool Load(const std::string& path);
  bool loaded() const { return !ttf_.empty(); }

  // Lays out lines aligned left (0), centred (0.5) or right (1) within the widest line.
  TextLayout Layout(std::string_view utf8, float align);

  const std::vector<std::uint8_t>& atlas() const { return atlas_; }
  bool atlasDirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }

private:
  struct Glyph {
    bool baked = false;
    int w = 0, h = 0;       // bitmap size
    int ax = 0, ay = 0;     // atlas position
    float xoff = 0, yoff = 0;  // bitmap offset from the pen, pixels at bake size
    float advance = 0;      // pixels at bake size
  };
  const Glyph& GetGlyph(char32_t cp);

  std::vector<unsigned char> ttf_;
  struct Info;
  std::unique_ptr<Info> info_;
  float scale_ = 1;
  float ascent_ = 0;
  float lineHeight_ = 1;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::vector<std::uint8_t> atlas_;
  int penX_ = 1, penY_ = 1, rowH_ = 0;
  bool full_ = false;
  bool dirty_ = false;
};

}  // namespace render::detail
