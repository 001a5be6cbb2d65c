// How the frame shows the visual effects: screen effects, shards, the squash and screen pops.
#include <variant>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/facilities.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/ui_tween.h"
#include "engine/world.h"
#include "support/effects_world.h"
#include "render/scene_frame.h"

namespace {

using engine::Vec3;

using EffectsFrameTest = testing_support::EffectsWorldTest;

// What the renderer receives: screen effects over the canvases, shards as meshes, a squashed figure,
// a button that appeared this moment drawn small.
TEST_F(EffectsFrameTest, TheFrameShowsEffectsSquashAndPops) {
  Frames(1);
  engine::GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* button = world.CreateObject("Button", canvas);
  auto* rt = button->AddComponent<engine::RectTransform>();
  // The frame below is built 540 pixels wide, where these 400 units settle at 200 pixels, the
  // width both checks compare with.
  rt->sizeDelta = {400.0f, 200.0f};
  button->AddComponent<engine::Image>();
  engine::GameObject* fig = world.CreateObject("StackMan");
  fig->AddComponent<engine::MeshRenderer>()->mesh = "figure";

  // Two frames switched off make the next activation a fresh appearance, so the pop starts at a
  // known moment.
  button->SetActive(false);
  Frames(2);
  button->SetActive(true);
  engine::PlayCoinSparkle(world, engine::Vec2(540.0f, 960.0f));
  engine::PlayGlassShards(world, Vec3(0.0f, 1.0f, 5.0f), Vec3(1.0f), engine::Color{0.2f, 0.5f, 1.0f, 1.0f});
  engine::Squash(*fig, 0.3f, 0.4f);
  // Few enough frames that the pop and the squash are still under way when the frame is built.
  Frames(4);

  const render::FrameDesc f = render::BuildFrameDesc(world, 540, 960);
  ASSERT_FALSE(f.ui.empty());
  // The entries of f.ui are variants in drawing order: the canvas button comes first, the sparkle
  // over the canvases last. get_if gives null for another kind of entry, hence the assert before
  // each use.
  const auto* first = std::get_if<render::UiRect>(&f.ui.front());
  ASSERT_NE(first, nullptr);
  EXPECT_LT(first->rect.w, 200.0f) << "popping in, smaller than its 200 pixels";
  const auto* last = std::get_if<render::UiRect>(&f.ui.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->sprite, "star");
  int shards = 0;
  const render::MeshInstance* figure = nullptr;
  for (const render::MeshInstance& m : f.meshes) {
    // A shard is told from other meshes by its shape and by casting no shadow; the condition adds
    // 1 or 0.
    shards += m.mesh == "diamond" && !m.castShadow;
    if (m.mesh == "figure") figure = &m;
  }
  EXPECT_GT(shards, 10);
  ASSERT_NE(figure, nullptr);
  // glm indexes by column first, so [1][1] is the vertical scale of this unturned figure.
  EXPECT_LT(figure->model[1][1], 0.95f) << "drawn lower while squashed";

  // By now the pop has ended, and the same front entry must have its full width.
  Frames(40);
  const render::FrameDesc later = render::BuildFrameDesc(world, 540, 960);
  const auto* settled = std::get_if<render::UiRect>(&later.ui.front());
  ASSERT_NE(settled, nullptr);
  EXPECT_FLOAT_EQ(settled->rect.w, 200.0f);
}

}  // namespace
