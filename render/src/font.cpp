/*
 * Turns UTF-8 text into textured quads, baking a glyph into a shared distance-field atlas the
 * first time a text uses it. Load must succeed first: it fixes the scale and empties both the
 * glyph cache and the atlas. Layout decodes the string, asks GetGlyph for the characters it places
 * and emits quads in units of the line height. A Layout call can bake new glyphs and set the dirty
 * flag, so the atlas has to be uploaded after it and before its quads are drawn.
 */
#include "font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace render::detail {

struct Font::Info {
  stbtt_fontinfo font{};
};

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length. 0xC3 0xA9 has 0xC3 >> 5 == 6, so
    // two bytes: 0x03 << 6 | 0x29 is U+00E9.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (cc & 0xC0u) == 0x80u;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      // Stepping one byte, not the claimed length, lets a valid character right after a broken
      // sequence still decode.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

Font::Font() : info_(std::make_unique<Info>()) {}
Font::~Font() = default;

bool Font::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 12) return false;
  const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&info_->font, data.data(), offset)) return false;
  // Assigned after the checks, so a failed load on a fresh Font leaves loaded() false.
  ttf_ = std::move(data);
  // stbtt keeps a pointer into the data it was given; re-init on the moved buffer.
  stbtt_InitFont(&info_->font, ttf_.data(), offset);
  scale_ = stbtt_ScaleForPixelHeight(&info_->font, kBakeHeight);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info_->font, &asc, &desc, &gap);
  ascent_ = static_cast<float>(asc) * scale_;
  // desc is negative, so asc - desc is the full height that stbtt scaled to kBakeHeight; the line
  // gap is left out.
  lineHeight_ = static_cast<float>(asc - desc) * scale_;
  atlas_.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  glyphs_.clear();
  penX_ = penY_ = 1;
  rowH_ = 0;
  full_ = false;
  dirty_ = true;
  return true;
}

const Font::Glyph& Font::GetGlyph(char32_t cp) {
  // unordered_map keeps references to its elements valid when it grows, so baking further glyphs
  // does not disturb the returned one.
  Glyph& g = glyphs_[cp];
  if (g.baked) return g;
  // Marked before any work, so a blank or unplaced glyph is not rasterised again at its next use.
  g.baked = true;
  const int cpi = static_cast<int>(cp);
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(&info_->font, cpi, &adv, &lsb);
  g.advance = static_cast<float>(adv) * scale_;
  if (full_) return g;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  // The edge is stored as 128 and the value falls by 16 per pixel, reaching 0 exactly kPadding = 8
  // pixels outside.
  unsigned char* sdf = stbtt_GetCodepointSDF(&info_->font, scale_, cpi, kPadding, 128, 16.0f, &w, &h, &xoff, &yoff);
  if (sdf == nullptr) return g;  // blank glyph such as a space
  // Glyphs fill rows with a one-pixel gap. At penX_ = 1000 a glyph 40 wide needs 1041 > 1024, so
  // it opens a new row below the tallest glyph of the last one.
  if (penX_ + w + 1 > kAtlasSize) {
    penX_ = 1;
    penY_ += rowH_ + 1;
    rowH_ = 0;
  }
  if (penY_ + h + 1 > kAtlasSize) {
    full_ = true;  // later glyphs draw as blanks rather than overwrite others
    stbtt_FreeSDF(sdf, nullptr);
    return g;
  }
  for (int y = 0; y < h; ++y) {
    std::copy_n(sdf + y * w, w,
                atlas_.begin() + static_cast<std::ptrdiff_t>((penY_ + y) * kAtlasSize + penX_));
  }
  stbtt_FreeSDF(sdf, nullptr);
  g.w = w;
  g.h = h;
  g.ax = penX_;
  g.ay = penY_;
  g.xoff = static_cast<float>(xoff);
  g.yoff = static_cast<float>(yoff);
  penX_ += w + 1;
  rowH_ = std::max(rowH_, h);
  dirty_ = true;
  return g;
}

TextLayout Font::Layout(std::string_view utf8, float align) {
  TextLayout out;
  if (!loaded()) return out;
  const std::u32string text = DecodeUtf8(utf8);
  const float inv = 1.0f / lineHeight_;
  const float atlasInv = 1.0f / static_cast<float>(kAtlasSize);
  std::vector<std::pair<std::size_t, float>> lineEnds;  // quad count and width of each line
  float pen = 0;
  int line = 0;
  char32_t prev = 0;
  for (char32_t cp : text) {
    if (cp == U'\n') {
      lineEnds.push_back({out.quads.size(), pen});
      pen = 0;
      prev = 0;
      ++line;
      continue;
    }
    // Skipped without moving the pen, so CRLF breaks a line just like LF.
    if (cp == U'\r') continue;
    if (prev != 0) {
      pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&info_->font, static_cast<int>(prev), static_cast<int>(cp))) * scale_;
    }
    const Glyph& g = GetGlyph(cp);
    if (g.w > 0) {
      const float baseline = ascent_ + static_cast<float>(line) * lineHeight_;
      out.quads.push_back({(pen + g.xoff) * inv, (baseline + g.yoff) * inv, (pen + g.xoff + static_cast<float>(g.w)) * inv,
                           (baseline + g.yoff + static_cast<float>(g.h)) * inv, static_cast<float>(g.ax) * atlasInv,
                           static_cast<float>(g.ay) * atlasInv, static_cast<float>(g.ax + g.w) * atlasInv,
                           static_cast<float>(g.ay + g.h) * atlasInv});
    }
    pen += g.advance;
    prev = cp;
  }
  // Closes the last line: empty text is one line high, and a trailing newline adds an empty line.
  lineEnds.push_back({out.quads.size(), pen});
  for (const auto& le : lineEnds) out.width = std::max(out.width, le.second * inv);
  out.height = static_cast<float>(lineEnds.size());
  std::size_t start = 0;
  for (const auto& [end, w] : lineEnds) {
    // With a widest line of 4 and this one 3, align 0.5 shifts by 0.5 and align 1 by 1.
    const float shift = (out.width - w * inv) * align;
    for (std::size_t q = start; q < end; ++q) {
      out.quads[q].x0 += shift;
      out.quads[q].x1 += shift;
    }
    start = end;
  }
  return out;
}

}  // namespace render::detail
