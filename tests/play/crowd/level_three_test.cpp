// Level 3 in the real data: a crowd that is never steered still takes a door of every pair, and
// the spike row before the colour-area zone rises once the zone is filled.
#include <memory>

#include <gtest/gtest.h>

#include "runtime/autopilot.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "game/crowd/crowd_colors.h"
#include "game/crowd/crowd_elements.h"
#include "game/runner/stacking_manager.h"
#include "game/track/kinetic_props.h"
#include "support/game_fixture.h"

namespace {

app::GameOptions LevelThree() {
  app::GameOptions o;
  o.level = 3;
  return o;
}

TEST(LevelThree, ACrowdHeldStillTakesOneDoorOfEveryPair) {
  testing_support::GameFixture g(LevelThree());
  g.Boot();
  g.Seconds(0.5f);
  g.input().Down({540.0f, 600.0f});
  g.Frames(1);
  g.input().Up({540.0f, 600.0f});
  g.Seconds(5.5f);  // past the pairs at z 10 and 20, with no finger on the screen
  int taken = 0;
  for (game::DoorBehaviour* door : engine::World::Current().FindObjectsOfType<game::DoorBehaviour>()) {
    if (door->transform().position().z > 21.0f) continue;
    EXPECT_FALSE(door->GetComponent<engine::Collider>()->enabled()) << door->gameObject().name();
    taken += door->myText->enabled() ? 0 : 1;
  }
  EXPECT_EQ(taken, 2) << "one door of each of the two pairs";
}

TEST(LevelThree, TheSpikeRowRisesOnceTheZoneIsFilled) {
  testing_support::GameFixture g(LevelThree());
  g.Boot();
  g.runtime().AddInputSource(std::make_shared<app::Autopilot>());
  game::PickerSpineArea* spikes = nullptr;
  for (int i = 0; i < 60 * 25 && !spikes; ++i) {
    g.Frames(1);
    if (game::CrowdManager* crowd = game::CrowdManager::instance.Get()) spikes = crowd->lastSpineArea.Get();
  }
  ASSERT_NE(spikes, nullptr) << "the crowd passes the spike row";
  g.Seconds(5.0f);
  EXPECT_FALSE(spikes->GetComponent<engine::Collider>()->enabled());
  for (const auto& h : spikes->spineList) EXPECT_NEAR(h->transform().localPosition().y, 0.26f, 1e-3f);
}

}  // namespace
