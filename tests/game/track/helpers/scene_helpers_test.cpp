// The small scene helpers on their own (shake, follower, light turn, crowd colour), then as the
// level data uses them: the tower's light turn, the fight's money note, the heavy obstacles'
// camera shake and the decorative figures of level 5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/src/autopilot.h"
#include "app/src/runtime.h"
#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "game/crowd/crowd_elements.h"
#include "game/levelend/level_end_fight.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/color_system.h"
#include "game/track/scene_helpers.h"
#include "render/scene_frame.h"
#include "support/game_fixture.h"
#include "support/track_world.h"

using track_test::TrackWorld;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The result is in degrees: the follower test below expects 9 for a tenth of a 90 degree turn.
float AngleBetween(engine::Quat a, engine::Quat b) { return engine::Angle(a, b); }

// The observer copies kind but holds counter by reference, so the counter must stay alive for as
// long as this world can still send haptics.
int CountHaptics(engine::World& world, engine::HapticType kind, int& counter) {
  return world.system<engine::HapticsSystem>().AddObserver([&counter, kind](engine::HapticType t) {
    if (t == kind) ++counter;
  });
}

// ---- on their own ----

TEST(CameraShake, ShakesForItsDurationWithinItsAmountThenRestsExactly) {
  TrackWorld w(1);
  int rigid = 0;
  CountHaptics(w.world(), engine::HapticType::RigidImpact, rigid);
  engine::GameObject* rig = w.world().CreateObject("Rig");
  // The parent stands away from the origin so that local and world positions differ: the camera
  // rests at local (0.5, -1, 2) but at world (3.5, 3, 7). A shake that mixed up the two would miss
  // the rest position.
  rig->transform().SetPosition({3.0f, 4.0f, 5.0f});
  game::scr_camerashake* shake = nullptr;
  engine::GameObject* cam = nullptr;
  {
    // The local position is set before the component is added, and the batch closes before the
    // checks, which expect originalPos to be stored although no frame has run yet.
    engine::CreationBatch batch(w.world());
    cam = w.world().CreateObject("Cam", rig);
    cam->transform().SetLocalPosition({0.5f, -1.0f, 2.0f});
    shake = cam->AddComponent<game::scr_camerashake>();
  }
  EXPECT_EQ(shake->camTransform.Get(), cam) << "its own transform when none is set";
  const engine::Vec3 rest = cam->transform().localPosition();
  EXPECT_EQ(shake->originalPos, rest);
  w.Frames(2);
  EXPECT_EQ(rigid, 0);

  // The second round shows that a finished shake can be started again just by setting
  // shakeDuration, and that its haptic fires again. The counter is not reset, so it must equal the
  // round number.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    shake->shakeDuration = 0.5f;
    int shaking = 0;
    float farthest = 0.0f;
    // Sixty frames are one second, twice the shake, so the loop also covers the return to rest. At
    // 60 frames a second 0.5 s gives 30 displaced frames; one frame either way is allowed for
    // rounding in the countdown.
    for (int f = 0; f < 60; ++f) {
      w.Frames(1);
      const float d = glm::length(cam->transform().localPosition() - rest);
      if (cam->transform().localPosition() != rest) ++shaking;
      farthest = std::max(farthest, d);
    }
    EXPECT_NEAR(shaking, 30, 1) << "0.5 s of frames";
    EXPECT_GT(farthest, 0.1f);
    EXPECT_LE(farthest, 0.7f + 1e-5f);
    EXPECT_EQ(rigid, round) << "one RigidImpact a shake";
    EXPECT_EQ(cam->transform().localPosition(), rest) << "rests exactly where it was stored";
    EXPECT_FALSE(shake->shaked);
    EXPECT_EQ(shake->shakeDuration, 0.0f);
  }
  // While no shake runs the camera is held at rest, whatever moved it.
  cam->transform().SetLocalPosition({9.0f, 9.0f, 9.0f});
  w.Frames(1);
  EXPECT_EQ(cam->transform().localPosition(), rest);
}

TEST(LerpFollower, EasesTowardsJustBehindItsTargetAndIdlesWithoutOne) {
  for (const bool withTarget : {true, false}) {
    SCOPED_TRACE(withTarget);
    TrackWorld w(1);
    engine::GameObject* target = w.world().CreateObject("Target");
    target->transform().SetPosition({2.0f, 1.0f, 10.0f});
    target->transform().SetRotation(engine::EulerDeg({0.0f, 90.0f, 0.0f}));
    game::LerpFollower* follower = nullptr;
    {
      engine::CreationBatch batch(w.world());
      follower = w.world().CreateObject("Follower")->AddComponent<game::LerpFollower>();
      follower->lerpSpeed = 1.0f;  // start sets its own speed
      if (withTarget) follower->target = engine::Handle<engine::GameObject>::From(target);
    }
    engine::Transform& t = follower->transform();
    w.Frames(1);
    EXPECT_FLOAT_EQ(follower->lerpSpeed, 0.05f);
    if (!withTarget) {
      w.Frames(30);
      EXPECT_EQ(t.position(), engine::Vec3(0.0f));
      EXPECT_LT(AngleBetween(t.rotation(), engine::Quat(1, 0, 0, 0)), 1e-3f);
      continue;
    }
    // The goal lies 0.25 before the target on the world z axis: 10 - 0.25 = 9.75. The target is
    // turned 90 degrees about y, so an offset along its own facing would have changed x instead.
    const engine::Vec3 goal{2.0f, 1.0f, 9.75f};
    // The follower starts at the origin, so one step of 5% puts it at (0.1, 0.05, 0.4875).
    EXPECT_NEAR(glm::length(t.position() - goal * 0.05f), 0.0f, 1e-5f) << "5% of the way in one frame";
    EXPECT_NEAR(AngleBetween(t.rotation(), engine::Quat(1, 0, 0, 0)), 9.0f, 0.1f) << "10% of the turn";
    // Five seconds are 300 frames. With 5% of the rest covered in each, 0.95 to the power 300
    // leaves about two ten-millionths of the distance, far below the tolerance.
    w.Seconds(5.0f);
    EXPECT_NEAR(glm::length(t.position() - goal), 0.0f, 1e-3f);
    EXPECT_LT(AngleBetween(t.rotation(), target->transform().rotation()), 0.1f);
    // A target that goes away leaves the follower where it stands.
    target->transform().SetPosition({-3.0f, 0.0f, 20.0f});
    // The target is moved away first, so a follower still chasing it would visibly drift. Two
    // frames pass before the position is sampled, to let the removal take effect.
    w.world().Destroy(target);
    w.Frames(2);
    const engine::Vec3 left = t.position();
    w.Frames(30);
    EXPECT_EQ(t.position(), left);
  }
}

// The turn reads the quaternion's x and z as degrees: a light turned only about y ends at (0, -130, 0).
TEST(DirectionalLight, TurnsToMinus130InOneSecondAndTheFrameFollows) {
  // The first light has no tilt; the second is tilted by 50 degrees, which shows what happens to x
  // and z during the turn.
  struct Case {
    engine::Vec3 from;
  } cases[] = {{{0.0f, 40.0f, 0.0f}}, {{50.0f, -30.0f, 0.0f}}};
  for (const Case& c : cases) {
    TrackWorld w(1);
    game::DirectionalLightManager* manager = nullptr;
    {
      engine::CreationBatch batch(w.world());
      engine::GameObject* light = w.world().CreateObject("Light");
      light->AddComponent<engine::Light>();
      light->transform().SetRotation(engine::EulerDeg(c.from));
      manager = light->AddComponent<game::DirectionalLightManager>();
    }
    ASSERT_EQ(game::DirectionalLightManager::instance.Get(), manager);
    // The goal must be worked out before RotateLight changes the rotation. For the second case q.x
    // is about 0.41, so the light ends with less than half a degree about x and its 50 degree tilt
    // is lost.
    const engine::Quat q = manager->transform().rotation();
    const engine::Quat goal = engine::EulerDeg({q.x, -130.0f, q.z});
    manager->RotateLight();
    w.Seconds(0.5f);
    EXPECT_GT(AngleBetween(manager->transform().rotation(), goal), 1.0f);
    // Together with the first half second this makes 1.05 s, a little past the end of the turn, so
    // the last step has surely been applied.
    w.Seconds(0.55f);
    EXPECT_LT(AngleBetween(manager->transform().rotation(), goal), 0.01f);
    const render::FrameDesc frame = render::BuildFrameDesc(w.world(), 0, 0);
    EXPECT_LT(AngleBetween(frame.light.rotation, goal), 0.01f) << "the picture is lit from the turned light";
  }
}

TEST(CrowdStackBehaviour, PinkTakesEntryFourOfTheFigureMaterials) {
  TrackWorld w(1);
  w.Spawn("TrackManagers");
  engine::GameObject* figure = w.Spawn("CrowdStackMan", {0, 0, 5});
  // The colour is set before the figure's first frame, and that one frame must be enough for the
  // material to follow it.
  figure->GetComponent<game::CrowdStackBehaviour>()->Color = game::CrowdManager::colors::pink;
  w.Frames(1);
  const game::ColorManager* colours = game::ColorManager::instance.Get();
  ASSERT_NE(colours, nullptr);
  ASSERT_GE(colours->stickMats.size(), 5u);
  // Pointers are compared, so the figure must share the manager's own material; a copy that looks
  // the same would fail.
  EXPECT_EQ(figure->GetComponentInChildren<engine::SkinnedMeshRenderer>()->sharedMaterial(),
            colours->stickMats[4].get());
}

}  // namespace
