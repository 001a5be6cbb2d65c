// Premium areas and mounts, and the city's fortune wheel: pop-ups, claims that stay claimed,
// mounting only what is owned, the extra money once per visit, and the wheel's payout.
#include <gtest/gtest.h>

#include <string>

#include "game/idle/city_world.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "game/core/desk_keys.h"
#include "game/core/save_manager.h"
#include "game/economy/fortune_wheel.h"
#include "game/economy/lucky_wheel.h"
#include "game/idle/premium_areas.h"
#include "game/runner/stacking_manager.h"
#include "support/game_fixture.h"

using engine::GameObject;
using engine::Vec3;
using game::FortunePartBeh;
using game::PremiumAreaBehaviour;
using idle_test::BoundStore;
using idle_test::CityWorld;

namespace {

// Where the city prefab puts its premium spots, mounts and wheel.
const Vec3 kUnicornSpot{-5.2f, 0.0f, 0.6f}, kScooterSpot{5.2f, 0.0f, 0.6f}, kMoneySpot{-6.0f, 0.0f, 9.0f};
const Vec3 kScooter{5.2f, 0.0f, -1.7f}, kUnicorn{-5.2f, 0.0f, -1.7f}, kWheelSpot{-6.2f, 0.0f, 16.1f};

// Gives null when the path does not exist. The pop-up test asserts on that; the others use the
// result directly.
PremiumAreaBehaviour* Spot(const CityWorld& w, const std::string& name) {
  GameObject* g = w.Child("Premium/" + name + "/Area");
  return g ? g->GetComponent<PremiumAreaBehaviour>() : nullptr;
}

// Walks the figure straight along one axis by the joystick for the given time.
void Walk(CityWorld& w, engine::Vec2 dir, float seconds) {
  // The press is held for two frames before the drag, so that the stick has its centre when the
  // finger moves 120 pixels along dir. Up on the screen is north in the city. The last two frames
  // let the release take effect.
  w.input->Down({540.0f, 600.0f});
  w.Frames(2);
  w.input->Move(engine::Vec2(540.0f, 600.0f) + dir * 120.0f);
  w.Seconds(seconds);
  w.input->Up({540.0f, 600.0f});
  w.Frames(2);
}

// The figure is moved in and out by setting its position, which allows an exit only three frames
// after the entry, in the middle of the growing.
TEST(PremiumArea, PopUpGrowsInOnEntryAndShrinksAwayOnExitEvenWhileGrowing) {
  CityWorld w(kUnicornSpot + Vec3(0.0f, 0.0f, -2.5f));
  w.Begin(10.0f);
  PremiumAreaBehaviour* area = Spot(w, "Unicorn");
  ASSERT_NE(area, nullptr);
  GameObject* canvas = area->rewardCanvas.Get();
  GameObject* image = area->Image.Get();
  EXPECT_FALSE(canvas->activeSelf());
  w.figureObject->transform().SetPosition(kUnicornSpot);
  w.Frames(3);
  EXPECT_TRUE(canvas->activeSelf());
  EXPECT_LT(image->transform().localScale().x, 0.5f);  // still growing
  w.figureObject->transform().SetPosition(kUnicornSpot + Vec3(0.0f, 0.0f, -2.5f));
  w.Frames(3);
  // With the three frames before it, this is 0.35 s after the exit, and the canvas must still be
  // up while the image shrinks. The next wait brings it to 0.5 s, by which time it must be gone.
  w.Seconds(0.3f);
  EXPECT_TRUE(canvas->activeSelf());
  w.Seconds(0.15f);
  EXPECT_FALSE(canvas->activeSelf());
  // The image is back at its initial size, ready for the next entry, although the growing was cut
  // short.
  EXPECT_NEAR(image->transform().localScale().x, area->initScale.x, 1e-4f);
}

TEST(PremiumArea, AClaimedMountIsSavedAtOnceAndItsAreaOffersNothingMore) {
  {
    BoundStore saved;
    CityWorld w(kScooterSpot + Vec3(0.0f, 0.0f, -2.5f));
    w.Begin(10.0f);
    PremiumAreaBehaviour* area = Spot(w, "Scooter");
    // Calls the reward step directly, without playing a video. The claim has to be in storage
    // straight after this call, as no frame runs before the record is read.
    area->PremiumObjectWatchedRewardedAds();
    EXPECT_TRUE(w.save->isScooterClaim);
    bool stored = false;
    EXPECT_TRUE(engine::ReadField(saved.store.LoadRecord(), "isScooterClaim", stored));
    EXPECT_TRUE(stored);
    EXPECT_TRUE(area->isClaim);
    const auto events = w.recorder.Calls("Event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].args["name"], "scooter_claimed");
  }
  // The next visit: the area is marked claimed from the start and shows no pop-up.
  CityWorld w(kScooterSpot + Vec3(0.0f, 0.0f, -2.5f));
  // Set before Begin, because the area takes its claimed state from the save at the start.
  w.save->isScooterClaim = true;
  w.Begin(10.0f);
  PremiumAreaBehaviour* area = Spot(w, "Scooter");
  EXPECT_TRUE(area->isClaim);
  EXPECT_FALSE(area->GetComponent<engine::SpriteRenderer>()->enabled());
  w.figureObject->transform().SetPosition(kScooterSpot);
  w.Seconds(0.5f);
  EXPECT_FALSE(area->rewardCanvas->activeSelf());
}

TEST(PremiumArea, ExtraMoneyAddsTheRemoteAmountAndLeavesTheVisit) {
  CityWorld w(kMoneySpot + Vec3(0.0f, 0.0f, -2.5f));
  w.Begin(10.0f);
  PremiumAreaBehaviour* area = Spot(w, "ExtraMoney");
  area->PremiumObjectWatchedRewardedAds();
  // 10 carried plus 100 from the area makes 110.
  EXPECT_NEAR(w.sm->colorMoney, 110.0f, 1e-4f);
  // The parent object goes, not just the area, so the money cannot be taken twice in one visit.
  EXPECT_FALSE(w.Child("Premium/ExtraMoney")->activeSelf());
  EXPECT_EQ(w.recorder.Calls("Event").back().args["name"], "extra_stackman_claimed");
  // The money spot shares its class with the mount spots, so its reward must not mark a mount as
  // claimed.
  EXPECT_FALSE(w.save->isUnicornClaim);
}

// Each case starts 2.5 to the side of a mount and walks into it for a second. The -1 scale of the
// unowned case is never compared, since that case ends early; its speed of 200 is the walking
// speed, against 240 on the unicorn and 260 on the scooter.
TEST(Mounting, OnlyAnOwnedMountIsRiddenFasterWithoutShrinking) {
  struct Case {
    const char* name;
    bool owned;
    Vec3 from;
    engine::Vec2 dir;
    float speed, scale;
  } cases[] = {{"unicorn", false, kUnicorn + Vec3(2.5f, 0, 0), {-1, 0}, 200.0f, -1.0f},
               {"unicorn", true, kUnicorn + Vec3(2.5f, 0, 0), {-1, 0}, 240.0f, 0.17f},
               {"scooter", true, kScooter + Vec3(-2.5f, 0, 0), {1, 0}, 260.0f, 0.22f}};
  for (const Case& c : cases) {
    CityWorld w(c.from);
    const bool unicorn = std::string(c.name) == "unicorn";
    (unicorn ? w.save->isUnicornClaim : w.save->isScooterClaim) = c.owned;
    w.Begin(10.0f);
    Walk(w, c.dir, 1.0f);
    GameObject* mount = w.Child(std::string("Mounts/") + (unicorn ? "Unicorn" : "Scooter"));
    EXPECT_EQ(w.figure->isOnVehicle, c.owned) << c.name << c.owned;
    EXPECT_NEAR(w.figure->idleSpeed, c.speed, 1e-3f) << c.name << c.owned;
    if (!c.owned) {
      EXPECT_NE(w.figureObject->transform().parent(), &mount->transform());
      continue;
    }
    EXPECT_EQ(w.figureObject->transform().parent(), &mount->transform()) << c.name;
    EXPECT_NEAR(w.figureObject->transform().localScale().x, c.scale, 1e-4f) << c.name;
    // Movement now goes through the mount's body. The figure's own body must be gone, so that it
    // follows the mount as a plain child.
    EXPECT_EQ(w.figure->rb.Get(), mount->GetComponent<engine::Rigidbody>()) << c.name;
    EXPECT_EQ(w.figureObject->GetComponent<engine::Rigidbody>(), nullptr) << c.name;
    // Riding on: the mount moves, and throwing does not shrink the rider.
    const Vec3 before = mount->transform().position();
    Walk(w, {0, 1}, 0.5f);
    EXPECT_GT(mount->transform().position().z, before.z + 0.3f) << c.name;
    // The target is set by hand because the rider is not in a spend area. Money is still carried,
    // so this is an ordinary throw, the kind that shrinks a figure on foot.
    w.figure->currentCollideArea = engine::Handle<GameObject>::From(w.Child("Areas/SpendAreaOne/HitPoint"));
    w.figure->CreateColorBall();
    w.Seconds(0.3f);
    EXPECT_NEAR(w.figureObject->transform().localScale().x, c.scale, 1e-4f) << c.name;
  }
}

// The rewards are flat sums added to what is carried, whatever the type names suggest: x2 on 10
// gives 70, not 20.
TEST(FortuneWheel, PartsPayByTypeIntoTheCarriedMoney) {
  struct Case {
    FortunePartBeh::RewardType type;
    int32_t amount;
  } cases[] = {{FortunePartBeh::RewardType::x2, 60}, {FortunePartBeh::RewardType::x3, 120},
               {FortunePartBeh::RewardType::x5, 250}, {FortunePartBeh::RewardType::tigerPet, 250}};
  for (const Case& c : cases) {
    CityWorld w(kWheelSpot + Vec3(0.0f, 0.0f, -3.0f));
    w.Begin(10.0f);
    game::LuckywheelBehaviour* wheel = game::LuckywheelBehaviour::instance.Get();
    ASSERT_NE(wheel, nullptr);
    // Stands in for the part under the pointer. No frame runs before the button call, so the
    // turning disc cannot replace the value.
    wheel->rewardAmount = game::FortuneRewardAmount(c.type);
    wheel->DoRewardedButton();
    EXPECT_NEAR(w.sm->colorMoney, 10.0f + static_cast<float>(c.amount), 1e-3f);
    const auto events = w.recorder.Calls("Event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].args["name"], "luck_wheel_claimed");
    EXPECT_EQ(events[0].args["params"]["RewardAmount"], c.amount);
  }
}

TEST(FortuneWheel, SpinsAndWalkingOnFocusesItStopsTheFigureAndTheKeyGPutsItBack) {
  CityWorld w(kWheelSpot + Vec3(0.0f, 0.0f, -3.0f));
  w.Begin(10.0f);
  game::LuckywheelBehaviour* wheel = game::LuckywheelBehaviour::instance.Get();
  GameObject* disc = wheel->wheelRotating.Get();
  const engine::Quat r0 = disc->transform().localRotation();
  w.Seconds(1.0f);
  // A quaternion and its negative are the same rotation, hence the absolute value. It equals the
  // cosine of half the angle turned, so staying below 0.999 means more than about 5 degrees.
  EXPECT_LT(std::abs(glm::dot(r0, disc->transform().localRotation())), 0.999f);
  // The pointer meets parts as the disc turns: the reward follows the part under it.
  EXPECT_GT(wheel->rewardAmount, 0);
  EXPECT_FLOAT_EQ(wheel->rotateSpeed, 100.0f);
  // Starts 3 south of the wheel and walks north into it. Focusing hides the joystick, which takes
  // the steering away while the canvas is up.
  Walk(w, {0, 1}, 1.2f);
  EXPECT_TRUE(wheel->inFocus());
  EXPECT_TRUE(wheel->RewardCanvas->activeSelf());
  EXPECT_FALSE(w.joystick->activeSelf());
  // The wheel needs about a second to travel to the camera. It becomes the camera's child, so its
  // resting place is checked in local coordinates, 1.45 along z.
  w.Seconds(1.1f);
  EXPECT_EQ(wheel->wheelMain->transform().parent(), &engine::Camera::main()->transform());
  EXPECT_NEAR(wheel->wheelMain->transform().localPosition().z, 1.45f, 1e-3f);
  w.input->PressKey(game::desk_keys::kWheelReset);
  // The way back takes as long. The wheel must return to its old parent as well as to its height
  // of 1.25, or it would go on moving with the camera.
  w.Seconds(1.1f);
  EXPECT_FALSE(wheel->inFocus());
  EXPECT_FALSE(wheel->RewardCanvas->activeSelf());
  EXPECT_TRUE(w.joystick->activeSelf());
  EXPECT_EQ(wheel->wheelMain->transform().parent(), &w.Child("Wheel")->transform());
  EXPECT_NEAR(wheel->wheelMain->transform().localPosition().y, 1.25f, 1e-3f);
}

}  // namespace
