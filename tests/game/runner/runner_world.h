#pragma once
// The scene world for the runner's components: the camera rig placed behind the player with its
// counter, the player's chain movement wired, the rainbow material, and trigger volumes to run into.
#include <string>

#include "engine/animator.h"
#include "engine/particles.h"
#include "support/scene_world.h"

namespace runner_test {

struct WorldOptions {
  int stackLevel = 0;      // figures spawned on start = 5 × this
  int placedFigures = 1;   // figures in the level before start, 1 apart along -z from the origin
  bool playing = true;     // GameManager.isPlaying after the first frame
  bool oribelInput = false;
  float swerveSpeed = 0.25f;
};

// The services come first and outlive the world, whose components reach them to the end.
class RunnerWorld : public testing_support::RecordedServices, public testing_support::SceneWorld {
 public:
  explicit RunnerWorld(WorldOptions o = {}) : options(o) {
    engine::CreationBatch batch(world);
    AddManagers();
    AddCameraRig();
    rig->transform().SetPosition({0.0f, 4.2f, -6.2f});
    cam->offset = {0.0f, 4.2f, -6.2f};
    counter = world.CreateObject("Counter");
    counter->AddComponent<engine::TextMesh>();
    cam->counterSprite = engine::Handle<engine::GameObject>::From(counter);
    AddPlayer();
    pm->snakeMovement = engine::Handle<game::SnakeMovement>::From(snake);
    AddStack(o.placedFigures);
    sm->RainbowMat = engine::Resources::Of(world).Get<engine::Material>("materials/Rainbow");
  }

  // The first frame: values set after Awake, then Start runs.
  void Begin(float dt = kDt) {
    remote->oribelInput = options.oribelInput;
    remote->swerveSpeed = options.swerveSpeed;
    save->StackLevel = options.stackLevel;
    world.Frame(dt);
    gm->isPlaying = options.playing;
  }

  game::PlacementBehaviour* Pb(size_t i) const {
    engine::GameObject* g = At(i);
    return g ? g->GetComponent<game::PlacementBehaviour>() : nullptr;
  }

  // A static trigger volume with a tag and, optionally, a coloured material.
  engine::Collider* Volume(const std::string& tag, engine::Vec3 at, const engine::Color* color = nullptr,
                           bool skinned = false) {
    engine::GameObject* g = world.CreateObject(tag);
    g->SetTag(tag);
    g->transform().SetPosition(at);
    auto* box = g->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    if (color) {
      if (skinned) {
        engine::GameObject* body = world.CreateObject("Body", g);
        body->AddComponent<engine::SkinnedMeshRenderer>()->SetSharedMaterial(engine::Material::Create("toony", *color));
      } else {
        g->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(engine::Material::Create("toony", *color));
      }
    }
    return box;
  }

  WorldOptions options;
  engine::GameObject* counter = nullptr;
};

// The figures' shared material colour.
inline engine::Color FigureColor(RunnerWorld& w) {
  return engine::Resources::Of(w.world).Get<engine::Material>("materials/StickMan")->color();
}

}  // namespace runner_test
