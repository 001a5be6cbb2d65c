// Math doors: their labels and colours, the arithmetic on the crowd, and a pair acting once.
#include <gtest/gtest.h>

#include "crowd_world.h"
#include "engine/particles.h"

namespace {

using crowd_test::Colors;
using crowd_test::CrowdWorld;
using Op = game::CrowdManager::mathType;

// Each row runs in its own world and calls DoorAction directly, so the result does not depend on
// the centre reaching the door. The door's own colour follows the arithmetic while the other count
// must stay put: seven reds divided by two leave 3, and one divided by two leaves 0. Adding a
// negative number, or multiplying or dividing by zero or less, leaves the crowd as it was.
TEST(DoorArithmetic, ChangesOnlyTheDoorsColour) {
  struct Case {
    const char* what;
    Colors door;
    Op op;
    int32_t number;
    int reds, blues;            // the crowd before
    int redsAfter, bluesAfter;  // and after
    // Losing the door's whole colour is not enough to fail: taking 5 from 3 reds leaves 4 blues
    // and the run goes on, while the same door with no blues empties the crowd.
    bool fails;
  } cases[] = {
      {"add red to blue", Colors::red, Op::Add, 5, 0, 4, 5, 4, false},
      {"add a negative number", Colors::red, Op::Add, -3, 2, 4, 2, 4, false},
      {"subtract more than there are", Colors::red, Op::Substract, 5, 3, 4, 0, 4, false},
      {"subtract every figure", Colors::red, Op::Substract, 5, 3, 0, 0, 0, true},
      {"subtract a part", Colors::blue, Op::Substract, 2, 1, 6, 1, 4, false},
      {"multiply", Colors::red, Op::Multiply, 3, 4, 2, 12, 2, false},
      {"multiply none of its colour", Colors::red, Op::Multiply, 3, 0, 4, 0, 4, false},
      {"multiply by one", Colors::red, Op::Multiply, 1, 4, 0, 4, 0, false},
      {"multiply by zero", Colors::red, Op::Multiply, 0, 4, 0, 4, 0, false},
      {"multiply by a negative number", Colors::red, Op::Multiply, -2, 4, 0, 4, 0, false},
      {"divide by three", Colors::red, Op::Divide, 3, 10, 1, 3, 1, false},
      {"divide seven by two", Colors::red, Op::Divide, 2, 7, 0, 3, 0, false},
      {"divide one by two", Colors::red, Op::Divide, 2, 1, 3, 0, 3, false},
      {"divide the last figure away", Colors::red, Op::Divide, 2, 1, 0, 0, 0, true},
      {"divide by zero", Colors::red, Op::Divide, 0, 5, 0, 5, 0, false},
      {"divide by a negative number", Colors::red, Op::Divide, -2, 5, 0, 5, 0, false},
  };
  for (const Case& c : cases) {
    CrowdWorld w;
    // Blues go in first, so a red door has to pass over them in the list to find its own figures.
    w.AddFigures(Colors::blue, c.blues);
    w.AddFigures(Colors::red, c.reds);
    game::DoorBehaviour* door = w.Door({0.0f, 0.0f, 10.0f}, c.door, c.op, c.number);
    w.Begin();
    w.crowd->DoorAction(*door);
    // Count and Failed are read after a frame has run, and Count skips handles whose object is
    // gone.
    w.Frames(1);
    EXPECT_EQ(w.Count(Colors::red), c.redsAfter) << c.what;
    EXPECT_EQ(w.Count(Colors::blue), c.bluesAfter) << c.what;
    EXPECT_EQ(w.Failed(), c.fails) << c.what;
    // One heavy impact is expected for every row, including those where the door changes nothing.
    EXPECT_EQ(w.HapticCount(engine::HapticType::HeavyImpact), 1u) << c.what;
  }
}

// The numbers are chosen so that both operations remove seven of ten: 10 - 7 = 3, and 10 / 3 = 3
// in whole numbers. The same three survivors can then be expected from either door.
TEST(DoorArithmetic, SubtractAndDivideTakeTheFirstFiguresInListOrder) {
  for (Op op : {Op::Substract, Op::Divide}) {
    CrowdWorld w;
    w.AddFigures(Colors::red, 10);
    // The pointers are noted while all ten figures are listed, so the survivors can be checked by
    // identity and not just by count.
    std::vector<engine::GameObject*> reds;
    for (auto& h : w.sm->myStackList) reds.push_back(h.Get());
    game::DoorBehaviour* door = w.Door({0.0f, 0.0f, 10.0f}, Colors::red, op, op == Op::Divide ? 3 : 7);
    w.Begin();
    w.crowd->DoorAction(*door);
    // No frame runs after the door, so the list itself must already have dropped the removed
    // entries. The assertion also keeps the loop below from indexing past its end.
    ASSERT_EQ(w.sm->myStackList.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(w.sm->myStackList[i].Get(), reds[7 + i]);
  }
}

// Four blues and a red door adding five give nine entries, with the new ones at indices 4 to 8.
// The existing figures are all blue, so a newcomer that kept the look of its neighbour would show
// up in the material check.
TEST(DoorArithmetic, NewFiguresAppearNextToTheLastFigureWithTheDoorsColour) {
  CrowdWorld w;
  w.AddFigures(Colors::blue, 4);
  game::DoorBehaviour* door = w.Door({0.0f, 0.0f, 10.0f}, Colors::red, Op::Add, 5);
  w.Begin();
  // Read after Begin, since the first frame can move the figures, and with no frame before
  // DoorAction, so this is still where the last figure stands when the door acts.
  const engine::Vec3 last = w.sm->myStackList.back()->transform().position();
  const engine::Transform* parent = w.sm->myStackList.back()->transform().parent();
  w.crowd->DoorAction(*door);
  ASSERT_EQ(w.sm->myStackList.size(), 9u);
  const engine::MaterialPtr red = game::ColorManager::instance->ReturnCorrectColorMaterial(Colors::red);
  for (size_t i = 4; i < 9; ++i) {
    engine::GameObject* f = w.sm->myStackList[i].Get();
    const engine::Vec3 p = f->transform().position();
    EXPECT_LE(std::abs(p.x - last.x), 0.5f);
    EXPECT_LE(std::abs(p.z - last.z), 0.5f);
    EXPECT_FLOAT_EQ(p.y, last.y);
    EXPECT_EQ(f->transform().parent(), parent);
    // The search covers the whole subtree, so a new figure that carried another figure beneath it
    // would give more than one.
    EXPECT_EQ(f->GetComponentsInChildren<game::CrowdStackBehaviour>().size(), 1u);
    EXPECT_EQ(f->GetComponentInChildren<engine::SkinnedMeshRenderer>()->sharedMaterial(), red);
  }
  // The movement keeps driving the crowd centre, not the figure the list rebuild handed it.
  EXPECT_EQ(w.pm->mainCharacter.Get(), w.centre);
}

// Text and weight are set before Begin because the door writes its label during the first frame.
// The sign is put in front of the number as it is, so adding -3 reads "+-3". An operation outside
// the known ones (9) leaves both text and weight alone.
TEST(DoorLabels, SignAndNumberByOperation) {
  struct Case {
    Op op;
    int32_t number;
    // Division turns the weight from the data round, bold to plain and plain to bold; the other
    // operations keep it.
    bool boldInData;
    // The division sign is spelled as UTF-8 bytes in a literal of its own, because a hex escape
    // would otherwise read on into the digit 2.
    const char* label;
    bool bold;
  } cases[] = {
      {Op::Add, 5, true, "+5", true},
      {Op::Add, -3, true, "+-3", true},
      {Op::Substract, 4, false, "-4", false},
      {Op::Multiply, 3, true, "x3", true},
      {Op::Divide, 2, true, "\xC3\xB7" "2", false},
      {Op::Divide, 2, false, "\xC3\xB7" "2", true},
      {static_cast<Op>(9), 2, true, "as in data", true},
  };
  for (const Case& c : cases) {
    CrowdWorld w;
    game::DoorBehaviour* door = w.Door({0.0f, 0.0f, 10.0f}, Colors::blue, c.op, c.number);
    door->myText->bold = c.boldInData;
    door->myText->text = "as in data";
    w.Begin();
    EXPECT_EQ(door->myText->text, c.label);
    EXPECT_EQ(door->myText->bold, c.bold) << c.label;
  }
}

// The first frame gives the door the material and glow of its colour; the material is compared
// with what ColorManager returns for the same colour.
TEST(DoorColours, MaterialAndGlowByColour) {
  struct Case {
    // A plain integer, cast where it is used, as is the 7 below that matches no row of the table.
    int32_t colour;
    engine::Color glow;
  } cases[] = {
      {0, {1.0f, 0.4842865f, 0.4386792f, 0.3f}},   {1, {0.495283f, 0.5784131f, 1.0f, 0.3f}},
      {2, {0.9968612f, 1.0f, 0.3537736f, 0.3f}},   {3, {0.2442531f, 1.0f, 0.2311321f, 0.3f}},
      {4, {1.0f, 0.4575472f, 0.8152817f, 0.3f}},
  };
  for (const Case& c : cases) {
    CrowdWorld w;
    game::DoorBehaviour* door = w.Door({0.0f, 0.0f, 10.0f}, static_cast<Colors>(c.colour), Op::Add, 1);
    w.Begin();
    EXPECT_EQ(door->stackmanColor,
              game::ColorManager::instance->ReturnCorrectColorMaterial(static_cast<Colors>(c.colour)));
    ASSERT_FALSE(door->myParticles.empty());
    EXPECT_TRUE(engine::ColorEquals(door->myParticles[0]->startColor, c.glow)) << c.colour;
  }
  // With a colour outside the table the door ends up with no material, and its particles keep the
  // start colour they had before the first frame.
  CrowdWorld w;
  game::DoorBehaviour* door = w.Door({0.0f, 0.0f, 10.0f}, static_cast<Colors>(7), Op::Add, 1);
  const engine::Color before = door->myParticles[0]->startColor;
  w.Begin();
  EXPECT_EQ(door->stackmanColor, nullptr);
  EXPECT_TRUE(engine::ColorEquals(door->myParticles[0]->startColor, before));
}

// The numbers tell the outcomes apart: 4 + 3 = 7 after the left door, and a right door still open
// would make it 70.
TEST(DoorPair, TheFirstDoorTouchedActsAndClosesBoth) {
  CrowdWorld w;
  w.AddFigures(Colors::blue, 4);
  game::DoorBehaviour* left = w.Door({-0.8f, 0.0f, 2.0f}, Colors::blue, Op::Add, 3);
  game::DoorBehaviour* right = w.Door({0.8f, 0.0f, 4.0f}, Colors::blue, Op::Multiply, 10);
  // The link goes both ways, so whichever door is touched first can close the other.
  left->otherCol = engine::Handle<engine::Collider>::From(right->GetComponent<engine::Collider>());
  right->otherCol = engine::Handle<engine::Collider>::From(left->GetComponent<engine::Collider>());
  w.Begin();
  // Through the left door, then across to where the right one stands.
  w.centre->transform().SetPosition({-0.8f, 0.0f, 2.0f});
  // Here the door is reached through its trigger, not by a direct call, so a few frames must run
  // for the overlap to be noticed.
  w.Frames(3);
  EXPECT_EQ(w.Count(Colors::blue), 7);
  w.centre->transform().SetPosition({0.8f, 0.0f, 4.0f});
  w.Frames(3);
  EXPECT_EQ(w.Count(Colors::blue), 7);
  EXPECT_FALSE(left->GetComponent<engine::Collider>()->enabled());
  EXPECT_FALSE(right->GetComponent<engine::Collider>()->enabled());
  EXPECT_FALSE(left->myText->enabled());
  // The touched door hides its wall and label and plays its blast.
  EXPECT_FALSE(left->WallParticle->gameObject().activeSelf());
  EXPECT_TRUE(left->NoveBlastParticle->isPlaying());
  EXPECT_TRUE(right->myText->enabled());  // the partner only loses its trigger
}

}  // namespace
