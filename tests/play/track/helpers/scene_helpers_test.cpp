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

#include "runtime/autopilot.h"
#include "runtime/runtime.h"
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
#include "support/game_fixture.h"
#include "support/track_world.h"

using track_test::TrackWorld;

namespace {

// Two groups of tests share this code. The first builds small worlds by hand with TrackWorld, sets
// fields on a helper and steps frames to compare positions, angles and haptic counts with worked
// values. The second boots real levels through LevelRun, which owns the runtime and a temporary
// save folder, and steps game time with Until while sampling the scene. Managers are reached
// through their static instance handles, so a test has to let the scene come up before it reads
// them.
constexpr float kFrame = 1.0f / 60.0f;

// The result is in degrees: the follower test expects 9.0 for a tenth of a 90 degree turn.
float AngleBetween(engine::Quat a, engine::Quat b) { return engine::Angle(a, b); }

// The observer holds the caller's counter by reference, so the counter has to stay alive for as
// long as the world can still send haptics. Types other than kind leave it untouched.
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
  // The parent stands away from the origin so that local and world positions differ. The stored
  // rest must be the local (0.5, -1, 2); a world position would fail the originalPos check.
  rig->transform().SetPosition({3.0f, 4.0f, 5.0f});
  game::scr_camerashake* shake = nullptr;
  engine::GameObject* cam = nullptr;
  {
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

  // The second round arms the same component again. It shows that the rest position has not
  // drifted and that the haptic fires once more, for a total of two.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // Writing the duration is what starts a shake. At 60 frames a second 0.5 s covers 30 frames,
    // so the 60 frames below hold the whole shake and about as many frames at rest; the tolerance
    // of one frame allows for rounding in the countdown.
    shake->shakeDuration = 0.5f;
    int shaking = 0;
    float farthest = 0.0f;
    for (int f = 0; f < 60; ++f) {
      w.Frames(1);
      const float d = glm::length(cam->transform().localPosition() - rest);
      // Exact comparison works as a shaking test because a resting camera sits on the stored value
      // bit for bit.
      if (cam->transform().localPosition() != rest) ++shaking;
      farthest = std::max(farthest, d);
    }
    EXPECT_NEAR(shaking, 30, 1) << "0.5 s of frames";
    EXPECT_GT(farthest, 0.1f);
    // The amount is not set in this test, so 0.7 is the component's own default, with a little
    // room for float error.
    EXPECT_LE(farthest, 0.7f + 1e-5f);
    EXPECT_EQ(rigid, round) << "one RigidImpact a shake";
    EXPECT_EQ(cam->transform().localPosition(), rest) << "rests exactly where it was stored";
    EXPECT_FALSE(shake->shaked);
    EXPECT_EQ(shake->shakeDuration, 0.0f);
  }
  // While no shake runs the camera is held at rest, whatever moved it.
  cam->transform().SetLocalPosition({9.0f, 9.0f, 9.0f});
  // A single frame is enough, so code that wants to move this camera has to move its parent or
  // change originalPos instead of its local position.
  w.Frames(1);
  EXPECT_EQ(cam->transform().localPosition(), rest);
}

// A heavy obstacle's strike shakes a camera in range once a cycle; a far one leaves it still.
TEST(CameraShakeOnHit, HeavyStrikesShakeANearCameraOnly) {
  // The near and far distances lie on either side of the shake's range. The two far cases cover
  // both a swinging and a punching obstacle.
  struct Case {
    const char* prefab;
    float cameraDistance;
    int shakes;
  } cases[] = {{"Hammer", 8.0f, 1}, {"HammerLeft", 8.0f, 1}, {"Guillotine", 8.0f, 1}, {"PunchBlock", 8.0f, 1},
               {"Hammer", 30.0f, 0}, {"PunchBlock", 30.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prefab << " " << c.cameraDistance);
    TrackWorld w(1);
    int rigid = 0;
    CountHaptics(w.world(), engine::HapticType::RigidImpact, rigid);
    {
      engine::CreationBatch batch(w.world());
      engine::GameObject* cam = w.world().CreateObject("Main Camera");
      cam->SetTag("MainCamera");
      // The distance is measured along z from the obstacle at z 20: 8 puts the camera at z 12, and
      // 30 puts it at z -10. The height of 4 comes on top of that.
      cam->transform().SetPosition({0.0f, 4.0f, 20.0f - c.cameraDistance});
      cam->AddComponent<engine::Camera>();
      cam->AddComponent<game::scr_camerashake>()->shakeAmount = 0.05f;
    }
    w.Spawn(c.prefab, {0.0f, 0.0f, 20.0f});
    // The two waits bracket the first strike, which has to fall between 0.7 s and 1.5 s. Stopping
    // at 1.5 s also keeps a second cycle out of the count.
    w.Seconds(0.7f);
    EXPECT_EQ(rigid, 0) << "nothing before the strike";
    w.Seconds(0.8f);
    EXPECT_EQ(rigid, c.shakes);
  }
}

TEST(LerpFollower, EasesTowardsJustBehindItsTargetAndIdlesWithoutOne) {
  for (const bool withTarget : {true, false}) {
    SCOPED_TRACE(withTarget);
    TrackWorld w(1);
    engine::GameObject* target = w.world().CreateObject("Target");
    target->transform().SetPosition({2.0f, 1.0f, 10.0f});
    // The target is turned a quarter about y while the goal below still lies 0.25 lower in world
    // z. This pins the offset to the world's axis, not to the target's own forward direction.
    target->transform().SetRotation(engine::EulerDeg({0.0f, 90.0f, 0.0f}));
    game::LerpFollower* follower = nullptr;
    {
      engine::CreationBatch batch(w.world());
      follower = w.world().CreateObject("Follower")->AddComponent<game::LerpFollower>();
      // The value is deliberately different from 0.05, so the check after the first frame proves
      // that it was overwritten.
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
    // The goal is the target's z of 10 less 0.25. After one frame the follower, starting at the
    // origin, should be at 5% of it: (0.1, 0.05, 0.4875). Rotation eases at its own rate, 10% of
    // 90 degrees, which gives 9.
    const engine::Vec3 goal{2.0f, 1.0f, 9.75f};
    EXPECT_NEAR(glm::length(t.position() - goal * 0.05f), 0.0f, 1e-5f) << "5% of the way in one frame";
    EXPECT_NEAR(AngleBetween(t.rotation(), engine::Quat(1, 0, 0, 0)), 9.0f, 0.1f) << "10% of the turn";
    w.Seconds(5.0f);
    EXPECT_NEAR(glm::length(t.position() - goal), 0.0f, 1e-3f);
    EXPECT_LT(AngleBetween(t.rotation(), target->transform().rotation()), 0.1f);
    // A target that goes away leaves the follower where it stands.
    target->transform().SetPosition({-3.0f, 0.0f, 20.0f});
    w.world().Destroy(target);
    // The jump to a far place comes before the destruction, so a follower still chasing would
    // visibly move. These frames let the destruction take effect before the resting place is
    // recorded.
    w.Frames(2);
    const engine::Vec3 left = t.position();
    w.Frames(30);
    EXPECT_EQ(t.position(), left);
  }
}

// The turn reads the quaternion's x and z as degrees: a light turned only about y ends at (0, -130, 0).
TEST(DirectionalLight, TurnsToMinus130InOneSecond) {
  struct Case {
    // In the second case the quaternion's x is sin(25°) times cos(-15°), about 0.41, so the
    // light's pitch goes from 50 degrees to 0.41 degrees and is not kept at 50.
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
    // The goal depends on the rotation before the turn, so it has to be read ahead of RotateLight.
    const engine::Quat q = manager->transform().rotation();
    const engine::Quat goal = engine::EulerDeg({q.x, -130.0f, q.z});
    manager->RotateLight();
    w.Seconds(0.5f);
    EXPECT_GT(AngleBetween(manager->transform().rotation(), goal), 1.0f);
    // The waits add up to 1.05 s, a little past the one-second turn, so the end value is compared
    // after the tween has finished.
    w.Seconds(0.55f);
    EXPECT_LT(AngleBetween(manager->transform().rotation(), goal), 0.01f);
  }
}

TEST(CrowdStackBehaviour, PinkTakesEntryFourOfTheFigureMaterials) {
  TrackWorld w(1);
  // The managers come first because the figure's colour is looked up in ColorManager, reached
  // through its instance. The colour is then set before the first frame, after which the material
  // is checked.
  w.Spawn("TrackManagers");
  engine::GameObject* figure = w.Spawn("CrowdStackMan", {0, 0, 5});
  figure->GetComponent<game::CrowdStackBehaviour>()->Color = game::CrowdManager::colors::pink;
  w.Frames(1);
  const game::ColorManager* colours = game::ColorManager::instance.Get();
  ASSERT_NE(colours, nullptr);
  ASSERT_GE(colours->stickMats.size(), 5u);
  // The pointers are compared, so the figure must share the list's material itself; an equal copy
  // would fail. Index 4 is why the list needs at least five entries.
  EXPECT_EQ(figure->GetComponentInChildren<engine::SkinnedMeshRenderer>()->sharedMaterial(),
            colours->stickMats[4].get());
}

TEST(VisibleMe, HidesTheMeshAndKeepsTheCollider) {
  TrackWorld w(1);
  engine::GameObject* hammer = w.Spawn("Hammer", {0, 0, 20});
  w.Frames(1);
  // The zone must be unseen but still able to register a strike, so the renderer goes off while
  // the box collider stays on.
  engine::Transform* zoneT = hammer->transform().Find("StrikeZone");
  ASSERT_NE(zoneT, nullptr);
  engine::GameObject* zone = &zoneT->gameObject();
  EXPECT_FALSE(zone->GetComponent<engine::MeshRenderer>()->enabled());
  EXPECT_TRUE(zone->GetComponent<engine::BoxCollider>()->enabled());
}

// ---- as the level data uses them ----

class LevelRun {
 public:
  // A failed boot is recorded here without ending the test, because a constructor cannot stop its
  // caller. Each test therefore asserts booted() before it touches the world. The fixed seed makes
  // runs repeatable, and autopilot is switched off where a test needs no steering.
  explicit LevelRun(int level, bool autopilot = true) {
    app::GameOptions options;
    options.dataDir = STACKMEN_DATA_DIR;
    options.saveDir = save_.path();
    options.level = level;
    options.seed = 1;
    std::string error;
    booted_ = runtime_.Boot(options, &error);
    EXPECT_TRUE(booted_) << error;
    if (autopilot) runtime_.AddInputSource(std::make_shared<app::Autopilot>());
  }
  app::GameRuntime& runtime() { return runtime_; }
  engine::World& world() { return runtime_.world(); }
  bool booted() const { return booted_; }
  void Frame(float dt = 1.0f / 30.0f) { runtime_.Frame(dt); }
  // Frames until the condition holds or the game time limit passes; false on the limit.
  template <class F>
  bool Until(F done, double seconds, float dt = 1.0f / 30.0f) {
    const double end = runtime_.worldTime() + seconds;
    // The condition is tested before each frame, so one that already holds costs no frame. Since
    // it runs once per frame, tests also use it to sample values, and a condition that never holds
    // turns the call into a plain wait.
    while (!done()) {
      if (runtime_.worldTime() > end) return false;
      runtime_.Frame(dt);
    }
    return true;
  }

 private:
  // Members are destroyed in reverse order, so the folder declared first outlives the runtime that
  // saves into it.
  testing_support::TempDir save_;
  app::GameRuntime runtime_;
  bool booted_ = false;
};

TEST(SceneHelpersInLevels, TheTowerTurnsTheLightAndTheCameraAsksForDepth) {
  LevelRun run(1);
  ASSERT_TRUE(run.booted());
  ASSERT_TRUE(run.Until([] { return game::StackingManager::instance.Get() != nullptr; }, 5.0));
  run.Frame();
  engine::Camera* cam = engine::Camera::main();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->depthTextureMode, engine::DepthTextureMode::Depth);
  EXPECT_NE(cam->GetComponent<game::scr_camerashake>(), nullptr);
  game::DirectionalLightManager* light = game::DirectionalLightManager::instance.Get();
  ASSERT_NE(light, nullptr);
  const engine::Quat before = light->transform().rotation();
  const engine::Quat goal = engine::EulerDeg({before.x, -130.0f, before.z});
  float turnedBeforeTower = 0.0f;
  // The end flag is tested before sampling, so the frame in which the tower begins is left out of
  // the maximum. Any turn in that frame is judged by the separate check for more than 1 degree.
  ASSERT_TRUE(run.Until([&] {
    if (game::StackingManager::instance->isEnded) return true;
    turnedBeforeTower = std::max(turnedBeforeTower, AngleBetween(light->transform().rotation(), before));
    return false;
  }, 60.0));
  EXPECT_LT(turnedBeforeTower, 0.01f) << "untouched until the tower";
  EXPECT_GT(AngleBetween(light->transform().rotation(), before), 1.0f) << "the turn starts with the tower";
  // The false result is expected: this waits 1.1 s, just longer than the light's one-second turn.
  run.Until([] { return false; }, 1.1);
  EXPECT_LT(AngleBetween(light->transform().rotation(), goal), 0.01f);
}

// The level data names no note of its own: the fight takes the holder's.
TEST(SceneHelpersInLevels, TheFightTakesItsMoneyNoteFromThePrefabHolder) {
  for (int level : {5, 9}) {
    SCOPED_TRACE(level);
    std::ifstream in(std::string(STACKMEN_DATA_DIR) + "/LevelData/Level" + std::to_string(level) + ".json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole text is searched, so the key may not appear at any depth. Without this the path
    // checks below could pass on a value from the level itself.
    EXPECT_EQ(text.find("dollarPrefab"), std::string::npos);
    LevelRun run(level, false);
    ASSERT_TRUE(run.booted());
    game::LevelEndFightManager* fight = nullptr;
    ASSERT_TRUE(run.Until([&] { return (fight = game::LevelEndFightManager::instance.Get()) != nullptr; }, 5.0));
    run.Frame();
    ASSERT_NE(game::PrefabManager::instance.Get(), nullptr);
    EXPECT_EQ(game::PrefabManager::instance->dollarPrefab.path, "prefabs/DollarNote");
    EXPECT_EQ(fight->dollarPrefab.path, "prefabs/DollarNote");
  }
}

TEST(SceneHelpersInLevels, LevelFivesHeavyObstaclesShakeTheCameraGently) {
  LevelRun run(5);
  ASSERT_TRUE(run.booted());
  int rigid = 0;
  CountHaptics(run.world(), engine::HapticType::RigidImpact, rigid);
  ASSERT_TRUE(run.Until([] { return engine::Camera::main() != nullptr && game::StackingManager::instance.Get(); }, 5.0));
  run.Frame();
  for (auto* zone : run.world().FindObjectsOfType<game::CameraShakeOnHit>()) {
    EXPECT_FALSE(zone->GetComponent<engine::MeshRenderer>()->enabled());
    EXPECT_TRUE(zone->GetComponent<engine::BoxCollider>()->enabled());
  }
  EXPECT_EQ(run.world().FindObjectsOfType<game::CameraShakeOnHit>().size(), 2u) << "the punching block and the hammer";
  engine::Transform& cam = engine::Camera::main()->transform();
  int shaken = 0;
  float farthest = 0.0f;
  run.Until([&] {
    // The camera rests at local zero here, so its length is its offset from rest, and any value
    // above zero counts as a shaking frame. Sampling comes before the result is read, so the
    // deciding frame is included.
    const float d = glm::length(cam.localPosition());
    shaken += d > 0.0f;
    farthest = std::max(farthest, d);
    return run.runtime().result() != "none";
  }, 90.0);
  EXPECT_EQ(run.runtime().result(), "won");
  EXPECT_GT(shaken, 0);
  EXPECT_GE(rigid, 1);
  EXPECT_LE(farthest, 0.06f + 1e-5f) << "the level data's amount";
  EXPECT_EQ(cam.localPosition(), engine::Vec3(0.0f));
}

TEST(SceneHelpersInLevels, LevelFivesFiguresCarryADecorativeFigureThatPulsesWithThem) {
  LevelRun run(5, false);
  ASSERT_TRUE(run.booted());
  // This test steps at 1/60 s, not the default 1/30 s, because the pulse checks below count frames
  // and need the finer step to land near the peak.
  ASSERT_TRUE(run.Until([] {
    const game::StackingManager* sm = game::StackingManager::instance.Get();
    return sm && sm->myStackList.size() >= 2;
  }, 5.0, kFrame));
  for (int f = 0; f < 20; ++f) run.runtime().Frame(kFrame);  // the spawn's own pulse is over
  game::StackingManager& sm = *game::StackingManager::instance.Get();
  for (const auto& h : sm.myStackList) {
    engine::GameObject* figure = h.Get();
    ASSERT_NE(figure, nullptr);
    auto* fake = figure->GetComponentInChildren<game::FakeStackmanBehaviour>();
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->parentStickmanAnimator.Get(), figure->GetComponent<engine::Animator>());
    // Each rider's clip is compared with the leader's, so the whole stack has to be playing the
    // same animation at this moment.
    EXPECT_EQ(fake->GetComponent<engine::Animator>()->CurrentClipName(0),
              sm.myStackList[0]->GetComponent<engine::Animator>()->CurrentClipName(0));
  }
  auto fakeScale = [&](size_t k) {
    return sm.myStackList[k]->GetComponentInChildren<game::FakeStackmanBehaviour>()->transform().localScale().x;
  };
  const float rest = fakeScale(1);
  EXPECT_FLOAT_EQ(rest, 0.06617012f);
  sm.myStackList[0]->GetComponent<game::PlacementBehaviour>()->PunchScale();
  sm.myStackList[1]->GetComponent<game::PlacementBehaviour>()->PunchScale();
  // Seven frames are about 0.117 s, close to the peak, where the scale has grown by 0.02 from
  // 0.0662 to 0.0862. The ten frames after the checks bring the total to about 0.283 s, by which
  // time the pulse has returned to rest.
  for (int f = 0; f < 7; ++f) run.runtime().Frame(kFrame);
  EXPECT_NEAR(fakeScale(1), 0.08617012f, 0.002f) << "a follower's rider peaks higher than its figure";
  EXPECT_FLOAT_EQ(fakeScale(0), rest) << "the leader's rider stays still";
  for (int f = 0; f < 10; ++f) run.runtime().Frame(kFrame);
  EXPECT_NEAR(fakeScale(1), rest, 1e-5f);
}

TEST(SceneHelpersInLevels, LevelFivesFlagsTrailTheGatheringPoints) {
  LevelRun run(5, false);
  ASSERT_TRUE(run.booted());
  game::LevelEndFightManager* fight = nullptr;
  ASSERT_TRUE(run.Until([&] { return (fight = game::LevelEndFightManager::instance.Get()) != nullptr; }, 5.0));
  // One second of waiting gives the followers time to close in before the tight distance check.
  run.Until([] { return false; }, 1.0);
  const auto followers = run.world().FindObjectsOfType<game::LerpFollower>();
  ASSERT_EQ(followers.size(), 2u);
  for (game::LerpFollower* f : followers) {
    engine::GameObject* target = f->target.Get();
    // The search returns followers in no order the test relies on, so either gathering point is
    // accepted, and the goal is worked out from whichever target the follower holds.
    ASSERT_TRUE(target == fight->stackmanTarget.Get() || target == fight->enemyTarget.Get()) << f->gameObject().name();
    const engine::Vec3 goal = target->transform().position() - engine::Vec3(0, 0, 0.25f);
    EXPECT_LT(glm::length(f->transform().position() - goal), 1e-3f) << f->gameObject().name();
  }
}

}  // namespace
