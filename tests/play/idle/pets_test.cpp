// The pet corner: the lottery's length and claim order, the one active pet and the markers, the
// claim button through a rewarded video, the eighth gift, the walking pet, and saving each gift.
#include <gtest/gtest.h>

#include <string>

#include "game/idle/city_world.h"
#include "engine/ui.h"
#include "game/core/save_manager.h"
#include "game/idle/pets.h"
#include "support/game_fixture.h"

using engine::GameObject;
using engine::Vec3;
using game::PetSlotBehaviour;
using game::RandomPetRewardSystem;
using idle_test::BoundStore;
using idle_test::CityWorld;
using PetType = PetSlotBehaviour::petType;

namespace {

// The position in this list doubles as the petType value and as the slot number, so the order must
// match the enum.
const char* const kPetNames[] = {"Dog", "Cat", "Fox", "Pig", "Rabbit", "Lama", "Pengu", "Goat"};

// A city world with the figure at a fixed start, plus shortcuts into the pet corner. The lookups
// go by object path, so renaming an object in the city breaks them; the lottery comes from its
// static instance, which the tests read only after Begin.
struct PetWorld : CityWorld {
  PetWorld() : CityWorld(Vec3(0.0f, 0.0f, 1.0f)) {}
  PetSlotBehaviour* Slot(int i) const {
    engine::Transform* t = city->transform().Find(std::string("PetCanvas/PetCorner/Slots/Slot") + kPetNames[i]);
    return t ? t->gameObject().GetComponent<PetSlotBehaviour>() : nullptr;
  }
  RandomPetRewardSystem* Lottery() const { return RandomPetRewardSystem::instance.Get(); }
  GameObject* ClaimButton() const { return Child("PetCanvas/PetCorner/ClaimButton"); }
  GameObject* Reminder() const { return Child("PetCanvas/PetCorner/ReminderText"); }
  // Counts flags in the save rather than pets in the scene, so a previous pet that was not
  // switched off shows up as 2.
  int ActiveCount() const {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += game::PetActiveFlag(*save, static_cast<PetType>(i)) ? 1 : 0;
    return n;
  }
  // Finished lotteries, one after the other.
  void Gifts(int n) {
    for (int i = 0; i < n; ++i) {
      Lottery()->StartPetLottery();
      // Twelve steps of 0.1 s take 1.2 s; the rest is margin, so that one lottery has ended before
      // the next begins.
      Seconds(1.3f);
    }
  }
};

TEST(PetLottery, TakesTwelveStepsOfATenthThenGivesTheNextPetInClaimOrder) {
  PetWorld w;
  w.Begin(10.0f);
  w.Seconds(0.1f);
  ASSERT_NE(w.Lottery(), nullptr);
  // A claim order other than the slots' own, so only the order can explain the gifts.
  const int order[] = {3, 0, 6, 1, 7, 2, 5, 4};
  // The list is replaced before the first lottery. petClaimOrder is both the number of gifts so
  // far and the index of the next one, so the rounds with 0, 1 and 2 give slots 3, 0 and 6: pig,
  // dog and pengu.
  w.Lottery()->pickOrderList.clear();
  for (int i : order) w.Lottery()->pickOrderList.push_back(engine::Handle<PetSlotBehaviour>::From(w.Slot(i)));
  for (int k = 0; k < 3; ++k) {
    w.Lottery()->StartPetLottery();
    w.Frames(71);  // 1.183 s: the twelfth step has not come yet
    EXPECT_EQ(w.save->petClaimOrder, k) << k;
    EXPECT_FALSE(game::PetOwnedFlag(*w.save, static_cast<PetType>(order[k]))) << k;
    // 73 frames are about 1.217 s, just past the twelfth step at 1.2 s. Together with the check at
    // 71 frames this pins the length to within two frames.
    w.Frames(2);
    EXPECT_EQ(w.save->petClaimOrder, k + 1) << k;
    EXPECT_TRUE(game::PetOwnedFlag(*w.save, static_cast<PetType>(order[k]))) << k;
    EXPECT_TRUE(game::PetActiveFlag(*w.save, static_cast<PetType>(order[k]))) << k;
    EXPECT_EQ(w.ActiveCount(), 1) << k;
    w.Seconds(0.2f);
  }
  const auto events = w.recorder.Calls("Event");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].args["name"], "pet_pig_claimed");
  EXPECT_EQ(events[1].args["name"], "pet_dog_claimed");
  EXPECT_EQ(events[2].args["name"], "pet_pengu_claimed");
}

// Owning and being active are separate flags. The second gift moves the active flag from dog to
// cat, while the dog stays claimed and swaps its on marker for the off one.
TEST(PetLottery, AGiftLeavesOnePetActiveAndMarksThePreviousOneOff) {
  PetWorld w;
  w.Begin(10.0f);
  w.Seconds(0.1f);
  w.Gifts(1);
  PetSlotBehaviour* dog = w.Slot(0);
  PetSlotBehaviour* cat = w.Slot(1);
  EXPECT_TRUE(dog->PetOn->activeSelf());
  EXPECT_FALSE(dog->LockObj->activeSelf());
  EXPECT_EQ(dog->myImage->color, (engine::Color{0, 1, 0, 1}));
  ASSERT_NE(dog->petObj.Get(), nullptr);
  w.Gifts(1);
  EXPECT_EQ(w.ActiveCount(), 1);
  EXPECT_TRUE(w.save->isCat);
  EXPECT_TRUE(w.save->isDogClaim);
  EXPECT_FALSE(dog->PetOn->activeSelf());
  EXPECT_TRUE(dog->PetOff->activeSelf());
  EXPECT_EQ(dog->petObj.Get(), nullptr);  // the old pet no longer walks along
  EXPECT_TRUE(cat->PetOn->activeSelf());
  EXPECT_FALSE(cat->PetOff->activeSelf());
  // Only the new pet trots beside the figure, at its side and a little behind.
  GameObject* pet = cat->petObj.Get();
  ASSERT_NE(pet, nullptr);
  // The figure must refer to the component on this very pet, not just to some pet of the same
  // kind.
  EXPECT_EQ(w.figure->myActivePet.Get(), pet->GetComponent<game::DogBehaviour>());
  const Vec3 f = w.figureObject->transform().position();
  EXPECT_NEAR(pet->transform().position().x, f.x + 0.45f, 1e-4f);
  EXPECT_NEAR(pet->transform().position().z, f.z - 0.55f, 1e-4f);
}

TEST(PetLottery, TheEighthGiftHidesTheClaimButtonAndTheNextVisitShowsTheReminder) {
  {
    PetWorld w;
    w.Begin(10.0f);
    w.Seconds(0.1f);
    w.Gifts(7);
    EXPECT_TRUE(w.ClaimButton()->activeSelf());
    w.Gifts(1);
    EXPECT_EQ(w.save->petClaimOrder, 8);
    EXPECT_FALSE(w.ClaimButton()->activeSelf());
    EXPECT_TRUE(w.save->isGoat);
    // With petClaimOrder at 8 the list is used up, so a ninth start must neither raise the number
    // nor send another event.
    w.Gifts(1);  // nothing left: ends at once
    EXPECT_EQ(w.save->petClaimOrder, 8);
    EXPECT_EQ(w.recorder.Count("Event"), 8u);
  }
  // The first world ended with the block above, so the static lottery instance is not shared by
  // two living worlds. This one gets a new save, filled in by hand before Begin to look like the
  // return of a player who owns every pet.
  PetWorld next;
  for (bool* f : {&next.save->isDogClaim, &next.save->isCatClaim, &next.save->isFoxClaim, &next.save->isPigClaim,
                  &next.save->isRabbitClaim, &next.save->isLamaClaim, &next.save->isPenguClaim, &next.save->isGoatClaim})
    *f = true;
  next.save->isGoat = true;
  next.save->petClaimOrder = 8;
  next.Begin(10.0f);
  next.Seconds(0.1f);
  EXPECT_FALSE(next.ClaimButton()->activeSelf());
  EXPECT_TRUE(next.Reminder()->activeSelf());
  EXPECT_TRUE(next.Child("Pets/Goat")->activeSelf());  // the active pet walks from the start
  EXPECT_FALSE(next.Child("Pets/Dog")->activeSelf());
}

// Only an available video that is watched to the end pays out. The skipped and the unavailable
// case go through the same click and the same wait, so a late gift would be caught as well.
TEST(PetLottery, TheClaimButtonNeedsAFinishedVideo) {
  struct Case {
    bool available;
    services::TavrinRewardedAdResult result;
    int claimed;
  } cases[] = {{true, services::TavrinRewardedAdResult::Finished, 1},
               {true, services::TavrinRewardedAdResult::Skipped, 0},
               {false, services::TavrinRewardedAdResult::Finished, 0}};
  for (const Case& c : cases) {
    PetWorld w;
    services::AdPolicy policy;
    policy.rewardedAvailable = c.available;
    policy.rewardedResult = c.result;
    w.svc.SetPolicy(policy);
    w.Begin(10.0f);
    w.Seconds(0.1f);
    ASSERT_TRUE(w.ClaimButton()->activeInHierarchy());
    w.ClaimButton()->GetComponent<engine::Button>()->Click();
    // 180 frames are three seconds, of which the lottery needs 1.2. The services are ticked by
    // hand with the same step, so that the video moves on together with the world.
    for (int f = 0; f < 180; ++f) {  // the video, then the lottery
      w.svc.Tick(CityWorld::kDt);
      w.Frames(1);
    }
    EXPECT_EQ(w.save->petClaimOrder, c.claimed) << c.available << static_cast<int>(c.result);
    EXPECT_EQ(w.ActiveCount(), c.claimed);
  }
}

TEST(PetLottery, EachGiftReachesStorageAtOnce) {
  BoundStore saved;
  PetWorld w;
  w.Begin(10.0f);
  w.Seconds(0.1f);
  w.Gifts(2);
  int32_t order = 0;
  // Both start as the opposite of what is expected, so a read that leaves them untouched cannot
  // pass. The dog's flag also shows that the second save recorded the first pet being switched
  // off.
  bool cat = false, dog = true;
  const engine::Record r = saved.store.LoadRecord();
  EXPECT_TRUE(engine::ReadField(r, "petClaimOrder", order));
  EXPECT_TRUE(engine::ReadField(r, "isCat", cat));
  EXPECT_TRUE(engine::ReadField(r, "isDog", dog));
  EXPECT_EQ(order, 2);
  EXPECT_TRUE(cat);
  EXPECT_FALSE(dog);
}

}  // namespace
