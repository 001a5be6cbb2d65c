// From the finish line to the judged block the camera keeps figures in view, and none of them comes
// so close to the lens that it covers the screen as it jumps onto the tower.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "runtime/autopilot.h"
#include "engine/camera.h"
#include "engine/world.h"
#include "game/levelend/level_end_controller.h"
#include "game/runner/stacking_manager.h"
#include "support/game_fixture.h"

namespace {

TEST(TowerCamera, FiguresStayInViewAndFarFromTheLensFromTheFinishToTheJudgedBlock) {
  for (const int level : {1, 12}) {
    SCOPED_TRACE(level);
    app::GameOptions options;
    options.level = level;
    testing_support::GameFixture g(options);
    g.Boot();
    g.runtime().AddInputSource(std::make_shared<app::Autopilot>());
    constexpr float kDt = 1.0f / 30.0f;
    // Looks the manager up again at each call, so a missing instance just reads as not ended yet.
    auto ended = [] {
      const game::StackingManager* sm = game::StackingManager::instance.Get();
      return sm && sm->isEnded;
    };
    auto judged = [] {
      const game::LevelEndController* c = game::LevelEndController::instance.Get();
      return c && c->highscoreChecked();
    };
    // At 30 frames per simulated second this allows 90 seconds; a run that stalls then fails the
    // assert below instead of looping forever.
    for (int i = 0; i < 30 * 90 && !ended(); ++i) g.Frames(1, kDt);
    ASSERT_TRUE(ended()) << "the chain reached the runway";
    g.Seconds(0.7f, kDt);  // the camera's turn
    int frames = 0;
    int emptyFrames = 0;
    // Stays at this huge value if no figure is ever in view, which would pass the distance check;
    // the empty-frame count catches that case.
    float nearest = 1e9f;
    // The condition is tested before the step, so the frame in which the block gets judged is
    // still measured.
    for (; frames < 30 * 60 && !judged(); ++frames) {
      g.Frames(1, kDt);
      const engine::Camera* cam = engine::Camera::main();
      ASSERT_NE(cam, nullptr);
      const float w = static_cast<float>(cam->pixelWidth());
      const float h = static_cast<float>(cam->pixelHeight());
      int inView = 0;
      for (const engine::GameObject* fig : g.runtime().world().FindGameObjectsWithTag("StackMan")) {
        const engine::Vec3 s = cam->WorldToScreenPoint(fig->transform().position());
        // Depth must be positive because a point behind the lens can still project inside the
        // screen bounds. Only the figure's origin is tested, and one skipped here does not affect
        // the nearest depth.
        if (s.z <= 0.0f || s.x < 0.0f || s.x > w || s.y < 0.0f || s.y > h) continue;
        ++inView;
        nearest = std::min(nearest, s.z);
      }
      if (inView == 0) ++emptyFrames;
    }
    ASSERT_TRUE(judged());
    EXPECT_EQ(emptyFrames, 0) << "of " << frames << " frames";
    // Holds for the whole climb: depths of 6.0, 3.2 and 5.0 leave 3.2 and fail.
    EXPECT_GT(nearest, 3.5f) << "a figure came this close to the camera";
  }
}

}  // namespace
