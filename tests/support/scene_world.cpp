/*
 * Builds a runner scene in a bare engine world, one part at a time. The constructor sets up the
 * log, components, resources, touch input and haptics observer. The Add methods then create
 * objects and keep raw pointers to their components, which stay null until the matching method has
 * run.
 */
#include "support/scene_world.h"

namespace testing_support {

SceneWorld::SceneWorld() {
  // Earlier sinks are dropped, so the world's log lines go to the memory sink alone.
  world.log().ClearSinks();
  log = std::make_shared<engine::MemorySink>();
  world.log().AddSink(log);
  game::RegisterEngineAndGameComponents(world.registry());
  engine::Resources& res = engine::Resources::Of(world);
  res.SetRoot(STACKMEN_DATA_DIR);
  std::vector<std::string> tags = engine::EngineTags();
  for (const std::string& t : game::GameTags()) tags.push_back(t);
  res.SetOptions(engine::CheckOptions{tags, true});
  input = std::make_shared<engine::ManualInputSource>();
  world.system<engine::InputSystem>().AddSource(input);
  // The callback writes to this object's haptics list; the returned id is what the destructor
  // needs to take it out again.
  hapticObserver =
      world.system<engine::HapticsSystem>().AddObserver([this](engine::HapticType t) { haptics.push_back(t); });
}

// The world is declared before the haptics list and so outlives it. Without this removal, the
// observer would stay registered after the list it writes to is gone.
SceneWorld::~SceneWorld() {
  if (auto* h = world.findSystem<engine::HapticsSystem>()) h->RemoveObserver(hapticObserver);
}

void SceneWorld::AddManagers() {
  remote = world.CreateObject("RemoteManager")->AddComponent<game::RemoteManager>();
  save = world.CreateObject("SaveManager")->AddComponent<game::SaveManager>();
  gm = world.CreateObject("GameManager")->AddComponent<game::GameManager>();
}

void SceneWorld::AddCameraRig() {
  rig = world.CreateObject("CameraRig");
  cam = rig->AddComponent<game::CameraFollow>();
  engine::GameObject* camObj = world.CreateObject("Main Camera", rig);
  camObj->SetTag("MainCamera");
  camera = camObj->AddComponent<engine::Camera>();
}

void SceneWorld::AddPlayer() {
  engine::GameObject* player = world.CreateObject("Player");
  pm = player->AddComponent<game::PlayerMovement>();
  snake = player->AddComponent<game::SnakeMovement>();
}

// Three figures stand at z = 0, -1 and -2, in list order, so index 0 is the front one. They are
// put straight into the list.
void SceneWorld::AddStack(int placedFigures) {
  sm = world.CreateObject("StackManager")->AddComponent<game::StackingManager>();
  sm->stackManPrefab.path = "prefabs/StackMan";
  for (int i = 0; i < placedFigures; ++i)
    sm->myStackList.push_back(engine::Handle<engine::GameObject>::From(Figure({0.0f, 0.0f, -static_cast<float>(i)})));
}

engine::GameObject* SceneWorld::Prefab(const std::string& path, engine::Vec3 at) {
  engine::GameObject* proto = engine::Resources::Of(world).Load(path);
  // Instances get this fixed rotation, not the one stored in the prefab.
  return world.Instantiate(*proto, at, engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void SceneWorld::Frames(int n, float dt) {
  for (int i = 0; i < n; ++i) world.Frame(dt);
}

engine::GameObject* SceneWorld::At(size_t i) const {
  // An index past the end and a handle whose object is gone both give nullptr. AddStack must have
  // run, since sm is null before it.
  return i < sm->myStackList.size() ? sm->myStackList[i].Get() : nullptr;
}

size_t SceneWorld::HapticCount(engine::HapticType t) const {
  size_t n = 0;
  for (auto h : haptics) n += h == t;
  return n;
}

}  // namespace testing_support
