#pragma once
// The thin bar at the top of the run: how far the leader has come from where it started to the
// level's finish (the runway's finish line, the crowd's level end, or the fight's colour areas).
#include <cstdint>
#include <optional>

#include "engine/reflect.h"

namespace engine {
class Image;
}

namespace game {

class LevelProgressBar : public engine::Component {
  ENGINE_COMPONENT(LevelProgressBar)
 public:
  static void Describe(engine::TypeBuilder<LevelProgressBar>& t);
  void Update() override;

  engine::Handle<engine::Image> fill;  // a horizontally filled image

 private:
  std::optional<float> startZ_;
  std::optional<float> finishZ_;
  // The scene as it was when no finish was found; searched again only once the scene changed.
  uint64_t finishMissingAt_ = 0;
};

}  // namespace game
