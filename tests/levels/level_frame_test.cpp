// One frame of a real level, drawn headless: the picture is not blank and the chain shows where
// the leader stands.
#include <gtest/gtest.h>

#include <set>

#include "engine/camera.h"
#include "game/runner/stacking_manager.h"
#include "render/context.h"
#include "render/renderer.h"
#include "render/scene_frame.h"
#include "support/game_fixture.h"

namespace {

// Plays one second, draws the world off screen, then reads the pixels back for two checks: enough
// different colours overall, and enough blue ones around the leader's projected position. The size
// 270 by 480 must agree in the options, the context, the frame description and the index
// arithmetic.
TEST(LevelFrame, LevelOneShowsTheChainWhereTheLeaderIs) {
  app::GameOptions o;
  o.level = 1;
  o.screenWidth = 270;
  o.screenHeight = 480;
  testing_support::GameFixture g(o);
  g.Boot();
  g.Seconds(1.0f);
  std::string error;
  auto context = render::HeadlessContext::Create(270, 480, &error);
  ASSERT_TRUE(context) << error;
  render::Renderer renderer;
  ASSERT_TRUE(renderer.Init(&error)) << error;
  context->Bind();
  renderer.Draw(render::BuildFrameDesc(g.runtime().world(), 270, 480), 270, 480);
  const std::vector<std::uint8_t> px = context->ReadPixels();  // bottom row first
  ASSERT_EQ(px.size(), 270u * 480u * 4u);

  std::set<uint32_t> colours;
  // Looks at every seventh pixel and keeps the top four bits of each channel, so faint shading
  // does not count as a new colour: 0xAB, 0xCD, 0xEF becomes 0xACE.
  for (size_t i = 0; i < px.size(); i += 4 * 7) colours.insert(uint32_t{px[i]} >> 4 << 8 | uint32_t{px[i + 1]} >> 4 << 4 | uint32_t{px[i + 2]} >> 4);
  EXPECT_GT(colours.size(), 12u);

  auto* sm = game::StackingManager::instance.Get();
  ASSERT_NE(sm, nullptr);
  engine::GameObject* leader = sm->Leader();
  ASSERT_NE(leader, nullptr);
  engine::Camera* cam = engine::Camera::main();
  ASSERT_NE(cam, nullptr);
  // The body's middle, about half a figure above the feet.
  const engine::Vec3 s = cam->WorldToScreenPoint(leader->transform().position() + engine::Vec3(0.0f, 0.17f, 0.0f));
  int blue = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) {
      const int x = static_cast<int>(s.x) + dx;
      const int y = static_cast<int>(s.y) + dy;
      if (x < 0 || y < 0 || x >= 270 || y >= 480) continue;
      // Rows run upwards in both the pixels and the screen point, so y needs no flip. At x 135, y
      // 240 the index is (240 * 270 + 135) * 4 = 259740.
      const size_t i = (static_cast<size_t>(y) * 270u + static_cast<size_t>(x)) * 4u;
      // Blue must lead red by more than 40 and green by more than 20, which leaves out greys and
      // whites.
      if (px[i + 2] > px[i] + 40 && px[i + 2] > px[i + 1] + 20) ++blue;
    }
  EXPECT_GT(blue, 3) << "no figure colour around the leader at " << s.x << "," << s.y;
}

TEST(LevelFrame, TheWorldAroundTheTrackStaysClearOfTheLevel) {
  app::GameOptions o;
  o.level = 1;
  testing_support::GameFixture g(o);
  g.Boot();
  g.Seconds(0.5f);
  const render::FrameDesc f = render::BuildFrameDesc(g.runtime().world(), 0, 0);
  engine::GameObject* track = g.runtime().world().Find("Track");
  ASSERT_NE(track, nullptr);
  // The scale is taken as the full width: a scale of 6 gives 3, and props must then be more than 7
  // away from x = 0.
  const float halfWidth = track->transform().lossyScale().x * 0.5f;
  bool sea = false;
  int props = 0;
  for (const render::MeshInstance& m : f.meshes) {
    const engine::Vec3 at(m.model[3]);
    if (m.mesh == "plane" && at.y < -10.0f) sea = true;
    // Islands and clouds lie far below the track (deeper than level 1's end blocks), never under the level.
    if (m.mesh != "plane" && at.y < -8.5f) {
      ++props;
      EXPECT_GT(std::abs(at.x), halfWidth + 4.0f) << m.mesh << " at " << at.x << "," << at.y << "," << at.z;
    }
  }
  EXPECT_TRUE(sea);
  // Without this, a frame with no props at all would pass the loop unchecked.
  EXPECT_GT(props, 0);
}

}  // namespace
