#pragma once
// Offscreen pictures of a running game: one headless GL context and renderer, reused per shot.
#include <filesystem>
#include <memory>
#include <string>

namespace engine {
class World;
}
namespace render {
class HeadlessContext;
class Renderer;
}  // namespace render

namespace app {

// The models folder of a data folder (empty: the game's default data folder).
std::string ModelDirFor(const std::filesystem::path& dataDir);

class Pictures {
 public:
  // Null with the reason in *error when no offscreen OpenGL context can be made.
  // modelDir: the data folder's models (see RendererSettings).
  static std::unique_ptr<Pictures> Create(int width, int height, const std::string& modelDir, std::string* error);
  ~Pictures();
  // Draws the world as it stands and writes it as a PNG; false when the file cannot be written.
  bool Shoot(engine::World& world, const std::string& path);

 private:
  Pictures() = default;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<render::HeadlessContext> context_;
  std::unique_ptr<render::Renderer> renderer_;
};

}  // namespace app
