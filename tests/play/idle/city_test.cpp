// The city after the merge: paying into spend areas, stored totals, the checkers, the figure's
// throws and shrinking, the building in front of the camera, and saving what was paid.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "game/idle/city_world.h"
#include "engine/render_components.h"
#include "support/game_fixture.h"

using engine::GameObject;
using engine::Vec3;
using idle_test::BoundStore;
using idle_test::CityWorld;
using idle_test::EnvAreaAt;
using idle_test::MainAreaAt;

namespace {

// A value of -1 means the area holds no building material. The stored-total cases expect it for
// areas finished earlier, and it cannot be mistaken for the greys expected otherwise, 1 and about
// 0.83.
float Grey(const game::SpendAreaBehaviour& a) { return a.buildingMat ? a.buildingMat->GetFloat("_EffectAmount") : -1.0f; }

// The figure starts on the area, so paying begins without any input. The moment of payment is
// found by polling isUpgrade; counter, shader, money, saved total and environment area must all
// have changed by then, while the area itself goes only later.
TEST(SpendArea, AreaOneIsPaidInAboutOneAndAThirdSecondsThenShowsItsEnvironmentAndShrinksAway) {
  CityWorld w(MainAreaAt(0));
  w.Begin(30.0f);
  game::SpendAreaBehaviour* one = w.Main("One");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->reqiuredText->text, "0/10");
  EXPECT_EQ(one->buildingMat->shader(), "grey");
  float paidAt = -1.0f;
  // Ends at the first frame that reports the upgrade, or after 120 frames, two seconds at 60 a
  // second. If the area is never paid, paidAt stays -1 and the time check below fails instead of
  // the loop hanging.
  for (int f = 0; f < 120 && paidAt < 0.0f; ++f) {
    w.Frames(1);
    if (one->isUpgrade) paidAt = static_cast<float>(f + 1) * CityWorld::kDt;
  }
  EXPECT_NEAR(paidAt, 10.0f / 9.0f, 0.05f);
  // Once paid, the counter reads 0/10 again rather than staying at 10/10.
  EXPECT_EQ(one->reqiuredText->text, "0/10");
  EXPECT_EQ(one->buildingMat->shader(), "toony");
  // 30 carried less the price of 10 leaves 20. The tolerance is there because money leaves in
  // steps, and the last one need not land on exactly 10.
  EXPECT_NEAR(w.sm->colorMoney, 20.0f, 0.2f);
  EXPECT_EQ(w.save->MS_SpendAreaOne, 10);
  EXPECT_TRUE(w.Child("EnviromentAreas/EnviromentAreaOne")->activeSelf());
  w.Seconds(0.9f);
  EXPECT_FALSE(one->gameObject().activeSelf());
  EXPECT_FALSE(w.figure->sendColor);  // nothing left there to throw at
}

// Each case sets the saved total before Begin so that start-up finds it. With 25 of 50 stored the
// grey is 1 - 25/150, about 0.833, so it drops by only a third of the paid share. A total at or
// above the price counts as finished, and the surplus in 70 is kept.
TEST(SpendArea, StoredTotalsStartTheCounterAndTheGreyOrFinishAtOnce) {
  struct Case {
    int32_t stored;
    const char* text;
    float grey;      // -1: not greyed (finished before)
    bool finished;
  } cases[] = {{0, "0/50", 1.0f, false}, {25, "25/50", 1.0f - 25.0f / 150.0f, false}, {50, "0/50", -1.0f, true},
               {70, "0/50", -1.0f, true}};
  for (const Case& c : cases) {
    CityWorld w(Vec3(0.0f, 0.0f, -1.0f));
    w.save->MS_SpendAreaTwo = c.stored;
    w.Begin(10.0f);
    game::SpendAreaBehaviour* two = w.Main("Two");
    EXPECT_EQ(two->reqiuredText->text, c.text) << c.stored;
    EXPECT_NEAR(Grey(*two), c.grey, 1e-4f) << c.stored;
    EXPECT_EQ(two->maxSpend, c.finished) << c.stored;
    w.Seconds(1.2f);  // past the environment area's hiding
    EXPECT_EQ(w.Child("EnviromentAreas/EnviromentAreaTwo")->activeSelf(), c.finished) << c.stored;
    EXPECT_EQ(two->gameObject().activeSelf(), !c.finished) << c.stored;
    EXPECT_EQ(w.save->MS_SpendAreaTwo, c.stored) << c.stored;  // written back as it was
  }
}

TEST(SpendArea, WalkingThroughPaysNothingStandingStillPays) {
  CityWorld w(MainAreaAt(0) + Vec3(0.0f, 0.0f, -2.0f));
  w.Begin(30.0f);
  game::SpendAreaBehaviour* one = w.Main("One");
  w.input->Down({540.0f, 600.0f});
  w.Frames(2);
  w.input->Move({540.0f, 720.0f});  // straight north, through the area and on to the building
  bool crossed = false;
  for (int f = 0; f < 90; ++f) {
    w.Frames(1);
    // Shows that the figure really passed within 0.3 of the area's centre line. Otherwise the zero
    // spending below would also hold for a figure that never got there.
    crossed = crossed || std::abs(w.figureObject->transform().position().z - MainAreaAt(0).z) < 0.3f;
  }
  EXPECT_TRUE(crossed);
  EXPECT_FLOAT_EQ(one->TotalSpent, 0.0f);
  EXPECT_FLOAT_EQ(w.sm->colorMoney, 30.0f);
  EXPECT_FALSE(w.figure->sendColor);
  // Back into the area and let go: now it pays.
  w.input->Move({540.0f, 480.0f});
  // Walks back south until the figure is no longer north of the centre, with 120 frames as the
  // limit. The release that follows matters, since only a standing figure pays.
  for (int f = 0; f < 120 && w.figureObject->transform().position().z > MainAreaAt(0).z; ++f) w.Frames(1);
  w.input->Up({540.0f, 480.0f});
  w.Seconds(0.5f);
  EXPECT_GT(one->TotalSpent, 3.0f);
  EXPECT_LT(w.sm->colorMoney, 27.0f);
}

TEST(SpendArea, NoMoneyNoPayAndTheLastStepMayGoJustBelowOne) {
  CityWorld w(MainAreaAt(1));
  w.Begin(0.5f);
  w.Seconds(0.5f);
  EXPECT_FLOAT_EQ(w.Main("Two")->TotalSpent, 0.0f);
  EXPECT_FALSE(w.figure->sendColor);
  // Money that arrives while the figure already stands in the area is enough to start paying; it
  // does not have to walk in again.
  w.sm->colorMoney = 4.0f;
  w.Seconds(0.5f);
  EXPECT_LT(w.sm->colorMoney, 1.0f);
  // Paying stops once less than 1 is carried. A step that starts with just 1 takes 30 * 0.02 =
  // 0.6, so about 0.4 is the least that can remain.
  EXPECT_GT(w.sm->colorMoney, 1.0f - 30.0f * 0.02f - 1e-4f);
  EXPECT_NEAR(w.Main("Two")->TotalSpent + w.sm->colorMoney, 4.0f, 1e-4f);
}

// The checker shows its park only once both of its environment areas are finished, either way round.
TEST(AreaUpgradeChecker, ShowsItsObjectAfterTheSecondOfItsAreasInEitherOrder) {
  // Running both orders catches a checker that reacts to one particular area instead of to the
  // pair.
  for (bool oneFirst : {true, false}) {
    CityWorld w(Vec3(0.0f, 0.0f, -1.0f));
    w.Begin(0.0f);
    game::EnviromentSpendArea* one = w.Env("One");
    game::EnviromentSpendArea* two = w.Env("Two");
    GameObject* park = w.Child("Parks/Park1");
    ASSERT_TRUE(one && two && park);
    game::EnviromentSpendArea* first = oneFirst ? one : two;
    game::EnviromentSpendArea* second = oneFirst ? two : one;
    // With its main area unpaid the environment area is hidden, so it is switched on by hand. No
    // money is carried either, so the totals are set straight to the price and one frame lets the
    // area find itself finished.
    first->gameObject().SetActive(true);
    first->counter = first->TotalSpent = static_cast<float>(first->requiredMoney);
    w.Frames(1);
    EXPECT_TRUE(first->isFinish);
    EXPECT_FALSE(park->activeSelf()) << oneFirst;
    second->gameObject().SetActive(true);
    second->counter = second->TotalSpent = static_cast<float>(second->requiredMoney);
    w.Frames(1);
    EXPECT_TRUE(park->activeSelf()) << oneFirst;
    EXPECT_EQ(w.save->SB_MS_SpendAreaOne, 5);
    EXPECT_EQ(w.save->SB_MS_SpendAreaTwo, 25);
  }
}

TEST(EnviromentSpendArea, GreysItsSideBuildingsAndColoursThemWhenPaid) {
  CityWorld w(EnvAreaAt(0));
  w.save->MS_SpendAreaOne = 10;  // its main area was finished before, so it shows at once
  w.Begin(20.0f);
  game::EnviromentSpendArea* env = w.Env("One");
  // The count is fixed first, because the loops over this list would pass on an empty one without
  // checking anything.
  ASSERT_EQ(env->sideBuildingMat.size(), 2u);
  for (const auto& m : env->sideBuildingMat) EXPECT_EQ(m->shader(), "grey");
  w.Seconds(1.0f);
  EXPECT_TRUE(env->isFinish);
  for (const auto& m : env->sideBuildingMat) EXPECT_EQ(m->shader(), "toony");
  EXPECT_EQ(w.save->SB_MS_SpendAreaOne, 5);
}

TEST(IdleMovement, ThrowsEverySixteenHundredthsWithAHapticAndShrinksNoFurtherThanAChainFigure) {
  CityWorld w(MainAreaAt(1));
  w.Begin(100.0f);
  w.figure->scaleAmount = 0.05f;
  // If each throw took the full 0.05 off, five would bring 0.3 down to 0.05, under the 0.06 bound
  // below. One second of throwing is therefore long enough to reach the lower limit.
  w.figureObject->transform().SetLocalScale(Vec3(0.3f));
  float smallest = 1.0f;
  for (int f = 0; f < 60; ++f) {
    w.Frames(1);
    smallest = std::min(smallest, w.figureObject->transform().localScale().x);
  }
  w.sm->colorMoney = 0.0f;  // paying stops; the thrown figures land within a second
  w.Seconds(1.2f);
  // Each throw gives one medium haptic, so the count stands for the throws: one second at 0.16 s
  // apiece is 6.25, hence six or seven.
  const size_t throws = w.HapticCount(engine::HapticType::MediumImpact);
  EXPECT_GE(throws, 6u);
  EXPECT_LE(throws, 7u);
  EXPECT_GT(smallest, 0.06f);
  EXPECT_LT(w.figureObject->transform().localScale().x, 0.07f);
  EXPECT_TRUE(w.world.FindGameObjectsWithTag("LevelEndStackMan").size() == 1);
}

TEST(IdleMovement, AThrowWithoutMoneyPutsTheFigureAtTheChainFigureSize) {
  CityWorld w(MainAreaAt(1));
  w.Begin(0.0f);
  w.figureObject->transform().SetLocalScale(Vec3(0.25f));
  // The throw is called directly, so its target is set by hand first. With nothing carried the
  // size goes from 0.25 to 0.066 in that single call.
  w.figure->currentCollideArea = w.Main("Two")->paintBallHitPoint;
  w.figure->CreateColorBall();
  EXPECT_FLOAT_EQ(w.figureObject->transform().localScale().x, 0.066f);
}

TEST(IdleMovement, CameraFollowsTheFigureFromTheCitySettings) {
  CityWorld w(MainAreaAt(2));
  w.Begin(0.0f);
  w.Seconds(3.0f);
  EXPECT_TRUE(w.cam->endTargetBool);
  // The follow offset is measured from the figure's first child, not from its root. Position is
  // checked on the rig and pitch on the camera.
  const Vec3 head = w.figureObject->transform().GetChild(0)->position();
  EXPECT_NEAR(glm::length(w.rig->transform().position() - (head + Vec3(0.0f, 5.07f, -4.12f))), 0.0f, 0.05f);
  EXPECT_NEAR(w.camera->transform().localEulerAngles().x, 27.3f, 0.1f);
}

TEST(BuildingRendererCont, FadesTheBuildingInFrontOfTheFigureAndPutsItBack) {
  // Just north of building one, which then stands between the camera and the figure.
  CityWorld w(MainAreaAt(0) + Vec3(0.0f, 0.0f, 4.8f));
  w.Begin(0.0f);
  w.Seconds(3.0f);
  GameObject* building = w.Child("Buildings/BuildingOne");
  auto* r = building->GetComponent<engine::Renderer>();
  game::BuildingRendererCont* cont = w.city->GetComponent<game::BuildingRendererCont>();
  ASSERT_TRUE(cont->onBuilding);
  EXPECT_EQ(cont->building.Get(), building);
  EXPECT_NEAR(r->sharedMaterial()->color().a, 0.0f, 1e-4f);
  // Kept as a pointer, because the same material object has to come back and not an equal copy:
  // spend area one holds it too, as the next check shows.
  const engine::MaterialPtr original = cont->originalMat;
  EXPECT_EQ(original, w.Main("One")->buildingMat);
  w.figureObject->transform().SetPosition(Vec3(-0.2f, 0.0f, 20.0f));  // out in the open
  w.Seconds(2.0f);
  EXPECT_FALSE(cont->onBuilding);
  EXPECT_EQ(r->sharedMaterial(), original);
}

// The record reaches storage when an area is finished, not only at the level end.
TEST(SpendArea, FinishingAnAreaSavesTheRecord) {
  // Declared before the world, so it is in place when the world starts and is destroyed after it.
  BoundStore saved;
  CityWorld w(MainAreaAt(0));
  w.Begin(12.0f);
  // Half a second is less than the 1.11 s or so that area one takes, so the record must not have
  // the field yet. One more second goes past the finish.
  w.Seconds(0.5f);
  int32_t stored = 0;
  EXPECT_FALSE(engine::ReadField(saved.store.LoadRecord(), "MS_SpendAreaOne", stored));
  w.Seconds(1.0f);
  EXPECT_TRUE(engine::ReadField(saved.store.LoadRecord(), "MS_SpendAreaOne", stored));
  EXPECT_EQ(stored, 10);
}

// Closing the game in the city keeps what was paid since the last finished area.
TEST(IdleMovement, ClosingTheGameSavesWhatWasPaid) {
  BoundStore saved;
  CityWorld w(MainAreaAt(1));
  // 20 carried cannot finish an area priced at 50, so the stored value can only come from Quit. At
  // 30 a second, 0.4 s pays about 12, which lies between the bounds below.
  w.Begin(20.0f);
  w.Seconds(0.4f);
  w.world.Quit();
  int32_t stored = 0;
  EXPECT_TRUE(engine::ReadField(saved.store.LoadRecord(), "MS_SpendAreaTwo", stored));
  EXPECT_GE(stored, 10);
  EXPECT_LT(stored, 50);
}

}  // namespace
