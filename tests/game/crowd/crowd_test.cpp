// The crowd: its pull towards the centre, removals, the colour-area zone and the reward label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crowd_world.h"
#include "engine/animator.h"

namespace {

using crowd_test::Colors;
using crowd_test::CrowdWorld;
using engine::Vec3;

TEST(CrowdPull, VelocityGrowsWithTheSquareOfTheDistanceOnEveryAxis) {
  const Vec3 offsets[] = {{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -3.0f}, {1.5f, 0.0f, -2.0f}, {0.0f, -0.5f, 0.0f}};
  for (const Vec3& off : offsets) {
    CrowdWorld w;
    w.AddFigures(Colors::blue, 1);
    engine::GameObject* f = w.At(0);
    w.Begin();
    f->transform().SetPosition(w.centre->transform().position() + off);
    w.pull->FixedUpdate();
    const Vec3 d = -off;
    const Vec3 want = d * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * 2.0f;
    const Vec3 got = f->GetComponent<engine::Rigidbody>()->velocity();
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
  }
}

TEST(CrowdPull, FiguresFollowTheCentreWithoutPilingIntoOnePoint) {
  CrowdWorld w;
  w.AddFigures(Colors::blue, 30);
  w.Begin();
  w.pm->SetEnabled(false);  // the centre stands where it is put
  w.centre->transform().SetPosition({0.0f, 0.0f, 6.0f});
  w.Seconds(4.0f);
  float nearest = 1e9f;
  for (size_t i = 0; i < 30; ++i) {
    const Vec3 p = w.At(i)->transform().position();
    EXPECT_LT(glm::length(p - Vec3(0.0f, 0.0f, 6.0f)), 1.5f);
    for (size_t j = i + 1; j < 30; ++j) nearest = std::min(nearest, glm::length(p - w.At(j)->transform().position()));
  }
  EXPECT_GT(nearest, 0.1f);
}

// Where one pull step sends eleven figures standing on one spot, with a twelfth out of their reach
// at the given x (far away, the crowd spans a grid too wide to lay out densely).
std::vector<Vec3> OneSpotStep(float straggler) {
  CrowdWorld w;
  w.AddFigures(Colors::blue, 12);
  w.Begin();
  for (size_t i = 0; i < 11; ++i) w.At(i)->transform().SetPosition({0.0f, 0.0f, -0.5f});
  w.At(11)->transform().SetPosition({straggler, 0.0f, 0.0f});
  w.pull->FixedUpdate();
  const float dt = w.world.time().fixedDeltaTime;
  std::vector<Vec3> next;
  for (size_t i = 0; i < 11; ++i)
    next.push_back(w.At(i)->transform().position() + w.At(i)->GetComponent<engine::Rigidbody>()->velocity() * dt);
  return next;
}

TEST(CrowdPull, FiguresOnOneSpotPartTheSameWayWithAFarStraggler) {
  const std::vector<Vec3> near = OneSpotStep(3.0f);
  const std::vector<Vec3> far = OneSpotStep(40.0f);
  float nearest = 1e9f;
  for (size_t i = 0; i < near.size(); ++i) {
    EXPECT_EQ(near[i], far[i]) << i;
    for (size_t j = i + 1; j < near.size(); ++j) nearest = std::min(nearest, glm::length(near[i] - near[j]));
  }
  EXPECT_GT(nearest, 0.001f);
}

// A large crowd laid out loosely around the centre, pulled for a few seconds, standing or running:
// the pull must not squeeze any two figures much closer than the spacing (0.24 m), and the crowd
// must stay one round cluster around the centre. 400 figures at the spacing fill a disc of about
// 2.5 m; squeezed to where every figure overlaps its neighbours, it would be far smaller.
TEST(CrowdPull, APackedCrowdKeepsItsSpacingAroundTheCentre) {
  struct Case {
    const char* name;
    bool running;
  };
  for (const Case& c : {Case{"standing", false}, Case{"running", true}}) {
    SCOPED_TRACE(c.name);
    constexpr size_t kFigures = 400;
    CrowdWorld w;
    w.AddFigures(Colors::blue, static_cast<int>(kFigures));
    w.Begin();
    w.pm->SetEnabled(c.running);
    const Vec3 start = w.centre->transform().position();
    for (size_t i = 0; i < kFigures; ++i) {
      const float a = static_cast<float>(i) * 2.39996f;
      const float r = 0.17f * std::sqrt(static_cast<float>(i) + 0.5f);
      w.At(i)->transform().SetPosition(start + Vec3(r * std::cos(a), 0.0f, r * std::sin(a)));
    }
    w.Seconds(3.0f);
    const Vec3 centre = w.centre->transform().position();
    if (c.running) {
      EXPECT_GT(centre.z - start.z, 5.0f) << "the centre ran on";
    }
    float nearest = 1e9f;
    float farthest = 0.0f;
    Vec3 mean(0.0f);
    for (size_t i = 0; i < kFigures; ++i) {
      const Vec3 p = w.At(i)->transform().position();
      mean += p / static_cast<float>(kFigures);
      farthest = std::max(farthest, glm::length(Vec3(p.x - centre.x, 0.0f, p.z - centre.z)));
      for (size_t j = i + 1; j < kFigures; ++j) {
        const Vec3 q = w.At(j)->transform().position();
        nearest = std::min(nearest, glm::length(Vec3(p.x - q.x, 0.0f, p.z - q.z)));
      }
    }
    EXPECT_GT(nearest, 0.9f * 0.24f);
    EXPECT_LT(farthest, 4.0f) << "one cluster, not strung out";
    EXPECT_LT(glm::length(Vec3(mean.x - centre.x, 0.0f, mean.z - centre.z)), 1.0f) << "around the centre";
  }
}

// Figures a door adds appear heaped on one spot inside the crowd; within a few seconds they have
// spread out to the spacing without flinging anyone away.
TEST(CrowdPull, AHeapOfNewFiguresSpreadsToTheSpacing) {
  constexpr size_t kFigures = 120;
  CrowdWorld w;
  w.AddFigures(Colors::blue, static_cast<int>(kFigures));
  w.Begin();
  w.pm->SetEnabled(false);
  const Vec3 centre = w.centre->transform().position();
  for (size_t i = 0; i < kFigures; ++i) {
    // Half of them a loose disc around the centre, the other half within 5 cm of one spot in it.
    const float a = static_cast<float>(i) * 2.39996f;
    const float r = i < kFigures / 2 ? 0.25f * std::sqrt(static_cast<float>(i) + 0.5f) : 0.05f * std::sin(a);
    const Vec3 at = i < kFigures / 2 ? centre : centre + Vec3(0.3f, 0.0f, -0.2f);
    w.At(i)->transform().SetPosition(at + Vec3(r * std::cos(a), 0.0f, r * std::sin(a)));
  }
  w.Seconds(3.0f);
  float nearest = 1e9f;
  float farthest = 0.0f;
  for (size_t i = 0; i < kFigures; ++i) {
    const Vec3 p = w.At(i)->transform().position();
    farthest = std::max(farthest, glm::length(Vec3(p.x - centre.x, 0.0f, p.z - centre.z)));
    for (size_t j = i + 1; j < kFigures; ++j) {
      const Vec3 q = w.At(j)->transform().position();
      nearest = std::min(nearest, glm::length(Vec3(p.x - q.x, 0.0f, p.z - q.z)));
    }
  }
  EXPECT_GT(nearest, 0.9f * 0.24f);
  EXPECT_LT(farthest, 2.5f);  // 120 figures at the spacing fill a disc of about 1.4 m
}

// Hears every trigger callback of the figure it sits on.
class Heard : public engine::Component {
 public:
  ENGINE_COMPONENT(Heard)
  std::vector<std::string> names;
  void OnTriggerEnter(engine::Collider& c) override { names.push_back(c.gameObject().name()); }
  void OnTriggerStay(engine::Collider& c) override { names.push_back(c.gameObject().name()); }
};

TEST(CrowdPull, PackedFiguresHearTheTrackButNotEachOther) {
  CrowdWorld w;
  w.AddFigures(Colors::blue, 20);
  engine::GameObject* area = w.world.CreateObject("Area");
  auto* box = area->AddComponent<engine::BoxCollider>();
  box->isTrigger = true;
  box->size = Vec3(10.0f, 1.0f, 10.0f);
  w.Begin();
  std::vector<Heard*> heard;
  for (size_t i = 0; i < 20; ++i) heard.push_back(w.At(i)->AddComponent<Heard>());
  w.pm->SetEnabled(false);
  // Heaped on one spot (as a door makes them), their trigger boxes overlap until the crowd has
  // spread them to its spacing, which is wider than a box.
  for (size_t i = 0; i < 20; ++i) w.At(i)->transform().SetPosition({0.01f * static_cast<float>(i % 4), 0.0f, -0.5f});
  w.Seconds(1.0f);
  for (Heard* h : heard) {
    ASSERT_FALSE(h->names.empty());
    for (const std::string& n : h->names) EXPECT_EQ(n, "Area");
  }
}

TEST(CrowdRemoval, TheRemovalThatEmptiesTheCrowdFailsTheLevel) {
  CrowdWorld w;
  w.AddFigures(Colors::red, 2);
  w.Begin();
  engine::GameObject* a = w.At(0);
  engine::GameObject* b = w.At(1);
  w.crowd->RemoveColoredStacks(a);
  EXPECT_FALSE(w.Failed());
  w.crowd->RemoveColoredStacks(b);
  EXPECT_TRUE(w.Failed());
  w.Frames(1);
  EXPECT_EQ(w.world.FindGameObjectsWithTag("StackMan").size(), 0u);
}

// A zone with two areas ahead of the centre, its trigger where the centre stands.
struct Zone {
  engine::GameObject* root;
  game::CrowdColorAreaBehaviour* left;
  game::CrowdColorAreaBehaviour* right;
};
Zone AddZone(CrowdWorld& w, Colors leftColour, int32_t leftNumber, Colors rightColour, int32_t rightNumber) {
  engine::GameObject* g = w.Prefab("prefabs/CrowdColorZone", {0.0f, 0.0f, 3.0f});
  auto area = [&](float x, Colors c, int32_t n) {
    engine::GameObject* a = w.Prefab("prefabs/CrowdColorArea", {x, 0.01f, 5.6f});
    a->transform().SetParent(&g->transform(), true);
    auto* b = a->GetComponent<game::CrowdColorAreaBehaviour>();
    b->myColor = c;
    b->myNumber = n;
    return b;
  };
  auto* left = area(-0.8f, leftColour, leftNumber);
  auto* right = area(0.8f, rightColour, rightNumber);
  return {g, left, right};
}

void EnterZone(CrowdWorld& w) { w.centre->transform().SetPosition({0.0f, 0.0f, 3.0f}); }

TEST(ColorAreaZone, FilledAreasTakeTheirFiguresAndTheCrowdRunsOn) {
  CrowdWorld w;
  w.AddFigures({Colors::red, Colors::blue, Colors::red, Colors::blue, Colors::red, Colors::green, Colors::blue});
  Zone z = AddZone(w, Colors::red, 2, Colors::blue, 3);
  w.Begin();
  EXPECT_EQ(z.left->myText->text, "0/2");
  EnterZone(w);
  w.Frames(2);
  EXPECT_FALSE(w.pm->enabled());
  EXPECT_FALSE(w.pull->enabled());
  w.Seconds(1.0f);
  EXPECT_EQ(z.left->myText->text, "2/2");
  EXPECT_EQ(z.right->myText->text, "3/3");
  EXPECT_EQ(w.log->Count("SUCCESS"), 1u);
  // The surplus red and the green stay in the crowd; the placed ones are out of it for good.
  EXPECT_EQ(w.Live(), 2);
  EXPECT_EQ(w.Count(Colors::red), 1);
  EXPECT_EQ(w.Count(Colors::green), 1);
  EXPECT_EQ(z.left->transform().childCount(), 1u + 2u);  // its label and two figures
  for (engine::GameObject* g : w.world.FindGameObjectsWithTag("StackMan"))
    EXPECT_FALSE(g->transform().IsChildOf(z.root->transform()));
  w.sm->CreateListAgain();
  EXPECT_EQ(w.Live(), 2);
  EXPECT_EQ(w.HapticCount(engine::HapticType::SoftImpact), 5u);
  w.Seconds(1.0f);
  EXPECT_TRUE(w.pm->enabled());
  EXPECT_TRUE(w.pull->enabled());
  w.Seconds(1.2f);
  EXPECT_FLOAT_EQ(z.left->transform().position().x, -2.0f);
  EXPECT_FLOAT_EQ(z.right->transform().position().x, 2.0f);
  EXPECT_FLOAT_EQ(z.left->myText->color.a, 0.0f);
  EXPECT_FALSE(w.Failed());
}

TEST(ColorAreaZone, AnAreaAskingForNothingIsFilledAtOnce) {
  CrowdWorld w;
  w.AddFigures(Colors::blue, 3);
  Zone z = AddZone(w, Colors::red, 0, Colors::blue, 2);
  w.Begin();
  EXPECT_EQ(z.left->myText->text, "0/0");
  EnterZone(w);
  w.Seconds(1.0f);
  EXPECT_EQ(z.left->stackCounter, 0);
  EXPECT_EQ(z.left->myText->text, "0/0");
  EXPECT_EQ(w.log->Count("SUCCESS"), 1u);
  EXPECT_EQ(w.Live(), 1);
}

TEST(ColorAreaZone, AnAreaThatCannotBeFilledFailsAndTheCrowdStaysStopped) {
  CrowdWorld w;
  w.AddFigures({Colors::red, Colors::red, Colors::blue, Colors::red});
  Zone z = AddZone(w, Colors::red, 3, Colors::blue, 2);
  w.Begin();
  EnterZone(w);
  w.Seconds(3.0f);
  EXPECT_TRUE(w.Failed());
  EXPECT_EQ(z.left->myText->text, "3/3");
  EXPECT_EQ(z.right->myText->text, "1/2");  // what it could place stays placed
  EXPECT_EQ(z.left->transform().childCount(), 1u + 3u);
  EXPECT_EQ(w.log->Count("SUCCESS"), 0u);
  EXPECT_FALSE(w.pm->enabled());
  EXPECT_FALSE(w.pull->enabled());
  EXPECT_FLOAT_EQ(z.left->transform().position().x, -0.8f);
}

TEST(CrowdReward, LabelFromTheRemoteAmountAndStickmenWaveInTurn) {
  CrowdWorld w;
  engine::GameObject* g = w.world.CreateObject("Reward");
  auto* label = w.world.CreateObject("Label", g)->AddComponent<engine::TextMesh>();
  auto* reward = g->AddComponent<game::CrowdRewardBehaviour>();
  reward->text = engine::Handle<engine::TextMesh>::From(label);
  std::vector<engine::Animator*> waving;
  for (int i = 0; i < 2; ++i) {
    engine::GameObject* s = w.world.CreateObject("Stickman", g);
    auto* a = s->AddComponent<engine::Animator>();
    a->SetEnabled(false);
    waving.push_back(a);
    reward->stickmans.push_back(engine::Handle<engine::GameObject>::From(s));
  }
  w.Begin();
  EXPECT_EQ(reward->rewardAmount, 100);
  EXPECT_EQ(label->text, "+100  \xE7\x81\xAB\xE6\x9F\xB4\xE4\xBA\xBA");
  EXPECT_TRUE(waving[0]->enabled());
  EXPECT_FALSE(waving[1]->enabled());
  w.Seconds(2.1f);
  EXPECT_TRUE(waving[1]->enabled());
}

TEST(CrowdReward, WithNoStickmenOnlyTheLabelShows) {
  CrowdWorld empty;
  auto* lone = empty.world.CreateObject("Reward")->AddComponent<game::CrowdRewardBehaviour>();
  lone->text = engine::Handle<engine::TextMesh>::From(empty.world.CreateObject("Label")->AddComponent<engine::TextMesh>());
  empty.Begin();
  EXPECT_EQ(lone->text->text.rfind("+100", 0), 0u);
}

}  // namespace
