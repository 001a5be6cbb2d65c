#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/core/level_progress.h"
#include "support/scene_world.h"

namespace {

// The bar of a level whose finish appears only later: it waits without a finish, and fills as
// soon as one is there, whether the finish is made or an existing object is tagged as one.
struct LateFinish {
  const char* how;
  bool retag;
};

class LevelProgressLateFinish : public ::testing::TestWithParam<LateFinish> {};

struct ProgressWorld : testing_support::RecordedServices, testing_support::SceneWorld {
  ProgressWorld() { AddPlayer(); }
};

TEST_P(LevelProgressLateFinish, FillsOnceAFinishExists) {
  ProgressWorld w;
  engine::GameObject* leader = w.world.CreateObject("Leader");
  w.pm->mainCharacter = engine::Handle<engine::GameObject>::From(leader);
  engine::GameObject* fillObj = w.world.CreateObject("Fill");
  auto* image = fillObj->AddComponent<engine::Image>();
  image->fillAmount = 0.0f;
  auto* bar = w.world.CreateObject("ProgressBar")->AddComponent<game::LevelProgressBar>();
  bar->fill = engine::Handle<engine::Image>::From(image);
  engine::GameObject* marker = w.world.CreateObject("Marker");
  marker->transform().SetPosition({0, 0, 10});
  w.Frames(3);
  EXPECT_EQ(image->fillAmount, 0.0f) << "no finish yet";

  if (GetParam().retag) {
    marker->SetTag("LevelEnd");
  } else {
    engine::GameObject* end = w.world.CreateObject("End");
    end->SetTag("LevelEnd");
    end->transform().SetPosition({0, 0, 10});
  }
  leader->transform().SetPosition({0, 0, 5});
  w.Frames(1);
  EXPECT_NEAR(image->fillAmount, 0.5f, 1e-4f) << GetParam().how;
}

INSTANTIATE_TEST_SUITE_P(Ways, LevelProgressLateFinish,
                         ::testing::Values(LateFinish{"made", false}, LateFinish{"tagged", true}),
                         [](const ::testing::TestParamInfo<LateFinish>& p) { return std::string(p.param.how); });

}  // namespace
