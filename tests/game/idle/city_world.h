#pragma once
// The city as the levels hold it (prefabs/City and prefabs/CityCanvas) with the city figure standing
// where a test puts it, after the merge: the stack has ended and carries `money`.
#include <string>

#include "engine/store.h"
#include "game/core/save_manager.h"
#include "game/idle/idle_movement.h"
#include "game/idle/spend_areas.h"
#include "services/recorder.h"
#include "services/services.h"
#include "support/scene_world.h"
#include "support/temp_dir.h"

namespace idle_test {

// Where the city prefab puts its areas (row r at z = 4 + 7 r; main at x = -2.5, environment at +2.5).
inline engine::Vec3 MainAreaAt(int row) { return {-2.5f, 0.0f, 4.0f + 7.0f * static_cast<float>(row)}; }
inline engine::Vec3 EnvAreaAt(int row) { return {2.5f, 0.0f, 4.0f + 7.0f * static_cast<float>(row)}; }

using testing_support::RecordedServices;

// A save store in a fresh folder, bound as the game's save target for as long as it lives, so a test
// that stops early never leaves the game writing to a store that is gone.
struct BoundStore {
  BoundStore() : store(Options(dir)) { game::SaveManager::BindStore(&store); }
  ~BoundStore() { game::SaveManager::BindStore(nullptr); }
  BoundStore(const BoundStore&) = delete;
  BoundStore& operator=(const BoundStore&) = delete;

  testing_support::TempDir dir;
  engine::Store store;

 private:
  static engine::StoreOptions Options(const testing_support::TempDir& in) {
    engine::StoreOptions o;
    o.directory = in.path();
    return o;
  }
};

class CityWorld : public RecordedServices, public testing_support::SceneWorld {
 public:
  explicit CityWorld(engine::Vec3 figureAt) {
    engine::CreationBatch batch(world);
    AddManagers();
    save->StackLevel = 0;
    AddCameraRig();
    AddPlayer();
    AddStack(1);
    city = Prefab("prefabs/City");
    canvas = Prefab("prefabs/CityCanvas");
    joystick = canvas->transform().Find("FloatingJoystick") ? &canvas->transform().Find("FloatingJoystick")->gameObject() : nullptr;
    if (joystick) joystick->SetActive(true);
    if (engine::Transform* walls = city->transform().Find("Colliders")) walls->gameObject().SetActive(true);
    figureObject = Prefab("prefabs/LevelEndStackMan", figureAt);
    figure = figureObject->GetComponent<game::IdleMovement>();
  }
  ~CityWorld() { engine::PlayerPrefs::DeleteAll(); }

  // The first frame: stored totals set before it are what the areas start from.
  void Begin(float money) {
    pm->gameObject().SetActive(false);
    world.Frame(kDt);
    gm->isPlaying = true;
    sm->isEnded = true;
    sm->colorMoney = money;
  }

  template <class T>
  T* Area(const std::string& path) const {
    engine::Transform* t = city->transform().Find(path);
    return t ? t->gameObject().GetComponent<T>() : nullptr;
  }
  game::SpendAreaBehaviour* Main(const std::string& n) const { return Area<game::SpendAreaBehaviour>("Areas/SpendArea" + n); }
  game::EnviromentSpendArea* Env(const std::string& n) const {
    return Area<game::EnviromentSpendArea>("EnviromentAreas/EnviromentArea" + n);
  }
  engine::GameObject* Child(const std::string& path) const {
    engine::Transform* t = city->transform().Find(path);
    return t ? &t->gameObject() : nullptr;
  }

  engine::GameObject* city = nullptr;
  engine::GameObject* canvas = nullptr;
  engine::GameObject* joystick = nullptr;
  engine::GameObject* figureObject = nullptr;
  game::IdleMovement* figure = nullptr;
};

}  // namespace idle_test
