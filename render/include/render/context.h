#pragma once
// GL 3.3 core contexts: an offscreen one for tests, tools and headless play, and an SDL2 window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace render {

// A context without any display: EGL surfaceless first, then OSMesa. Renders into its own framebuffer object.
class HeadlessContext {
public:
  // Null with a reason in *error when no backend gives a GL 3.3 core context.
  // STACKMEN_GL_BACKEND=egl or =osmesa forces one backend.
  static std::unique_ptr<HeadlessContext> Create(int width, int height, std::string* error = nullptr);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  void MakeCurrent();
  // Makes the context current and binds its framebuffer as the draw target.
  void Bind();
  void Resize(int width, int height);
  // RGBA8, bottom row first (GL order).
  std::vector<std::uint8_t> ReadPixels();

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& backend() const { return backend_; }  // "egl-surfaceless" or "osmesa"
  const std::string& glRenderer() const { return glRenderer_; }

  struct Impl;

private:
  HeadlessContext() = default;
  void MakeFramebuffer();
  void FreeFramebuffer();

  std::unique_ptr<Impl> impl_;
  int width_ = 0;
  int height_ = 0;
  unsigned fbo_ = 0;
  unsigned colorRb_ = 0;
  unsigned depthRb_ = 0;
  std::string backend_;
  std::string glRenderer_;
};

struct WindowDesc {
  std::string title = "Stackmen";
  int width = 540;  // portrait, in window points
  int height = 960;
  bool resizable = true;
  bool vsync = true;
};

// An SDL2 window with a GL 3.3 core context. Input and the loop belong to the caller.
class WindowContext {
public:
  static std::unique_ptr<WindowContext> Create(const WindowDesc& desc, std::string* error = nullptr);
  ~WindowContext();
  WindowContext(const WindowContext&) = delete;
  WindowContext& operator=(const WindowContext&) = delete;

  void MakeCurrent();
  // Binds the window's framebuffer as the draw target.
  void Bind();
  void Swap();
  // The viewport size in pixels (larger than the window size on high-DPI screens).
  void DrawableSize(int* width, int* height) const;
  SDL_Window* window() const { return window_; }
  bool vsyncOn() const { return vsyncOn_; }

private:
  WindowContext() = default;
  SDL_Window* window_ = nullptr;
  void* glContext_ = nullptr;
  bool vsyncOn_ = false;
};

}  // namespace render
