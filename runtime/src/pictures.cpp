/*
 * Draws a game world into an offscreen OpenGL context and saves it as a PNG. Create makes the
 * context first and the renderer after it, and fixes the picture size that each later shot draws,
 * reads back and writes. ModelDirFor stands apart and only joins a path.
 */
#include "pictures.h"

#include "runtime/runtime.h"

#include "render/context.h"
#include "render/png.h"
#include "render/renderer.h"
#include "render/scene_frame.h"

namespace app {

std::string ModelDirFor(const std::filesystem::path& dataDir) { return ((dataDir.empty() ? DefaultDataDir() : dataDir) / "models").string(); }

std::unique_ptr<Pictures> Pictures::Create(int width, int height, const std::string& modelDir, std::string* error) {
  std::unique_ptr<Pictures> p(new Pictures());
  p->width_ = width;
  p->height_ = height;
  p->context_ = render::HeadlessContext::Create(width, height, error);
  // An early return destroys the half-built object, whose destructor accepts a missing context or
  // renderer.
  if (!p->context_) return nullptr;
  render::RendererSettings settings;
  settings.modelDir = modelDir;
  p->renderer_ = std::make_unique<render::Renderer>(std::move(settings));
  if (!p->renderer_->Init(error)) return nullptr;
  return p;
}

Pictures::~Pictures() {
  // The renderer's GL objects go while their context is still current.
  if (context_) context_->MakeCurrent();
  renderer_.reset();
  context_.reset();
}

bool Pictures::Shoot(engine::World& world, const std::string& path) {
  context_->Bind();
  renderer_->Draw(render::BuildFrameDesc(world, width_, height_), width_, height_);
  return render::WritePng(path, width_, height_, context_->ReadPixels());
}

}  // namespace app
