// The city's bus: its stop starts it, it drives to the middle in the figures' colour, counts "1X",
// "2X", ... from its door while blend shape 0 swells, and each counter text pops in, rises and goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "city_world.h"
#include "engine/resources.h"
#include "game/idle/bus.h"

using engine::GameObject;
using engine::Vec3;
using game::BusBehaviour;
using game::BusTextBehaviour;
using idle_test::CityWorld;

namespace {

// Where the city prefab puts the bus stop's spot.
const Vec3 kStop{2.8f, 0.0f, -2.6f};

// The counter texts shown now, in the order they were made.
std::vector<std::string> ShownTexts(engine::World& world) {
  std::vector<std::string> shown;
  for (BusTextBehaviour* t : world.FindObjectsOfType<BusTextBehaviour>())
    if (engine::TextMesh* m = t->txt.Get()) shown.push_back(m->text);
  return shown;
}

TEST(Bus, OnlyTheCityFigureOnTheStopStartsTheBusWhichDrivesToTheMiddleInTheFiguresColour) {
  CityWorld w(Vec3(0.0f));
  w.Begin(10.0f);
  BusBehaviour* bus = BusBehaviour::instance.Get();
  ASSERT_NE(bus, nullptr);
  GameObject* body = bus->Bus.Get();
  ASSERT_NE(body, nullptr);
  const engine::MaterialPtr stick = bus->StickMat.get();
  ASSERT_NE(stick, nullptr);
  stick->SetColor(engine::Color{0.9f, 0.2f, 0.4f, 0.5f});

  w.Figure(kStop);  // a runner figure is not a passenger
  w.Frames(3);
  EXPECT_FALSE(body->activeSelf());

  w.figureObject->transform().SetPosition(kStop);
  w.Frames(3);
  ASSERT_TRUE(body->activeSelf());
  const engine::Color c = bus->BusMat.get()->color();
  EXPECT_FLOAT_EQ(c.r, 0.9f);
  EXPECT_FLOAT_EQ(c.g, 0.2f);
  EXPECT_FLOAT_EQ(c.b, 0.4f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  w.Seconds(0.7f);
  EXPECT_GT(body->transform().position().x, 0.5f);  // still driving in
  w.Seconds(1.0f);
  EXPECT_FLOAT_EQ(body->transform().position().x, 0.0f);

  // Parked, its boarding counts ten passengers and then stops.
  w.Seconds(8.0f);
  EXPECT_EQ(bus->Xnumber, 10);
  EXPECT_FLOAT_EQ(bus->skinnedMeshRenderer.Get()->GetBlendShapeWeight(0), 20.0f);
  EXPECT_EQ(w.HapticCount(engine::HapticType::MediumImpact), 10u);
  EXPECT_TRUE(ShownTexts(w.world).empty());  // every text has risen and switched off
}

TEST(Bus, TheThirdEffectShows3XAtTheDoorAndSwellsBlendShapeZeroBySix) {
  CityWorld w(Vec3(0.0f));
  w.Begin(10.0f);
  BusBehaviour* bus = BusBehaviour::instance.Get();
  ASSERT_NE(bus, nullptr);
  bus->Bus.Get()->SetActive(true);
  engine::SkinnedMeshRenderer* body = bus->skinnedMeshRenderer.Get();
  ASSERT_NE(body, nullptr);
  bus->blendAmount = 7.0f;  // swollen before
  for (int i = 0; i < 3; ++i) {
    bus->DoEffect();
    w.Frames(6);
  }
  EXPECT_EQ(bus->Xnumber, 3);
  EXPECT_FLOAT_EQ(body->GetBlendShapeWeight(0), 13.0f);
  EXPECT_EQ(ShownTexts(w.world), (std::vector<std::string>{"1X", "2X", "3X"}));
  EXPECT_EQ(w.HapticCount(engine::HapticType::MediumImpact), 3u);

  // The newest text stands over the door, turned as its template is.
  const GameObject* proto = engine::Resources::Of(w.world).Load("prefabs/BusText");
  ASSERT_NE(proto, nullptr);
  const BusTextBehaviour* newest = w.world.FindObjectsOfType<BusTextBehaviour>().back();
  const Vec3 door = bus->busDoor.Get()->transform().position();
  EXPECT_NEAR(newest->transform().position().x, door.x, 1e-4f);
  EXPECT_NEAR(newest->transform().position().z, door.z, 1e-4f);
  EXPECT_NEAR(newest->yPos, door.y, 1e-4f);
  const engine::Quat turn = newest->transform().rotation(), want = proto->transform().rotation();
  EXPECT_NEAR(std::abs(glm::dot(turn, want)), 1.0f, 1e-5f);
}

TEST(BusText, PopsInRisesFourWhileShrinkingAndFadingThenSwitchesOffWhereItBegan) {
  CityWorld w(Vec3(0.0f));
  w.Begin(10.0f);
  const GameObject* proto = engine::Resources::Of(w.world).Load("prefabs/BusText");
  ASSERT_NE(proto, nullptr);
  GameObject* text = w.world.Instantiate(*proto, Vec3(1.0f, 2.0f, 3.0f), proto->transform().rotation());
  const auto* beh = text->GetComponent<BusTextBehaviour>();
  const engine::TextMesh* mesh = text->GetComponent<engine::TextMesh>();
  EXPECT_FLOAT_EQ(beh->yPos, 2.0f);
  EXPECT_EQ(text->transform().localScale(), Vec3(0.0f));

  struct Sample {
    float at;  // seconds after it was enabled
    float minY, maxY, minScale, maxScale, minAlpha, maxAlpha;  // alpha as drawn (clamped to 1)
  };
  const Sample samples[] = {
      {0.1f, 2.0f, 3.0f, 0.3f, 0.95f, 1.0f, 1.0f},    // popping in, already opaque
      {0.3f, 3.0f, 4.5f, 0.99f, 1.0f, 1.0f, 1.0f},    // full size
      {0.8f, 5.0f, 5.9f, 0.3f, 0.8f, 1.0f, 1.0f},     // shrinking as it rises
      {1.28f, 5.98f, 6.0f, 0.1f, 0.35f, 0.1f, 0.99f},  // near the top, fading
  };
  float now = 0.0f;
  for (const Sample& s : samples) {
    w.Seconds(s.at - now);
    now = s.at;
    const float y = text->transform().localPosition().y, scale = text->transform().localScale().x;
    const float alpha = std::min(mesh->color.a, 1.0f);
    EXPECT_GE(y, s.minY) << s.at;
    EXPECT_LE(y, s.maxY) << s.at;
    EXPECT_GE(scale, s.minScale) << s.at;
    EXPECT_LE(scale, s.maxScale) << s.at;
    EXPECT_GE(alpha, s.minAlpha) << s.at;
    EXPECT_LE(alpha, s.maxAlpha) << s.at;
    EXPECT_TRUE(text->activeSelf()) << s.at;
  }
  w.Seconds(0.1f);
  EXPECT_FALSE(text->activeSelf());
  EXPECT_FLOAT_EQ(text->transform().localPosition().y, 2.0f);
}

}  // namespace
