#pragma once
// A crowd scene: the managers and colour tables, the camera rig, the player movement, a stack
// manager spawning crowd figures, the crowd centre, and figures of chosen colours around it.
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/prefs.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/crowd_elements.h"
#include "game/levelend/levelend_world.h"
#include "game/track/color_system.h"

namespace crowd_test {

using Colors = game::CrowdManager::colors;

class CrowdWorld : public levelend_test::RecordedServices, public testing_support::SceneWorld {
 public:
  CrowdWorld() {
    engine::CreationBatch batch(world);
    AddManagers();
    save->StackLevel = 0;  // no extra figures on start
    Prefab("prefabs/TrackManagers");
    AddCameraRig();
    pm = world.CreateObject("Player")->AddComponent<game::PlayerMovement>();
    AddStack(0);
    sm->stackManPrefab.path = "prefabs/CrowdStackMan";
    centre = world.CreateObject("CrowdCentre");
    crowd = centre->AddComponent<game::CrowdManager>();
    pull = centre->AddComponent<game::CrowdMovementManager>();
    auto* box = centre->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = engine::Vec3(0.1f, 1.0f, 0.3f);
    auto* rb = centre->AddComponent<engine::Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
  }
  ~CrowdWorld() { engine::PlayerPrefs::DeleteAll(); }

  // Figures of the given colours, in list order, in rows of five behind the centre.
  void AddFigures(const std::vector<Colors>& colours) {
    for (Colors c : colours) {
      const size_t i = sm->myStackList.size();
      const engine::Vec3 at{0.3f * static_cast<float>(i % 5) - 0.6f, 0.0f, -0.3f * static_cast<float>(i / 5) - 0.5f};
      engine::GameObject* f = Prefab("prefabs/CrowdStackMan", at);
      f->GetComponent<game::CrowdStackBehaviour>()->Color = c;
      sm->myStackList.push_back(engine::Handle<engine::GameObject>::From(f));
    }
  }
  void AddFigures(Colors c, int n) { AddFigures(std::vector<Colors>(static_cast<size_t>(n), c)); }

  // The first frame (Awake and Start), then the run is live.
  void Begin() {
    world.Frame(kDt);
    gm->isPlaying = true;
  }

  int Count(Colors c) const {
    int n = 0;
    for (const auto& h : sm->myStackList) {
      Colors fc{};
      if (engine::GameObject* g = h.Get(); g && game::CrowdManager::ColorOf(*g, fc) && fc == c) ++n;
    }
    return n;
  }
  int Live() const {
    int n = 0;
    for (const auto& h : sm->myStackList) n += h.Get() != nullptr;
    return n;
  }
  bool Failed() const { return gm->result == game::GameManager::Result::Failed; }

  game::DoorBehaviour* Door(engine::Vec3 at, Colors c, game::CrowdManager::mathType op, int32_t n) {
    engine::GameObject* g = Prefab("prefabs/MathDoor", at);
    auto* d = g->GetComponent<game::DoorBehaviour>();
    d->gateColor = c;
    d->mathType = op;
    d->number = n;
    return d;
  }

  engine::GameObject* centre = nullptr;
  game::CrowdManager* crowd = nullptr;
  game::CrowdMovementManager* pull = nullptr;
};

}  // namespace crowd_test
