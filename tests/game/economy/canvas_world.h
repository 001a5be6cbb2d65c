// A bare world for screen tests: services with a recorder, the game's components and one canvas.
#pragma once

#include "game/register.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "services/recorder.h"
#include "services/services.h"

namespace economy_test {

constexpr float kDt = 1.0f / 60.0f;

struct CanvasWorld {
  services::Services svc;
  services::MemoryRecorder recorder;
  engine::World world;
  engine::GameObject* canvas = nullptr;

  CanvasWorld() {
    svc.SetRecorder(&recorder);
    world.log().ClearSinks();
    game::RegisterEngineAndGameComponents(world.registry());
    engine::CreationBatch batch(world);
    canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->AddComponent<engine::RectTransform>();
  }
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s / kDt + 0.5f); ++i) world.Frame(kDt);
  }
};

}  // namespace economy_test
