// Money feedback and screen buttons: the floating warning, pop-ins, slides, pops and the Done button.
#include <memory>

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/game_manager.h"
#include "game/economy/money_warning.h"
#include "game/economy/screen_feedback.h"
#include "game/economy/canvas_world.h"
#include "services/ads.h"
#include "services/recorder.h"
#include "services/services.h"

using engine::GameObject;
using engine::Vec3;

namespace {

using economy_test::kDt;

// Wraps the canvas world with the game manager the feedback needs.
struct FeedbackWorld : economy_test::CanvasWorld {
  game::GameManager* gm = nullptr;

  FeedbackWorld() {
    engine::CreationBatch batch(world);
    gm = world.CreateObject("GameManager")->AddComponent<game::GameManager>();
  }
  // Gives a bare element under the canvas; each test adds the component it is about.
  GameObject* Screen(const char* name) {
    GameObject* g = world.CreateObject(name, canvas);
    g->AddComponent<engine::RectTransform>();
    return g;
  }
};

// The float is followed over about 1.15 seconds: more than 20 units up after 0.5, and at 125
// units, transparent and switched off by the end. A later call begins again at the starting
// height.
TEST(MoneyWarning, AdNotReadyFloatsOnceWhileRising) {
  FeedbackWorld w;
  GameObject* g = w.Screen("MoneyWarning");
  auto* text = g->AddComponent<engine::Text>();
  g->AddComponent<game::MoneyWarningBehaviour>();
  w.Seconds(0.1f);
  EXPECT_FALSE(text->enabled());
  const float startY = g->transform().position().y;

  // A rewarded request without a video is the way the game asks for it.
  services::AdPolicy none;
  // With no video available the request ends in the warning and its callback is not run, which the
  // last check of the test confirms.
  none.rewardedAvailable = false;
  w.svc.SetPolicy(none);
  bool rewarded = false;
  game::RequestRewarded(*g->GetComponent<game::MoneyWarningBehaviour>(), [&] { rewarded = true; });
  EXPECT_EQ(text->text, "Ad not ready");
  EXPECT_TRUE(text->enabled());
  w.Seconds(0.5f);
  const float midY = g->transform().position().y;
  EXPECT_GT(midY, startY + 20.0f);
  // A call that was accepted here would change the text to "Not enough money!", as the one at the
  // end does, so the unchanged text shows that it was ignored.
  game::MoneyWarningBehaviour::instance->MoneyWarningText();  // still rising: nothing new
  EXPECT_EQ(text->text, "Ad not ready");
  w.Seconds(0.05f);
  EXPECT_GE(g->transform().position().y, midY);
  w.Seconds(0.6f);
  EXPECT_NEAR(g->transform().position().y, startY + 125.0f, 0.5f);
  EXPECT_FALSE(text->enabled());
  EXPECT_NEAR(text->color.a, 0.0f, 1e-4f);
  game::MoneyWarningBehaviour::instance->MoneyWarningText();  // done: a new one starts from the start
  EXPECT_EQ(text->text, "Not enough money!");
  EXPECT_NEAR(g->transform().position().y, startY, 0.5f);
  EXPECT_FALSE(rewarded);
}

// Both cases reach full size within 0.85 seconds of the delay's end: with a delay of 2 the scale
// is still 0 at 1.95 and full at 2.85.
TEST(PopIns, NoThanksWaitsItsDelayThenGrows) {
  struct Case {
    float delay, hiddenUntil, fullAt;
  } cases[] = {{2.0f, 1.95f, 2.85f}, {0.0f, 0.0f, 0.85f}};
  for (const Case& c : cases) {
    FeedbackWorld w;
    GameObject* g = w.Screen("NoThanks");
    // A scale other than 1 shows that the button grows back to its own size and not to a fixed
    // one.
    g->transform().SetLocalScale(Vec3(1.5f));
    g->SetActive(false);
    auto* b = g->AddComponent<game::NoThanksButtonBehaviour>();
    b->delayAmount = c.delay;
    // Time spent inactive must not count towards the delay. If it did, the 2 second wait would end
    // 1.9 seconds after activation and the check at 1.95 would find the button already growing.
    w.Seconds(0.1f);
    g->SetActive(true);
    // No frame has run since the activation, so the activation itself must set the scale to 0, or
    // the button would flash at full size.
    EXPECT_FLOAT_EQ(g->transform().localScale().x, 0.0f);
    if (c.hiddenUntil > 0.0f) {
      w.Seconds(c.hiddenUntil);
      EXPECT_FLOAT_EQ(g->transform().localScale().x, 0.0f) << c.delay;
      w.Seconds(c.fullAt - c.hiddenUntil);
    } else {
      w.Seconds(c.fullAt);
    }
    EXPECT_FLOAT_EQ(g->transform().localScale().x, 1.5f) << c.delay;
  }
}

TEST(PopIns, TextPopPeaksAtScalePlusOneThenFadesAndHides) {
  FeedbackWorld w;
  GameObject* g = w.Screen("Pop");
  g->SetActive(false);
  auto* text = g->AddComponent<engine::Text>();
  // Starting transparent makes the later opacity check prove that the animation brought the text
  // into view.
  text->color.a = 0.0f;
  g->AddComponent<game::TextScaleAnim>();
  g->SetActive(true);
  float peak = 0.0f;
  // The 24 frames cover 0.4 seconds: frame index 11 is the twelfth, at 0.2 seconds, where the
  // scale peaks at 1 + 1 = 2. The peak is tracked over all of them to catch an overshoot.
  for (int f = 0; f < 24; ++f) {
    w.Seconds(kDt);
    peak = std::max(peak, g->transform().localScale().x);
    if (f == 11) {
      EXPECT_NEAR(g->transform().localScale().x, 2.0f, 1e-4f);  // 0.2 s
    }
  }
  EXPECT_NEAR(peak, 2.0f, 1e-4f);
  EXPECT_NEAR(g->transform().localScale().x, 1.0f, 1e-4f);  // 0.4 s
  EXPECT_GT(text->color.a, 0.5f);
  w.Seconds(2.3f);
  EXPECT_FALSE(g->activeSelf());
}

TEST(SlideButton, SlidesInThenOutOnceTheRunStarts) {
  struct Case {
    bool play;  // else HideButton
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    FeedbackWorld w;
    GameObject* g = w.Screen("Slide");
    auto* rect = g->GetComponent<engine::RectTransform>();
    rect->anchoredPosition = {600.0f, 0.0f};
    auto* slide = g->AddComponent<game::SlideButtonBehaviour>();
    w.Seconds(0.6f);
    EXPECT_NEAR(rect->anchoredPosition.x, 121.0f, 0.01f);
    EXPECT_TRUE(slide->enabled());
    if (c.play) w.gm->isPlaying = true;
    else slide->HideButton();
    w.Seconds(0.4f);
    EXPECT_NEAR(rect->anchoredPosition.x, 591.0f, 0.01f) << c.play;
    EXPECT_FALSE(slide->enabled()) << c.play;
  }
}

TEST(DoneButton, ReportsTheIdleLevelEnd) {
  FeedbackWorld w;
  // The reported level comes from this stored value. It is cleared at the end because the
  // preferences are static and would carry over into other tests.
  engine::PlayerPrefs::SetInt("SceneSaved", 7);
  auto* done = w.Screen("Done")->AddComponent<game::DoneButtonBehaviour>();
  done->DoneButtonPressed();
  const auto events = w.recorder.Calls("Event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].args["name"], "idle_level_end");
  EXPECT_EQ(events[0].args["level"], 7);
  EXPECT_EQ(events[0].args["params"]["level"], 7);
  engine::PlayerPrefs::DeleteAll();
}

// The label leaves its parent at the start, so the later shrinking of the object does not scale
// it. It rises 0.15 units, from 2.0 to 2.15, and is transparent by 1.95 seconds while the object
// is still full size; by 2.55 seconds the object has shrunk to 0.
TEST(MoneyPop, LabelRisesAndFadesThenTheObjectShrinks) {
  FeedbackWorld w;
  GameObject* pop = nullptr;
  GameObject* label = nullptr;
  engine::TextMesh* mesh = nullptr;
  {
    // The hierarchy is built and the text handle set inside this scope, before the first frame
    // runs.
    engine::CreationBatch batch(w.world);
    GameObject* holder = w.world.CreateObject("Holder");
    pop = w.world.CreateObject("Pop", holder);
    pop->transform().SetPosition({1.0f, 2.0f, 3.0f});
    label = w.world.CreateObject("Label", pop);
    GameObject* text = w.world.CreateObject("Text", label);
    mesh = text->AddComponent<engine::TextMesh>();
    pop->AddComponent<game::DollarVisualBehaviour>()->childMoneyText = engine::Handle<GameObject>::From(text);
  }
  w.Seconds(0.05f);
  EXPECT_EQ(label->transform().parent(), nullptr);
  EXPECT_NEAR(label->transform().position().y, 2.0f, 0.01f);
  w.Seconds(1.9f);
  EXPECT_NEAR(label->transform().position().y, 2.15f, 1e-3f);
  EXPECT_NEAR(mesh->color.a, 0.0f, 1e-4f);
  EXPECT_NEAR(pop->transform().localScale().x, 1.0f, 1e-4f);
  w.Seconds(0.6f);
  EXPECT_NEAR(pop->transform().localScale().x, 0.0f, 1e-4f);
}

// One turn in seven seconds is about 51.4 degrees a second, so 1.75 seconds make a quarter turn of
// 90. Another seven seconds must come back to the same angle.
TEST(RadialSpin, TurnsOnceAroundEverySevenSeconds) {
  FeedbackWorld w;
  GameObject* g = w.Screen("Spin");
  g->AddComponent<game::RadialSpin>();
  w.Seconds(1.75f);
  EXPECT_NEAR(g->transform().localEulerAngles().z, 90.0f, 1.0f);
  w.Seconds(7.0f);
  EXPECT_NEAR(g->transform().localEulerAngles().z, 90.0f, 1.5f);
}

}  // namespace
