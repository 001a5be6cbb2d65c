#pragma once
// Draws a FrameDesc with the GL context that is current; knows nothing of the scene graph or the game.

#include "render/frame.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render {

struct RendererSettings {
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::string fallbackFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  int msaaSamples = 4;       // lowered to what the driver offers; 0 or 1 = off
  int shadowMapSize = 1024;  // 0 = no shadow map
  // glTF models that replace built-in shapes (data/models); empty: built-in shapes only.
  std::string modelDir;
  // Figures drawn small in a running or idle pose become textured quads from an atlas baked on first use;
  // false draws every figure as a mesh.
  bool figureImpostors = true;
  // Where error lines go; stderr when empty.
  std::function<void(std::string_view)> log;
};

struct RenderStats {
  int drawCalls = 0;
  int instances = 0;  // mesh instances in view; a figure is one (its parts share one body instance)
  int impostors = 0;  // of those, figures drawn as impostor quads
  int glyphs = 0;
};

// GL objects belong to the context current at Init; keep it current when the renderer is destroyed.
class Renderer {
public:
  explicit Renderer(RendererSettings settings = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current GL 3.3 core context. False (with the reason) when shaders or buffers cannot be made.
  // A missing font is not a failure: one error line, and texts are skipped.
  bool Init(std::string* error = nullptr);
  // Draws into the framebuffer bound for drawing when called, with a viewport of width x height pixels.
  void Draw(const FrameDesc& frame, int width, int height);

  // Mesh names are known after Init.
  bool HasMesh(std::string_view name) const;
  std::vector<std::string> MeshNames() const;
  bool fontLoaded() const;
  // Size in pixels of a screen text at that font size (line height); zero when no font is loaded.
  Vec2 MeasureText(std::string_view utf8, float fontSize) const;
  const RenderStats& lastStats() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace render
