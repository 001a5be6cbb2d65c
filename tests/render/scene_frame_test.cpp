// The world as the renderer receives it.
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/facilities.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "render/scene_frame.h"

namespace {

TEST(SceneFrame, FigureStateNames) {
  struct Case {
    const char* name;
    render::FigureState state;
  };
  const Case cases[] = {{"Run", render::FigureState::Run},       {"waitIdle", render::FigureState::WaitIdle},
                        {"Sneak", render::FigureState::Sneak},   {"Die", render::FigureState::Die},
                        {"victory", render::FigureState::Victory}, {"Unknown", render::FigureState::Idle}};
  for (const Case& c : cases) EXPECT_EQ(render::FigureStateFromName(c.name), c.state) << c.name;
}

// The picture is lit from the light object as it stands now, so a light that turns relights the scene.
TEST(SceneFrame, TheLightFollowsTheLightObjectsRotation) {
  engine::World world;
  engine::RegisterSystemsComponents(world.registry());
  engine::GameObject* light = world.CreateObject("Light");
  light->AddComponent<engine::Light>();
  for (const engine::Vec3 euler : {engine::Vec3(50.0f, -30.0f, 0.0f), engine::Vec3(0.0f, -130.0f, 0.0f)}) {
    light->transform().SetRotation(engine::EulerDeg(euler));
    const render::FrameDesc frame = render::BuildFrameDesc(world, 0, 0);
    EXPECT_LT(engine::Angle(frame.light.rotation, engine::EulerDeg(euler)), 0.01f);
  }
}

TEST(SceneFrame, ReadsCameraFiguresTextsAndScreen) {
  engine::World world;
  engine::RegisterSystemsComponents(world.registry());
  engine::Screen::SetSize(1080, 1920);

  engine::GameObject* camObj = world.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  auto* cam = camObj->AddComponent<engine::Camera>();
  cam->fieldOfView = 70;
  camObj->transform().SetPosition({0, 5, -4});

  // A figure: animator on the root, skinned mesh on a child with the shared stack material.
  engine::GameObject* fig = world.CreateObject("StackMan");
  auto* anim = fig->AddComponent<engine::Animator>();
  std::string error;
  anim->SetController(engine::AnimatorController::FromJson(
      nlohmann::json::parse(R"({"states":[{"name":"Idle"},{"name":"Run","length":0.5}]})"), &error));
  anim->Play("Run");
  auto* body = world.CreateObject("Body", fig)->AddComponent<engine::SkinnedMeshRenderer>();
  auto mat = engine::Material::Create("toony", {0, 0, 1, 1});
  mat->SetFloat("_Outline", 12);
  body->SetSharedMaterial(mat);
  auto* hidden = world.CreateObject("Hidden")->AddComponent<engine::MeshRenderer>();
  hidden->SetEnabled(false);

  auto* count = world.CreateObject("Count")->AddComponent<engine::TextMesh>();
  count->text = "12";
  count->color.a = 255;  // faded "to 255" by game code: drawn opaque, not over-bright

  engine::GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* bar = world.CreateObject("Bar", canvas);
  auto* rt = bar->AddComponent<engine::RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};  // top-left corner
  rt->anchoredPosition = {10, -20};
  rt->sizeDelta = {200, 50};
  auto* img = bar->AddComponent<engine::Image>();
  img->type = engine::ImageType::Filled;
  img->fillAmount = 0.25f;

  world.Frame(0.1f);
  const render::FrameDesc f = render::BuildFrameDesc(world, 540, 960);
  EXPECT_EQ(f.camera.position, engine::Vec3(0, 5, -4));
  EXPECT_FLOAT_EQ(f.camera.fovDeg, 70);
  ASSERT_EQ(f.meshes.size(), 1u);
  const render::MeshInstance& m = f.meshes[0];
  EXPECT_EQ(m.mesh, "figure");
  EXPECT_FLOAT_EQ(m.color.b, 1);
  EXPECT_FLOAT_EQ(m.color.r, 0);
  EXPECT_FLOAT_EQ(m.outlineWidth, 2.0f);
  EXPECT_EQ(m.pose.state, render::FigureState::Run);
  EXPECT_NEAR(m.pose.time, 0.1f, 1e-4f);
  ASSERT_EQ(f.texts.size(), 1u);
  EXPECT_EQ(f.texts[0].text, "12");
  EXPECT_FLOAT_EQ(f.texts[0].color.a, 1.0f);
  ASSERT_EQ(f.ui.size(), 1u);
  const auto* r = std::get_if<render::UiRect>(&f.ui[0]);
  ASSERT_NE(r, nullptr);
  // 1080x1920 screen drawn at 540x960: half size, origin at the top-left.
  EXPECT_NEAR(r->rect.x, 5, 1e-3f);
  EXPECT_NEAR(r->rect.y, 10, 1e-3f);
  EXPECT_NEAR(r->rect.w, 100, 1e-3f);
  EXPECT_NEAR(r->rect.h, 25, 1e-3f);
  EXPECT_EQ(r->fill, render::FillMethod::Horizontal);
  EXPECT_FLOAT_EQ(r->fillAmount, 0.25f);
}

// Blend shape 0 swells a skinned body and the parts fixed on it about the body's bottom; other
// objects, and a body at weight 0, are drawn as they stand.
TEST(SceneFrame, BlendShapeZeroSwellsTheBodyAndItsPartsAboutItsBottom) {
  engine::World world;
  engine::RegisterSystemsComponents(world.registry());
  engine::GameObject* bus = world.CreateObject("Bus");
  engine::GameObject* bodyObj = world.CreateObject("Body", bus);
  bodyObj->transform().SetPosition({2, 1, 0});
  bodyObj->transform().SetLocalScale({4, 2, 1});
  auto* body = bodyObj->AddComponent<engine::SkinnedMeshRenderer>();
  body->mesh = "rounded_box";
  engine::GameObject* window = world.CreateObject("Window", bodyObj);
  window->transform().SetLocalPosition({0.5f, 0.5f, 0});
  window->AddComponent<engine::MeshRenderer>();
  engine::GameObject* wheel = world.CreateObject("Wheel", bus);
  wheel->transform().SetPosition({1, 0.3f, 0});
  wheel->AddComponent<engine::MeshRenderer>()->mesh = "cylinder";

  const auto origins = [&] {
    std::vector<engine::Vec3> at;
    for (const render::MeshInstance& m : render::BuildFrameDesc(world, 0, 0).meshes) at.emplace_back(m.model[3]);
    return at;
  };
  const std::vector<engine::Vec3> still = origins();
  body->SetBlendShapeWeight(0, 0.0f);
  EXPECT_EQ(origins(), still);
  body->SetBlendShapeWeight(0, 50.0f);
  const render::FrameDesc f = render::BuildFrameDesc(world, 0, 0);
  ASSERT_EQ(f.meshes.size(), 3u);
  for (const render::MeshInstance& m : f.meshes) {
    const engine::Vec3 o(m.model[3]);
    if (m.mesh == "rounded_box") {
      // 1.5 times the size; the bottom (y 0) stays, so the centre rises by half the added height.
      EXPECT_NEAR(glm::length(engine::Vec3(m.model[0])), 6.0f, 1e-4f);
      EXPECT_NEAR(o.y, 1.5f, 1e-4f);
      EXPECT_NEAR(o.x, 2.0f, 1e-4f);
    } else if (m.mesh == "box") {
      EXPECT_NEAR(o.x, 2.0f + 1.5f * 2.0f, 1e-4f);  // half a body out along x, scaled
      EXPECT_NEAR(o.y, 3.0f, 1e-4f);                // the top of the swollen body
    } else {
      EXPECT_EQ(o, engine::Vec3(1, 0.3f, 0));  // the wheel is not part of the body
    }
  }
}

}  // namespace
