// Passers-by alternate strolling and standing for as long as they live, inside the city wherever it
// stands; name labels show one of the eight names.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "city_world.h"
#include "game/idle/passers_by.h"

using idle_test::CityWorld;

namespace {

TEST(PassersBy, AlternateWalkingThreeToTenSecondsAndStandingOneToThree) {
  CityWorld w(engine::Vec3(0.0f, 0.0f, 1.0f));
  w.Begin(10.0f);
  engine::GameObject* npc = w.Child("PassersBy/Npc1");
  ASSERT_NE(npc, nullptr);
  const auto* follower = npc->GetComponent<engine::PathFollower>();
  auto* anim = npc->GetComponentInChildren<engine::Animator>();
  // Lengths of the walking and standing spells, measured every twentieth of a second for a minute.
  constexpr float kStep = 0.05f;
  bool walking = follower->speed > 0.0f;
  float since = 0.0f;
  int walks = 0, stands = 0;
  for (int f = 0; f < 60 * 20; ++f) {
    w.Frames(1, kStep);
    since += kStep;
    const bool now = follower->speed > 0.0f;
    if (now) {
      EXPECT_GE(follower->speed, 0.25f);
      EXPECT_LE(follower->speed, 0.65f);
    }
    EXPECT_EQ(anim->GetBool("Walk"), now);
    EXPECT_EQ(anim->GetBool("waitIdle"), !now);
    if (now == walking) continue;
    if (walks + stands > 0) {  // the first spell may have begun before the count
      if (walking) {
        EXPECT_GE(since, 3.0f - kStep);
        EXPECT_LE(since, 10.0f + kStep);
      } else {
        EXPECT_GE(since, 1.0f - kStep);
        EXPECT_LE(since, 3.0f + kStep);
      }
    }
    (walking ? walks : stands) += 1;
    walking = now;
    since = 0.0f;
  }
  EXPECT_GE(walks, 3);
  EXPECT_GE(stands, 3);
}

TEST(PassersBy, NameLabelsShowOneOfTheEightNames) {
  CityWorld w(engine::Vec3(0.0f, 0.0f, 1.0f));
  w.Begin(10.0f);
  const std::set<std::string> names = {"BOB", "JOHN", "MIKE", "AMY", "TONY", "ANDY", "ANNA", "ROY"};
  for (const char* npc : {"PassersBy/Npc1/Name", "PassersBy/Npc2/Name", "PassersBy/Npc3/Name"}) {
    engine::GameObject* label = w.Child(npc);
    ASSERT_NE(label, nullptr) << npc;
    EXPECT_EQ(names.count(label->GetComponent<engine::TextMesh>()->text), 1u) << npc;
    EXPECT_EQ(label->GetComponent<game::RandomNameGenarator>()->Names.size(), 8u);
  }
}

TEST(PassersBy, StrollInsideTheCityWhereverALevelPutsIt) {
  CityWorld w(engine::Vec3(0.0f, 0.0f, 1.0f));
  const engine::Vec3 cityAt(0.0f, 0.0f, 62.0f);  // where a level template stands it
  w.city->transform().SetPosition(cityAt);
  w.Begin(10.0f);
  w.Seconds(20.0f);
  for (const char* name : {"PassersBy/Npc1", "PassersBy/Npc2", "PassersBy/Npc3"}) {
    const engine::Vec3 p = w.Child(name)->transform().position() - cityAt;
    EXPECT_LE(std::abs(p.x), 8.0f) << name;  // inside the city's walls
    EXPECT_GE(p.z, -3.4f) << name;
    EXPECT_LE(p.z, 51.0f) << name;
  }
}

}  // namespace
