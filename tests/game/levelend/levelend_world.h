#pragma once
// The scene world for the level-end pieces: a services recorder and fresh in-memory prefs around
// it, and no figures spawning on start.
#include <string>

#include "services/recorder.h"
#include "services/services.h"
#include "support/scene_world.h"

namespace levelend_test {

using testing_support::RecordedServices;

class LevelEndWorld : public RecordedServices, public testing_support::SceneWorld {
 public:
  // `figures` figures stand in the level before start, 1 apart along -z; none spawn on start.
  explicit LevelEndWorld(int figures = 1) {
    engine::CreationBatch batch(world);
    AddManagers();
    save->StackLevel = 0;
    AddCameraRig();
    AddPlayer();
    AddStack(figures);
  }
  // The in-memory prefs are process-wide; leave none behind for the next test.
  ~LevelEndWorld() { engine::PlayerPrefs::DeleteAll(); }

  // The first frame (Awake and Start), then the run is live.
  void Begin() {
    world.Frame(kDt);
    gm->isPlaying = true;
  }

  size_t Live() const {
    size_t n = 0;
    for (const auto& h : sm->myStackList) n += h.Get() != nullptr;
    return n;
  }
};

}  // namespace levelend_test
