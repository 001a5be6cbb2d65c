/*
 * Opens an SDL window with a GL 3.3 core context and presents what is drawn into it. Create goes
 * from video subsystem to GL library, window and context, and a failed step returns null with the
 * reason in error when one is given. A frame then runs Bind, drawing, Swap.
 */
#include "render/context.h"

#include "render/sdl_api.h"
#include <epoxy/gl.h>

namespace render {

std::unique_ptr<WindowContext> WindowContext::Create(const WindowDesc& desc, std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error != nullptr) *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // Hold the GL library for the process: unloading it with the window would also unload the driver.
  static const bool glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
  if (!glLoaded) {
    if (error != nullptr) *error = std::string("SDL GL library: ") + SDL_GetError();
    return nullptr;
  }
  // SDL reads these attributes while creating the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // The renderer does its own multisampling offscreen, so the window needs none.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  // Owned from here on, so each early return below destroys whatever was already created.
  std::unique_ptr<WindowContext> ctx(new WindowContext());
  ctx->window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desc.width,
                                  desc.height, flags);
  if (ctx->window_ == nullptr) {
    if (error != nullptr) *error = std::string("SDL window: ") + SDL_GetError();
    return nullptr;
  }
  ctx->glContext_ = SDL_GL_CreateContext(ctx->window_);
  if (ctx->glContext_ == nullptr) {
    if (error != nullptr) *error = std::string("SDL GL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(ctx->window_, ctx->glContext_);
  // epoxy reports major * 10 + minor, so 3.3 gives 33; it asks the current context, hence
  // MakeCurrent first.
  if (epoxy_gl_version() < 33) {
    if (error != nullptr) *error = "window context is older than GL 3.3";
    return nullptr;
  }
  // Adaptive vsync first, then plain vsync, then none.
  if (desc.vsync) {
    ctx->vsyncOn_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  }
  if (!ctx->vsyncOn_) SDL_GL_SetSwapInterval(0);
  return ctx;
}

WindowContext::~WindowContext() {
  // The context goes before the window it was created for; either is null after a partly failed
  // Create.
  if (glContext_ != nullptr) SDL_GL_DeleteContext(glContext_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void WindowContext::MakeCurrent() { SDL_GL_MakeCurrent(window_, glContext_); }

void WindowContext::Bind() {
  MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  int w = 0, h = 0;
  // Pixels, not window units: on a 2x high-DPI display an 800x600 window needs a 1600x1200
  // viewport.
  DrawableSize(&w, &h);
  glViewport(0, 0, w, h);
}

void WindowContext::Swap() { SDL_GL_SwapWindow(window_); }

void WindowContext::DrawableSize(int* width, int* height) const { SDL_GL_GetDrawableSize(window_, width, height); }

}  // namespace render
