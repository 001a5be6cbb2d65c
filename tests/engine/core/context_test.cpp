// What lives for a world stays with it (prefs, the current world), what must outlive worlds lives
// in the one engine context (the handle table, the list of live worlds).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/context.h"
#include "engine/prefs.h"
#include "engine/store.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

using engine::PlayerPrefs;

TEST(EngineContext, PrefsBelongToTheirWorld) {
  auto first = std::make_unique<engine::World>();
  PlayerPrefs::SetInt("SceneSaved", 4);
  {
    engine::World second;  // now current: a world of its own starts empty
    EXPECT_FALSE(PlayerPrefs::HasKey("SceneSaved"));
    PlayerPrefs::SetInt("SceneSaved", 9);
    EXPECT_EQ(first->system<engine::PrefsSystem>().GetInt("SceneSaved", 0), 4);
  }
  EXPECT_EQ(PlayerPrefs::GetInt("SceneSaved"), 4);  // the first is current again, its table intact
  first.reset();
  engine::World next;
  EXPECT_FALSE(PlayerPrefs::HasKey("SceneSaved"));  // nothing left over from an ended world
}

TEST(EngineContext, BoundPrefsReachTheStoreOfTheirWorldOnly) {
  testing_support::TempDir dir;
  engine::StoreOptions options;
  options.directory = dir.path();
  engine::Store store(options);
  {
    engine::World bound;
    bound.system<engine::PrefsSystem>().Bind(&store);
    PlayerPrefs::SetInt("MusicOn", 0);
    EXPECT_EQ(PlayerPrefs::bound(), &store);
    {
      engine::World unbound;
      EXPECT_EQ(PlayerPrefs::bound(), nullptr);
      PlayerPrefs::SetInt("MusicOn", 1);
      PlayerPrefs::SetInt("SoundOn", 0);
    }
  }
  EXPECT_EQ(store.GetInt("MusicOn", -1), 0);
  EXPECT_FALSE(store.HasKey("SoundOn"));
}

TEST(EngineContext, ListsTheLiveWorldsNewestCurrentInAnyEndingOrder) {
  const size_t before = engine::EngineContext::Get().worlds().size();
  auto a = std::make_unique<engine::World>();
  auto b = std::make_unique<engine::World>();
  auto c = std::make_unique<engine::World>();
  EXPECT_EQ(engine::EngineContext::Get().worlds().size(), before + 3);
  EXPECT_EQ(&engine::World::Current(), c.get());
  b.reset();
  EXPECT_EQ(&engine::World::Current(), c.get());
  c.reset();
  EXPECT_EQ(&engine::World::Current(), a.get());
  a.reset();
  EXPECT_EQ(engine::EngineContext::Get().worlds().size(), before);
}

TEST(EngineContextDeathTest, TheCurrentWorldWithoutAnyIsAProgrammingError) {
  ASSERT_FALSE(engine::World::HasCurrent());
  EXPECT_DEATH(PlayerPrefs::GetInt("SceneSaved"), "engine: no World exists");
}

}  // namespace
