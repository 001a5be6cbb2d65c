// Haptics, the floating joystick and the path follower.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/facilities.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace {

using engine::HapticType;
using engine::Vec2;
using engine::Vec3;

// Plays made while haptics are off are dropped, not held back until they come on again, so the log
// ends up with just MediumImpact and Success.
TEST(Haptics, PlaysReachObserversOnlyWhileOn) {
  engine::World world;
  std::vector<HapticType> seen;
  const int id = world.system<engine::HapticsSystem>().AddObserver([&](HapticType t) { seen.push_back(t); });
  EXPECT_TRUE(engine::Haptics::HapticsActive());  // on by default
  engine::Haptics::Play(HapticType::MediumImpact);
  engine::Haptics::SetHapticsActive(false);
  // Runs through the kinds by number, from 0 up to SoftImpact, so a kind that slipped past the
  // switch would show up in seen.
  for (int k = 0; k <= static_cast<int>(HapticType::SoftImpact); ++k) engine::Haptics::Play(static_cast<HapticType>(k));
  engine::Haptics::SetHapticsActive(true);
  engine::Haptics::Play(HapticType::Success);
  EXPECT_EQ(seen, (std::vector<HapticType>{HapticType::MediumImpact, HapticType::Success}));
  world.system<engine::HapticsSystem>().RemoveObserver(id);
  // The lambda holds seen by reference, and seen is destroyed before world, so the observer is
  // taken out first. The size staying at 2 shows that this play no longer reaches it.
  engine::Haptics::Play(HapticType::Failure);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Haptics, KindNames) {
  // The array index is the numeric value of the enumerator, so this list has to keep the order of
  // the enum.
  const char* names[] = {"Selection",  "Success",      "Warning",     "Failure",   "LightImpact",
                         "MediumImpact", "HeavyImpact", "RigidImpact", "SoftImpact"};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(engine::HapticTypeName(static_cast<HapticType>(k)), names[k]);
}

// Puts a FloatingJoystick on a canvas over a 1080 by 1920 screen. Tests queue a touch through
// input, call Frame() so that the joystick sees it, and only then read stick and base.
class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::RegisterSystemsComponents(world.registry());
    engine::Screen::SetSize(1080, 1920);
    input = std::make_shared<engine::ManualInputSource>();
    world.system<engine::InputSystem>().AddSource(input);
    engine::GameObject* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* joy = world.CreateObject("FloatingJoystick", canvas);
    auto* rt = joy->AddComponent<engine::RectTransform>();
    // With a zero sizeDelta the rectangle is exactly the anchored area: 1080 wide and 0.5 * 1920 =
    // 960 high, measured from the bottom. A touch at y 400 is inside it, one at y 1500 is not.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 0.5f};  // the lower half of the screen
    rt->sizeDelta = {0, 0};
    stick = joy->AddComponent<engine::FloatingJoystick>();
    stick->radius = 100;
    base = world.CreateObject("Base", joy);
    base->AddComponent<engine::RectTransform>();
    // Starts hidden, so activeSelf() turning true after a press shows that the joystick switched
    // the ring on.
    base->SetActive(false);
  }
  void Frame() { world.Frame(0.02f); }

  engine::World world;
  std::shared_ptr<engine::ManualInputSource> input;
  engine::FloatingJoystick* stick = nullptr;
  engine::GameObject* base = nullptr;
};

// The direction is the finger's offset from the press point divided by the radius: (550 - 500) /
// 100 = 0.5.
TEST_F(JoystickTest, DirectionFromDragsRelativeToWhereTheFingerWentDown) {
  input->Down({500, 400});
  Frame();
  EXPECT_TRUE(stick->dragging());
  EXPECT_TRUE(base->activeSelf());
  EXPECT_EQ(stick->Direction(), Vec2(0, 0));
  struct Case {
    Vec2 to;
    Vec2 dir;
  };
  // The clamp works on the length, not on each axis: the offset (300, 400) is 500 long and becomes
  // (0.6, 0.8), where clamping per axis would give (1, 1).
  const Case cases[] = {
      {{550, 400}, {0.5f, 0}},        // half way right
      {{500, 300}, {0, -1}},          // full down
      {{800, 400}, {1, 0}},           // beyond the radius: clamped to length 1
      {{500 + 300, 400 + 400}, {0.6f, 0.8f}},
      {{500, 400}, {0, 0}},           // back at the start
  };
  // The finger stays down from case to case, so offsets are still taken from (500, 400) and not
  // from the previous position.
  for (const Case& c : cases) {
    input->Move(c.to);
    Frame();
    EXPECT_NEAR(stick->Horizontal(), c.dir.x, 1e-5f) << c.to.x << "," << c.to.y;
    EXPECT_NEAR(stick->Vertical(), c.dir.y, 1e-5f) << c.to.x << "," << c.to.y;
  }
  // Moves to full right before letting go, so that the zero read afterwards comes from the release
  // and not from a finger resting at its start.
  input->Move({600, 400});
  Frame();
  input->Up({600, 400});
  Frame();
  EXPECT_FALSE(stick->dragging());
  EXPECT_EQ(stick->Direction(), Vec2(0, 0));
  EXPECT_FALSE(base->activeSelf());
}

// The ring shows where the finger went down (also the first time it is laid out) and its knob
// follows the drag, held inside the ring.
TEST_F(JoystickTest, RingAppearsUnderTheFingerAndTheKnobFollowsWithinIt) {
  engine::GameObject* knob = world.CreateObject("Knob", base);
  auto* knobRect = knob->AddComponent<engine::RectTransform>();
  auto* baseRect = base->GetComponent<engine::RectTransform>();
  input->Down({500, 400});
  Frame();
  // Positions are read after two frames, so the test does not insist that the layout catches up
  // within the very frame of the touch.
  Frame();
  EXPECT_NEAR(glm::length(baseRect->pivotScreenPosition() - Vec2(500, 400)), 0.0f, 0.5f);
  // Screen positions with a radius of 100: a drag 500 up leaves the knob 100 up at (500, 500), and
  // one 300 to the left leaves it at (400, 400).
  struct Case {
    Vec2 to;
    Vec2 knobAt;
  } cases[] = {{{550, 400}, {550, 400}}, {{500, 900}, {500, 500}}, {{200, 400}, {400, 400}}};
  for (const Case& c : cases) {
    input->Move(c.to);
    Frame();
    Frame();
    EXPECT_NEAR(glm::length(knobRect->pivotScreenPosition() - c.knobAt), 0.0f, 0.5f) << c.to.x << "," << c.to.y;
    // The ring must stay at the press point even when the finger is far outside it.
    EXPECT_NEAR(glm::length(baseRect->pivotScreenPosition() - Vec2(500, 400)), 0.0f, 0.5f);
  }
}

TEST_F(JoystickTest, IgnoresTouchesOutsideItsArea) {
  input->Down({500, 1500});  // upper half
  Frame();
  input->Move({600, 1500});
  Frame();
  EXPECT_FALSE(stick->dragging());
  EXPECT_EQ(stick->Direction(), Vec2(0, 0));
}

TEST_F(JoystickTest, DeadZoneReadsAsZero) {
  // Measured against the scaled length: 10 of 100 pixels is 0.1 and reads as zero, while 30 pixels
  // is 0.3 and gets through. Past the threshold the value is not stretched, which would give (0.3
  // - 0.2) / 0.8 = 0.125.
  stick->deadZone = 0.2f;
  input->Down({500, 400});
  Frame();
  input->Move({510, 400});
  Frame();
  EXPECT_EQ(stick->Direction(), Vec2(0, 0));
  input->Move({530, 400});
  Frame();
  EXPECT_NEAR(stick->Horizontal(), 0.3f, 1e-5f);
}

TEST(PathFollower, PositionAlongPolylineAtSpeed) {
  engine::World world;
  auto* f = world.CreateObject("Npc")->AddComponent<engine::PathFollower>();
  f->points = {{0, 0, 0}, {4, 0, 0}, {4, 0, 3}};  // 4 + 3 = 7 long
  f->speed = 2.0f;
  struct Case {
    engine::EndOfPath end;
    float seconds;
    Vec3 at;
  };
  const Case cases[] = {
      {engine::EndOfPath::Loop, 1.0f, {2, 0, 0}},     // 2 along the first leg
      {engine::EndOfPath::Loop, 3.0f, {4, 0, 2}},     // 6: 2 into the second leg
      {engine::EndOfPath::Loop, 4.0f, {1, 0, 0}},     // 8 wraps to 1
      {engine::EndOfPath::Stop, 5.0f, {4, 0, 3}},     // stops at the end
      {engine::EndOfPath::Reverse, 4.0f, {4, 0, 2}},  // 8 = the end (7) and 1 back
  };
  for (const Case& c : cases) {
    f->endOfPath = c.end;
    // The follower is shared by the cases, so each has to start again from the first point.
    f->distanceTravelled = 0;
    // Adding 0.5 before the cast rounds to the nearest frame count; a quotient just under 60 would
    // otherwise lose a frame, which is 0.1 of path.
    world.RunFrames(static_cast<int>(c.seconds / 0.05f + 0.5f), 0.05f);
    const Vec3 p = f->transform().position();
    EXPECT_NEAR(glm::length(p - c.at), 0.0f, 1e-3f) << c.seconds << " s, end mode " << static_cast<int>(c.end);
  }
}

TEST(PathFollower, FacesAlongThePathAndHoldsAtSpeedZero) {
  engine::World world;
  auto* f = world.CreateObject("Npc")->AddComponent<engine::PathFollower>();
  f->points = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};
  f->speed = 1.0f;
  world.RunFrames(10, 0.1f);
  EXPECT_NEAR(glm::length(f->transform().forward() - Vec3(0, 0, 1)), 0.0f, 1e-4f);
  world.RunFrames(100, 0.1f);  // 11 along: on the second leg
  EXPECT_NEAR(glm::length(f->transform().forward() - Vec3(1, 0, 0)), 0.0f, 1e-4f);
  const Vec3 held = f->transform().position();
  // Speed zero must leave the position untouched, hence the exact comparison below instead of a
  // tolerance.
  f->speed = 0.0f;
  world.RunFrames(10, 0.1f);
  EXPECT_EQ(f->transform().position(), held);
}

TEST(PathFollower, ClosedPathRunsBackToTheStart) {
  engine::World world;
  auto* f = world.CreateObject("Npc")->AddComponent<engine::PathFollower>();
  f->points = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  f->closed = true;  // 8 around
  // Length and points are asked for without running a frame, so they have to follow from points
  // and closed alone. The closing leg adds the last 2 to the three drawn ones.
  EXPECT_FLOAT_EQ(f->length(), 8.0f);
  EXPECT_NEAR(glm::length(f->PointAtDistance(7.0f) - Vec3(0, 0, 1)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(f->PointAtDistance(9.0f) - Vec3(1, 0, 0)), 0.0f, 1e-5f);
}

TEST(PathFollower, LocalPointsFollowATurnedAndMovedParent) {
  engine::World world;
  engine::GameObject* city = world.CreateObject("City");
  city->transform().SetPosition({0, 0, 60});
  city->transform().SetRotation(engine::Quat(glm::radians(Vec3(0, 90, 0))));
  auto* f = world.CreateObject("Npc", city)->AddComponent<engine::PathFollower>();
  f->points = {{0, 0, 0}, {0, 0, 10}};
  f->localSpace = true;
  world.RunFrames(20, 0.1f);  // 2 along the path's +z, which the parent turns to world +x
  // The parent's position (0, 0, 60) plus 2 along world +x. The facing has to be turned by the
  // parent as well, not just the position.
  EXPECT_NEAR(glm::length(f->transform().position() - Vec3(2, 0, 60)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(f->transform().forward() - Vec3(1, 0, 0)), 0.0f, 1e-4f);
}

}  // namespace
