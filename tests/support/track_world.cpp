/*
 * Brings up a world with a running level and a stack of exactly the requested size, then empties
 * the log and the recorder so that a test sees only what it causes itself. The managers are
 * reached through their static instance handles, so stack() and game() rely on the objects made in
 * the constructor. Player prefs are shared outside the world and are wiped at both ends of its
 * life.
 */
#include "support/track_world.h"

#include <gtest/gtest.h>

#include "game/register.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "game/core/game_manager.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"

namespace track_test {

TrackWorld::TrackWorld(int figures) : log_(std::make_shared<engine::MemorySink>()) {
  services_.SetRecorder(&recorder_);
  services_.SetLog([](std::string_view) {});
  // Done before any manager exists, so none of them can pick up values left by an earlier test.
  engine::PlayerPrefs::DeleteAll();
  world_.log().AddSink(log_);
  game::RegisterEngineAndGameComponents(world_.registry());
  engine::Resources::Of(world_).SetRoot(STACKMEN_DATA_DIR);

  world_.CreateObject("GameManager")->AddComponent<game::GameManager>();
  {
    // The batch lasts until the closing brace, so the manager's Awake sees the prefab path and the
    // leader already in place.
    engine::CreationBatch batch(world_);
    auto* sm = world_.CreateObject("StackManager")->AddComponent<game::StackingManager>();
    sm->stackManPrefab.path = "prefabs/StackMan";
    engine::GameObject* prototype = engine::Resources::Of(world_).Load("prefabs/StackMan");
    // EXPECT and not ASSERT, because ASSERT returns from the function, which gtest does not allow
    // in a constructor.
    EXPECT_NE(prototype, nullptr);
    if (prototype) {
      engine::GameObject* leader = world_.Instantiate(*prototype, engine::Vec3(0.0f), prototype->transform().rotation());
      sm->myStackList.push_back(engine::Handle<engine::GameObject>::From(leader));
    }
  }
  Frames(3);  // the manager starts with its level's extra figures; they count themselves
  game().isPlaying = true;
  // Trims from the tail: going from 4 figures to 2 destroys index 3, then index 2. The size is
  // read again after each frame, and the leader is never removed.
  while (StackSize() > figures && StackSize() > 1) {
    Figure(static_cast<size_t>(StackSize() - 1))->DestroyStick();
    Frames(1);
  }
  if (StackSize() < figures) stack().CreateStacks(figures - StackSize());
  Frames(3);
  EXPECT_EQ(StackSize(), figures);
  // The manager keeps its own count beside the list, and a test may rely on either, so both must
  // agree before it starts.
  EXPECT_EQ(stack().stackmanCount, figures);
  log_->Clear();
  recorder_.Clear();
}

TrackWorld::~TrackWorld() { engine::PlayerPrefs::DeleteAll(); }

game::StackingManager& TrackWorld::stack() { return *game::StackingManager::instance.Get(); }
game::GameManager& TrackWorld::game() { return *game::GameManager::instance.Get(); }

// The name is relative to the prefabs folder. A prefab that fails to load marks the test as failed
// and gives nullptr, so the caller must be ready for it.
engine::GameObject* TrackWorld::Spawn(const std::string& prefab, engine::Vec3 at) {
  engine::GameObject* prototype = engine::Resources::Of(world_).Load("prefabs/" + prefab);
  EXPECT_NE(prototype, nullptr) << prefab;
  if (!prototype) return nullptr;
  return world_.Instantiate(*prototype, at, prototype->transform().rotation());
}

game::PlacementBehaviour* TrackWorld::Figure(size_t k) {
  auto& list = stack().myStackList;
  // Covers both an index past the end and a list entry whose object has been destroyed.
  if (k >= list.size() || !list[k].Get()) return nullptr;
  return list[k].Get()->GetComponent<game::PlacementBehaviour>();
}


int TrackWorld::StackSize() { return static_cast<int>(stack().myStackList.size()); }

}  // namespace track_test
