#pragma once
// The city's pet corner: eight slots on the city screen, a lottery that flickers over them for a
// rewarded video and then gives the next pet in a fixed claim order, and the active pet that trots
// beside the city figure. Owned pets, the active one and the claim count live in the progress record.
#include <cstdint>
#include <vector>

#include "engine/animator.h"
#include "engine/reflect.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace game {

class SaveManager;

class PetSlotBehaviour : public engine::Component {
  ENGINE_COMPONENT(PetSlotBehaviour)
 public:
  enum class petType : int32_t { dog = 0, cat, fox, pig, rabbit, lama, pengu, goat };
  static void Describe(engine::TypeBuilder<PetSlotBehaviour>& t);

  void Start() override;

  void PickMe();
  void UnpickMe();
  void GiveAsReward();
  void InstantiatePet();
  void DestroyPet();
  void DestoryCurrentPet();

  petType petTypes = petType::dog;
  engine::Handle<engine::Image> myImage;
  engine::Handle<engine::GameObject> LockObj;
  bool currentlyPicked = false;
  bool isOpened = false;
  engine::Handle<engine::GameObject> whatWillInstantiate;
  engine::Handle<engine::GameObject> spawnPoint;
  engine::Handle<engine::GameObject> PetOn;
  engine::Handle<engine::GameObject> PetOff;
  engine::Handle<engine::GameObject> petObj;
  engine::Handle<engine::GameObject> petClaimButton;

 private:
  void ObjectsInıt();
};

// The progress record's flags of one pet.
bool& PetActiveFlag(SaveManager& save, PetSlotBehaviour::petType type);
bool& PetOwnedFlag(SaveManager& save, PetSlotBehaviour::petType type);
bool AllPetsOwned(const SaveManager& save);

class RandomPetRewardSystem : public engine::Component {
  ENGINE_COMPONENT(RandomPetRewardSystem)
 public:
  static void Describe(engine::TypeBuilder<RandomPetRewardSystem>& t);
  static engine::Handle<RandomPetRewardSystem> instance;

  void Awake() override;
  void Start() override;
  void Update() override;

  void PremiumObjectRequestRewarded();
  void PremiumObjectRewardedAdResultCallback();
  // Starts the lottery without a video (desk key A, or a level's own button).
  void StartPetLottery();

  std::vector<engine::Handle<PetSlotBehaviour>> slots;
  engine::Handle<PetSlotBehaviour> lastChoosenSlot;
  std::vector<engine::Handle<PetSlotBehaviour>> pickOrderList;
  int32_t pickOrderCounter = 0;

 private:
  engine::Routine PetLottery();
  void RandomPick();
};

class CheckPets : public engine::Component {
  ENGINE_COMPONENT(CheckPets)
 public:
  static void Describe(engine::TypeBuilder<CheckPets>& t);
  static engine::Handle<CheckPets> instance;

  void Awake() override;
  void PetInit();
  void DestroyOtherPets();

  engine::Handle<engine::GameObject> Dog, Cat, Fox, Pig, Rabbit, Lama, Pengu, Goat;
  engine::Handle<engine::GameObject> petClaimButton;
  engine::Handle<engine::GameObject> reminderText;
  std::vector<engine::Handle<PetSlotBehaviour>> petSlotList;
};

class DogBehaviour : public engine::Component {
  ENGINE_COMPONENT(DogBehaviour)
 public:
  static void Describe(engine::TypeBuilder<DogBehaviour>& t);

  void Start() override;
  void LateUpdate() override;
  void Run();
  void Walk();
  void Stop();

  bool goAround = false;
  engine::Handle<engine::Animator> _anim;
  float speed = 0.0f;
  float RunSpeed = 1.0f;
  float WalkSpeed = 0.5f;

 private:
  void SetBools(bool idle, bool walk, bool run);
};

// Shows the city's screen panels (the pet corner) once the city figure stands in the city.
class CityScreenOpener : public engine::Component {
  ENGINE_COMPONENT(CityScreenOpener)
 public:
  static void Describe(engine::TypeBuilder<CityScreenOpener>& t);
  void Update() override;
  std::vector<engine::Handle<engine::GameObject>> panels;

 private:
  bool shown_ = false;
};

}  // namespace game
