/*
 * These tests drive the runner's camera by hand and compare the rig's position, rotation and field
 * of view with numbers worked out in the test. Each one builds its own world and goes through
 * Still first, so any later change comes from the camera and not from a running leader. A test
 * then places the first figure or calls a camera method, steps the world, and reads the result.
 * Waiting times are a little longer than the eased moves, because a value read earlier would be
 * one from halfway.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween.h"
#include "runner_world.h"

using runner_test::RunnerWorld;
using runner_test::WorldOptions;

namespace {

// Begin has to come first, so that Start has run by the time the handle is cleared. Clearing it
// detaches the figure from the movement code but leaves it in the world, and At(0) still returns
// it.
void Still(RunnerWorld& w) {
  w.Begin();
  w.pm->mainCharacter.Reset();  // the leader only moves when a test moves it
}

TEST(CameraFollowRun, TrailsInHeightAndDepthAtFixedSideways) {
  RunnerWorld w;
  Still(w);
  w.Seconds(2.1f);  // the ease-in of smoothSpeed is over
  ASSERT_FLOAT_EQ(w.cam->smoothSpeed, 0.125f);
  // The x of 1 is there to be ignored: the rig's goal becomes (0, 4.7, 13.8), from 0.5 + 4.2 in
  // height and 20 - 6.2 in depth.
  w.At(0)->transform().SetPosition({1.0f, 0.5f, 20.0f});
  const engine::Vec3 before = w.rig->transform().position();
  w.Frames(1);
  const engine::Vec3 desired{0.0f, 0.5f + 4.2f, 20.0f - 6.2f};
  // One frame closes an eighth of the remaining gap, so the start has to be read before the frame.
  const engine::Vec3 expected = before + (desired - before) * 0.125f;
  const engine::Vec3 p = w.rig->transform().position();
  EXPECT_NEAR(p.x, expected.x, 1e-4f);
  EXPECT_NEAR(p.y, expected.y, 1e-4f);
  EXPECT_NEAR(p.z, expected.z, 1e-4f);
  // The counter is not smoothed: after the same single frame it is already 0.73 above the figure,
  // and it does take over the sideways position.
  EXPECT_EQ(w.counter->transform().position(), engine::Vec3(1.0f, 0.5f + 0.73f, 20.0f));
  w.Seconds(3.0f);
  EXPECT_NEAR(w.rig->transform().position().x, 0.0f, 1e-4f);  // never follows sideways

  // A factor of zero closes none of the gap, however far ahead the figure is, so the position can
  // be compared exactly.
  w.cam->smoothSpeed = 0.0f;
  w.At(0)->transform().SetPosition({0.0f, 0.0f, 40.0f});
  const engine::Vec3 held = w.rig->transform().position();
  w.Frames(5);
  EXPECT_EQ(w.rig->transform().position(), held);
}

// The threshold lies between 1.1 and 1.3 on either side. Starting at 65, halfway between the two
// goals, makes the direction of the first step show which goal was chosen: 65 + 5/60 is about
// 65.083 when widening, and 65 - 5/60 about 64.917 otherwise.
TEST(CameraFollowFov, WidensAtTheEdgesAndOnlyTheLeftOneAfterStopping) {
  struct Case {
    float x;
    bool stopped;
    float wanted;
  } cases[] = {{1.3f, false, 70.0f}, {-1.3f, false, 70.0f}, {1.1f, false, 60.0f},
               {1.3f, true, 60.0f},  {-1.3f, true, 70.0f}};
  for (const Case& c : cases) {
    RunnerWorld w;
    Still(w);
    if (c.stopped) {
      w.cam->StopTheCamera();
      // Stopping disables the component, and a disabled one would leave the field of view at 65.
      w.cam->SetEnabled(true);  // as the next list rebuild does
    }
    w.At(0)->transform().SetPosition({c.x, 0.0f, 0.0f});
    w.camera->fieldOfView = 65.0f;
    w.Frames(1);
    const float expected = 65.0f + (c.wanted - 65.0f) * (1.0f / 60.0f);
    EXPECT_NEAR(w.camera->fieldOfView, expected, 1e-4f) << c.x << " stopped " << c.stopped;
  }
}

TEST(CameraFollowStop, MovesOnceDisablesAndHidesTheCounter) {
  RunnerWorld w;
  Still(w);
  w.Seconds(1.0f);
  const float z = w.rig->transform().position().z;
  w.cam->StopTheCamera();
  EXPECT_FALSE(w.cam->enabled());
  EXPECT_TRUE(w.cam->isFinish);
  w.Seconds(0.5f);
  // The rig still travels 1 forward although the component is already disabled, so this move must
  // not depend on its frame update.
  EXPECT_NEAR(w.rig->transform().position().z, z + 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(w.counter->transform().localScale().x, 0.0f);
  w.cam->StopTheCamera();  // already finished: no second move
  w.Seconds(0.5f);
  EXPECT_NEAR(w.rig->transform().position().z, z + 1.0f, 1e-4f);
}

TEST(CameraFollowLevelEnd, ActionEndRotationAndEndgameOnce) {
  RunnerWorld w;
  Still(w);
  auto* hint = w.world.CreateObject("TapHold");
  hint->SetActive(false);
  w.cam->tapHoldUI = engine::Handle<engine::GameObject>::From(hint);
  // A pitch of 24 degrees gives a quaternion x of sin(12°), about 0.208. The expected end pitch is
  // then about 40.21, which the tolerance of 0.05 tells apart from both 40 and 64.
  w.rig->transform().SetEulerAngles({24.0f, 0.0f, 0.0f});
  w.Frames(1);
  const engine::Vec3 p = w.rig->transform().position();
  const engine::Quat q = w.rig->transform().rotation();
  w.cam->LevelEndCameraAction();
  EXPECT_FALSE(w.cam->target);
  EXPECT_TRUE(hint->activeSelf());
  w.Seconds(0.7f);
  const engine::Vec3 a = w.rig->transform().position();
  EXPECT_NEAR(a.y, p.y + 0.8f, 1e-4f);
  EXPECT_NEAR(a.z, p.z + 9.0f, 1e-4f);
  const engine::Vec3 e = engine::ToEulerDeg(w.rig->transform().rotation());
  EXPECT_NEAR(e.y, 180.0f, 0.05f);
  EXPECT_NEAR(e.x, q.x + 40.0f, 0.05f);  // a quaternion component plus 40: just above 40 degrees
  w.Seconds(3.0f);
  EXPECT_FALSE(hint->activeSelf());

  w.cam->EndRotation();
  w.Seconds(0.7f);
  // Both distances count from where the first action ended, so the rig must also have stayed put
  // during the three seconds in between.
  EXPECT_NEAR(w.rig->transform().position().y, a.y - 5.7f, 1e-4f);
  EXPECT_NEAR(w.rig->transform().position().z, a.z + 3.0f, 1e-4f);

  for (int i = 0; i < 3; ++i) w.cam->Endgame();
  EXPECT_EQ(w.log->Count("daskalşdsasdsagksadjgk"), 1u);
  EXPECT_EQ(w.HapticCount(engine::HapticType::Success), 1u);
  EXPECT_FLOAT_EQ(w.cam->offset.y, 1.59f);
}

TEST(CameraFollowEnd, EndSettingsFollowsInTheFixedStepIncludingSideways) {
  RunnerWorld w;
  Still(w);
  w.cam->EndSettings();
  EXPECT_TRUE(w.cam->endTargetBool);
  w.At(0)->transform().SetPosition({1.0f, 0.0f, 5.0f});
  const engine::Vec3 before = w.rig->transform().position();
  // Set by hand because the ease-in has barely begun here. With it, x goes from 0 to 0.125 and z
  // from -6.2 by an eighth of 7.08 to about -5.315.
  w.cam->smoothSpeed = 0.125f;
  w.world.Frame(0.02f);  // exactly one fixed step
  const engine::Vec3 desired = engine::Vec3(1.0f, 0.0f, 5.0f) + engine::Vec3(0.0f, 5.07f, -4.12f);
  const engine::Vec3 expected = before + (desired - before) * 0.125f;
  EXPECT_NEAR(w.rig->transform().position().x, expected.x, 1e-3f);
  EXPECT_NEAR(w.rig->transform().position().z, expected.z, 1e-3f);
  EXPECT_EQ(w.counter->transform().position(), engine::Vec3(1.0f, 0.0f, 5.0f));
  w.Seconds(1.1f);
  EXPECT_NEAR(engine::ToEulerDeg(w.camera->transform().localRotation()).x, 27.3f, 0.05f);
}

// The flag oneTime guards both directions: entering works while it is false, leaving while it is
// true. The exact comparison of rotations would catch a second entry that starts the turn again.
TEST(CameraFollowFly, OnceInOnceOut) {
  RunnerWorld w;
  Still(w);
  w.cam->ExitFlyMode();  // not flying: nothing
  EXPECT_FALSE(w.cam->oneTime);
  w.cam->FlyMode();
  EXPECT_TRUE(w.cam->oneTime);
  w.Seconds(1.1f);
  EXPECT_FLOAT_EQ(w.cam->yAmount, -1.0f);
  EXPECT_FLOAT_EQ(w.cam->zAmonut, -1.5f);
  const engine::Quat flying = w.rig->transform().rotation();
  w.cam->FlyMode();  // a second time: nothing
  w.Seconds(0.7f);
  EXPECT_EQ(w.rig->transform().rotation(), flying);
  w.cam->ExitFlyMode();
  EXPECT_FALSE(w.cam->oneTime);
  w.Seconds(1.1f);
  EXPECT_FLOAT_EQ(w.cam->yAmount, 0.0f);
  EXPECT_FLOAT_EQ(w.cam->zAmonut, 0.0f);
}

TEST(CameraFollowTrigger, RemovesCollidersOfPassedElementsOnly) {
  RunnerWorld w;
  Still(w);
  struct Case {
    const char* tag;
    bool removed;
  } cases[] = {{"obstacle", true}, {"ColorStageGate", true}, {"StackGroupObstacle", true}, {"Enemy", true},
               {"ColorArea", false}, {"StackMan", false}};
  for (const Case& c : cases) {
    engine::Collider* col = w.Volume(c.tag, {5.0f, 0.0f, 0.0f});
    // The object is fetched beforehand because the collider pointer may dangle after the frame in
    // which the component is destroyed.
    engine::GameObject* obj = &col->gameObject();
    w.cam->OnTriggerEnter(*col);
    w.Frames(1);
    EXPECT_EQ(obj->GetComponent<engine::Collider>() == nullptr, c.removed) << c.tag;
    EXPECT_FALSE(obj->isDestroying()) << c.tag;
  }
}

}  // namespace
