// Cameras, materials on renderers, and particles.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/camera.h"
#include "engine/facilities.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/world.h"

namespace {

using engine::Vec3;

// A new fixture is built for each test, so no camera or particle system is carried over from one
// test's world to the next.
class RenderFxTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::RegisterSystemsComponents(world.registry()); }
  engine::World world;
};

TEST_F(RenderFxTest, MainCameraIsTheEnabledOneTaggedMainCamera) {
  EXPECT_EQ(engine::Camera::main(), nullptr);
  // Two decoys are created before the real camera, one enabled but untagged and one tagged but
  // disabled, so a lookup that checks just one of the conditions picks the wrong one.
  world.CreateObject("Other")->AddComponent<engine::Camera>();
  engine::GameObject* off = world.CreateObject("Off");
  off->SetTag("MainCamera");
  off->AddComponent<engine::Camera>()->SetEnabled(false);
  engine::GameObject* on = world.CreateObject("Main");
  on->SetTag("MainCamera");
  auto* cam = on->AddComponent<engine::Camera>();
  EXPECT_EQ(engine::Camera::main(), cam);
}

TEST_F(RenderFxTest, WorldToScreenOfKnownPoints) {
  engine::Screen::SetSize(1000, 2000);
  auto* cam = world.CreateObject("Cam")->AddComponent<engine::Camera>();
  cam->fieldOfView = 90.0f;  // tan(45°) = 1: at distance d the view spans ±d vertically, ±d/2 across
  cam->transform().SetPosition({1, 2, -10});
  struct Case {
    Vec3 world;
    Vec3 screen;
  };
  // Screen x and y are pixels from the bottom-left corner, and z is the distance in front of the
  // camera. For (6, 2, 0) the depth is 10 and the half width 10 * 0.5 = 5, so an offset of 5 lands
  // on the right edge at 1000. At depth 5 an offset of 2.5 is enough.
  const Case cases[] = {
      {{1, 2, 0}, {500, 1000, 10}},         // straight ahead: centre
      {{1, 12, 0}, {500, 2000, 10}},        // top edge
      {{6, 2, 0}, {1000, 1000, 10}},        // right edge (aspect 0.5)
      {{-4, -8, 0}, {0, 0, 10}},            // bottom-left corner
      {{1 + 2.5f, 2, -5}, {1000, 1000, 5}}, // nearer: right edge at half the offset
  };
  for (const Case& c : cases) {
    const Vec3 s = cam->WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 1e-2f);
    EXPECT_NEAR(s.y, c.screen.y, 1e-2f);
    EXPECT_NEAR(s.z, c.screen.z, 1e-4f);
  }
  // Turned to look along +x: a point ahead of it lands in the centre.
  cam->transform().SetRotation(engine::EulerDeg({0, 90, 0}));
  // The point lies 10 along +x from the camera at (1, 2, -10), so its depth is 10 again although
  // its world z equals the camera's.
  const Vec3 s = cam->WorldToScreenPoint({11, 2, -10});
  EXPECT_NEAR(s.x, 500, 1e-2f);
  EXPECT_NEAR(s.y, 1000, 1e-2f);
  EXPECT_NEAR(s.z, 10, 1e-4f);
}

TEST_F(RenderFxTest, ScreenToRayRoundTrips) {
  engine::Screen::SetSize(1080, 1920);
  auto* cam = world.CreateObject("Cam")->AddComponent<engine::Camera>();
  cam->transform().SetPosition({0.3f, 5, -4});
  cam->transform().SetRotation(engine::EulerDeg({27.3f, 10, 0}));
  const Vec3 points[] = {{0, 0, 3}, {1.2f, 0.5f, 8}, {-1.369f, 0, 2}, {4, 3, 20}};
  for (const Vec3& p : points) {
    const Vec3 s = cam->WorldToScreenPoint(p);
    // The round trip only makes sense for points in front of the camera, because the ray does not
    // reach anything behind it.
    ASSERT_GT(s.z, 0.0f);
    const engine::CameraRay ray = cam->ScreenPointToRay(s);
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    // The direction has length 1, so the argument of GetPoint is a true distance from the ray's
    // origin. ScreenToWorldPoint instead uses the depth in s.z, which is shorter than that
    // distance for points off the centre.
    const Vec3 back = ray.GetPoint(glm::length(p - ray.origin));
    EXPECT_NEAR(glm::length(back - p), 0.0f, 1e-3f) << p.x << "," << p.y << "," << p.z;
    EXPECT_NEAR(glm::length(cam->ScreenToWorldPoint(s) - p), 0.0f, 1e-3f);
  }
}

TEST_F(RenderFxTest, ViewProjectionAgreesWithWorldToScreen) {
  engine::Screen::SetSize(800, 600);
  auto* cam = world.CreateObject("Cam")->AddComponent<engine::Camera>();
  cam->transform().SetPosition({2, 3, -6});
  cam->transform().SetRotation(engine::EulerDeg({15, -20, 0}));
  const Vec3 p{1, 1, 4};
  const engine::Vec4 clip = cam->projectionMatrix() * cam->viewMatrix() * engine::Vec4(p, 1.0f);
  const Vec3 s = cam->WorldToScreenPoint(p);
  // Dividing by w gives -1 to 1 across the view, and this maps it to pixels: -1 becomes 0 and 1
  // becomes 800. The y axis is not flipped, so both ways of projecting count from the bottom.
  EXPECT_NEAR((clip.x / clip.w + 1) * 0.5f * 800, s.x, 1e-2f);
  EXPECT_NEAR((clip.y / clip.w + 1) * 0.5f * 600, s.y, 1e-2f);
}

TEST_F(RenderFxTest, SharedMaterialRecoloursAllWhileOwnCopyIsPrivate) {
  auto shared = engine::Material::Create("toony", {1, 0, 0, 1});
  std::vector<engine::SkinnedMeshRenderer*> figures;
  for (int i = 0; i < 3; ++i) {
    auto* r = world.CreateObject("Fig" + std::to_string(i))->AddComponent<engine::SkinnedMeshRenderer>();
    r->SetSharedMaterial(shared);
    figures.push_back(r);
  }
  // The renderers hold the same material object, so one change shows on all three without
  // assigning it again.
  shared->SetColor({0, 0, 1, 1});
  for (auto* r : figures) EXPECT_EQ(r->sharedMaterial()->color(), (engine::Color{0, 0, 1, 1}));

  // material() copies on first access and keeps returning that copy.
  engine::MaterialPtr own = figures[0]->material();
  ASSERT_NE(own, shared);
  EXPECT_EQ(figures[0]->material(), own);
  // The private copy takes the place of the shared material in the renderer, so sharedMaterial()
  // returns the copy from now on too.
  EXPECT_EQ(figures[0]->sharedMaterial(), own);
  // Different values are written on both sides to show that neither write reaches the other
  // material.
  own->SetFloat("_Outline", 0.0f);
  shared->SetFloat("_Outline", 12.0f);
  EXPECT_FLOAT_EQ(figures[0]->material()->GetFloat("_Outline"), 0.0f);
  EXPECT_FLOAT_EQ(figures[1]->sharedMaterial()->GetFloat("_Outline"), 12.0f);
  EXPECT_EQ(own->name(), " (Instance)");

  // Assigning a shared material again shares it; the next material() makes a fresh copy.
  figures[0]->SetSharedMaterial(shared);
  EXPECT_EQ(figures[0]->sharedMaterial(), shared);
  // own still holds the first copy, so a new one cannot turn up at the same address and the
  // comparison is meaningful.
  EXPECT_NE(figures[0]->material(), own);
}

TEST_F(RenderFxTest, InstantiateKeepsSharingARunTimeMaterial) {
  auto shared = engine::Material::Create("toony", {0, 1, 0, 1});
  engine::GameObject* original = world.CreateObject("Fig");
  original->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(shared);
  engine::GameObject* copy = world.Instantiate(*original);
  // The clone points to the very same material and not to an equal one, so recolouring it later
  // still reaches both objects.
  EXPECT_EQ(copy->GetComponent<engine::MeshRenderer>()->sharedMaterial(), shared);
}

TEST_F(RenderFxTest, MaterialPropertiesAndJson) {
  std::string error;
  auto m = engine::Material::FromJson(nlohmann::json::parse(R"({"shader":"toony","color":[1,0.5,0],
      "floats":{"_Outline":12},"ints":{"_DegOFfset":90},"colors":{"_EmissionColor":[0,0,0,1]}})"),
                                      &error);
  ASSERT_TRUE(m) << error;
  // Three numbers are enough for a colour; alpha is then 1.
  EXPECT_EQ(m->color(), (engine::Color{1, 0.5f, 0, 1}));
  EXPECT_FLOAT_EQ(m->GetFloat("_Outline"), 12.0f);
  EXPECT_EQ(m->GetInt("_DegOFfset"), 90);
  EXPECT_FLOAT_EQ(m->GetFloat("_DegOFfset"), 90.0f);  // numbers read either way
  m->SetInt("_DegOFfset", 360);
  EXPECT_EQ(m->GetInt("_DegOFfset"), 360);
  // Reading a property that was never set gives 0, so HasProperty is the way to tell a missing one
  // from a stored zero.
  EXPECT_FALSE(m->HasProperty("_EffectAmount"));
  EXPECT_FLOAT_EQ(m->GetFloat("_EffectAmount"), 0.0f);

  struct Bad {
    const char* json;
    const char* error;
  };
  // These are valid JSON but break one rule of the material format each. A fraction for an int
  // property is refused rather than cut off, and an unknown field is an error rather than skipped.
  const Bad bad[] = {
      {R"({"color":[1,2]})", "\"color\" must be [r,g,b] or [r,g,b,a]"},
      {R"({"floats":{"_Outline":"thick"}})", "float property \"_Outline\" must be a number"},
      {R"({"ints":{"_DegOFfset":1.5}})", "int property \"_DegOFfset\" must be an integer"},
      {R"({"shine":1})", "unknown material field \"shine\""},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(engine::Material::FromJson(nlohmann::json::parse(b.json), &error), nullptr) << b.json;
    // error is reused from case to case, so a failure has to replace the old text and not add to
    // it.
    EXPECT_EQ(error, b.error);
  }
}

TEST_F(RenderFxTest, BlendShapeWeights) {
  auto* r = world.CreateObject("Bus")->AddComponent<engine::SkinnedMeshRenderer>();
  EXPECT_FLOAT_EQ(r->GetBlendShapeWeight(0), 0.0f);
  r->SetBlendShapeWeight(0, 6.0f);
  // A negative index is ignored: it neither changes weight 0 nor makes the list grow, as the size
  // of 1 shows.
  r->SetBlendShapeWeight(-1, 3.0f);
  EXPECT_FLOAT_EQ(r->GetBlendShapeWeight(0), 6.0f);
  EXPECT_EQ(r->blendShapeWeights.size(), 1u);
}

TEST_F(RenderFxTest, ParticlesTakeTheStartColourSetBeforeTheirBurst) {
  // A blood splash template: a burst on play, no continuous emission, destroyed when done.
  engine::GameObject* tpl = world.CreatePrefab("Blood");
  auto* ps = tpl->AddComponent<engine::ParticleSystem>();
  ps->burstCount = 12;
  ps->rateOverTime = 0;
  ps->startLifetime = 0.45f;
  ps->duration = 0.2f;
  ps->stopAction = engine::ParticleStopAction::Destroy;

  engine::GameObject* splash = world.Instantiate(*tpl, Vec3(0, 0.3f, 0), engine::Quat(1, 0, 0, 0));
  auto* live = splash->GetComponent<engine::ParticleSystem>();
  // Set after Instantiate and before the first frame. The burst must wait for that frame; if it
  // fired during Instantiate, the particles would keep the template's colour.
  live->startColor = {0.2f, 0.4f, 0.6f, 1};
  // live dangles once the object destroys itself, so whether it still exists is asked through the
  // handle, which turns false by then.
  const engine::Handle<engine::GameObject> handle = engine::Handle<engine::GameObject>::From(splash);
  world.Frame(0.1f);
  ASSERT_EQ(live->particleCount(), 12);
  for (const auto& p : live->particles()) EXPECT_EQ(p.color, (engine::Color{0.2f, 0.4f, 0.6f, 1}));
  struct Step {
    int frames;
    bool alive;
    int count;
  };
  // Lifetime 0.45 s: gone in the fifth frame of 0.1 s; the object goes with the last particle.
  for (const Step s : {Step{3, true, 12}, Step{2, false, 0}}) {
    world.RunFrames(s.frames, 0.1f);
    EXPECT_EQ(static_cast<bool>(handle), s.alive);
    // The count may be read only while the object exists, because live points into it.
    if (s.alive) {
      EXPECT_EQ(live->particleCount(), s.count);
    }
  }
}

TEST_F(RenderFxTest, ParticlesEmitAtTheirRateAndStop) {
  auto* ps = world.CreateObject("Wind")->AddComponent<engine::ParticleSystem>();
  ps->loop = true;
  ps->rateOverTime = 20;
  // Longer than the whole test, so no particle dies of age and the counts reflect emission alone.
  ps->startLifetime = 10;
  world.RunFrames(10, 0.1f);  // 1 s at 20 per second
  // 20 * 0.1 gives 2 particles per frame and 20 after ten frames. The tolerance of 1 allows for
  // rounding in the summed frame times.
  EXPECT_NEAR(ps->particleCount(), 20, 1);
  ps->Stop();
  world.RunFrames(5, 0.1f);
  EXPECT_NEAR(ps->particleCount(), 20, 1);
  EXPECT_TRUE(ps->isPlaying());  // stopped emitting, particles still alive
  // Emit adds particles at once, even after Stop(), which ends only the continuous emission.
  ps->Emit(5);
  EXPECT_NEAR(ps->particleCount(), 25, 1);
  ps->Clear();
  // Playing ends once emission is stopped and no particle is left; it is checked after a frame,
  // which lets the system notice that it is empty.
  world.Frame(0.1f);
  EXPECT_FALSE(ps->isPlaying());
}

TEST_F(RenderFxTest, ParticlesMoveAlongForwardAndFall) {
  auto* ps = world.CreateObject("Muzzle")->AddComponent<engine::ParticleSystem>();
  ps->Stop();  // it started on creation; only the one emitted below matters
  // Without any spread the particle leaves exactly along forward, so its path can be worked out by
  // hand.
  ps->coneAngle = 0;
  ps->startSpeed = 2;
  ps->gravityModifier = 1;
  ps->transform().SetRotation(engine::EulerDeg({0, 90, 0}));  // forward = +x
  ps->Emit(1);
  // A single step of 0.5 s moves the particle 2 * 0.5 = 1 along x. The fall speed is updated
  // before the position: it becomes -9.81 * 0.5 = -4.905, and moving by that for 0.5 s gives
  // -2.4525. Splitting the time into smaller steps would give a smaller drop, so the expected
  // value depends on this being one step.
  ps->Simulate(0.5f);
  const engine::Particle& p = ps->particles().at(0);
  EXPECT_NEAR(p.position.x, 1.0f - 0.0f, 1e-4f);
  EXPECT_NEAR(p.position.y, -9.81f * 0.5f * 0.5f, 1e-3f);  // one explicit step
  EXPECT_NEAR(p.position.z, 0.0f, 1e-4f);
}

}  // namespace

namespace {

TEST(Particles, EmissionNeverExceedsMaxParticles) {
  engine::World world;
  auto* ps = world.CreateObject("Sparks")->AddComponent<engine::ParticleSystem>();
  ps->loop = true;
  ps->maxParticles = 50;
  // At 0.1 s per frame this asks for about 100 million particles at once, so the cap has to limit
  // the work itself and not trim the list afterwards.
  ps->rateOverTime = 1e9f;
  ps->startLifetime = 100;
  world.RunFrames(3, 0.1f);
  EXPECT_EQ(ps->particleCount(), 50);
  // The system is already full, so the request adds nothing; a direct Emit obeys the same cap.
  ps->Emit(1000000);
  EXPECT_EQ(ps->particleCount(), 50);
}

}  // namespace

namespace {

// The systems step from a list kept on enable and disable: an inactive object's particles must
// freeze, come back to life on activation, and a destroyed system must leave the list.
TEST(Particles, OnlyActiveEnabledSystemsAgeTheirParticles) {
  engine::World world;
  engine::GameObject* parent = world.CreateObject("Holder");
  engine::GameObject* child = world.CreateObject("Smoke");
  child->transform().SetParent(&parent->transform());
  auto* ps = child->AddComponent<engine::ParticleSystem>();
  // With no emission over time and a long life, the particle at index 0 stays the same one through
  // all the steps.
  ps->rateOverTime = 0;
  ps->startLifetime = 100;
  ps->Emit(1);
  struct Step {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(engine::GameObject& parent, engine::ParticleSystem& ps);
    bool ages;
  };
  // The steps build on each other: each starts from the state the previous one left, so the order
  // matters and every switch-off is followed by its switch-on.
  const Step steps[] = {
      {"running", [](engine::GameObject&, engine::ParticleSystem&) {}, true},
      {"parent inactive", [](engine::GameObject& p, engine::ParticleSystem&) { p.SetActive(false); }, false},
      {"parent active again", [](engine::GameObject& p, engine::ParticleSystem&) { p.SetActive(true); }, true},
      {"component disabled", [](engine::GameObject&, engine::ParticleSystem& s) { s.SetEnabled(false); }, false},
      {"component enabled again", [](engine::GameObject&, engine::ParticleSystem& s) { s.SetEnabled(true); }, true},
  };
  for (const Step& s : steps) {
    s.change(*parent, *ps);
    const float before = ps->particles().at(0).age;
    world.Frame(0.1f);
    // Compares growth and not an exact age: frozen means that the age stays as it was, not that
    // the particle is removed.
    EXPECT_EQ(ps->particles().at(0).age > before, s.ages) << s.what;
  }
  // ps belongs to the destroyed child and must not be used from here on.
  world.Destroy(child);
  world.RunFrames(3, 0.1f);  // a destroyed system is no longer stepped (the sanitizers see a stale one)
  // A system added after the removal must still be stepped, which shows that taking one out left
  // the list usable.
  auto* other = world.CreateObject("Sparks")->AddComponent<engine::ParticleSystem>();
  other->rateOverTime = 0;
  other->Emit(1);
  world.Frame(0.1f);
  EXPECT_GT(other->particles().at(0).age, 0.0f);
}

}  // namespace
