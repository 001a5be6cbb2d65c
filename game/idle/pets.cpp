/*
 * Pets live as flags in the save data, one for active and one for owned per type, and slots and
 * scene objects are drawn from them. A finished video starts PetLottery, whose flicker is only
 * show: the gift is the next entry of pickOrderList. GiveAsReward spawns the pet, makes it the
 * single active one and, through CheckPets, has the other slots remove theirs; then the lottery
 * saves. A started pet registers with IdleMovement, which makes it run and stop.
 */
#include "game/idle/pets.h"

#include <array>

#include "engine/input.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/desk_keys.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/idle/idle_movement.h"
#include "services/orvex.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;
using PetType = PetSlotBehaviour::petType;

engine::Handle<RandomPetRewardSystem> RandomPetRewardSystem::instance;
engine::Handle<CheckPets> CheckPets::instance;

namespace {
// The arrays of this length are indexed by the petType value, so a new pet has to be added at the
// same place in each of them.
constexpr int kPets = 8;
// Twelve steps of 0.1 seconds make the flicker last about 1.2 seconds.
constexpr int kFlickerSteps = 12;
constexpr float kFlickerStep = 0.1f;
constexpr float kPetCopyScale = 0.22f;
constexpr engine::Color kIdle{1.0f, 1.0f, 1.0f, 1.0f};
constexpr engine::Color kPicked{1.0f, 0.0f, 0.0f, 1.0f};
constexpr engine::Color kOwned{0.0f, 1.0f, 0.0f, 1.0f};

const std::array<const char*, kPets> kClaimEvents = {
    "pet_dog_claimed", "pet_cat_claimed", "pet_fox_claimed", "pet_pig_claimed",
    "pet_rabbit_claimed", "pet_lama_claimed", "pet_pengu_claimed", "pet_goat_claimed"};

int Index(PetType t) {
  const int i = static_cast<int>(t);
  // A type outside the range falls back to the first pet instead of reading past the arrays.
  return i >= 0 && i < kPets ? i : 0;
}

void Show(const Handle<GameObject>& h, bool on) {
  if (GameObject* g = h.Get()) g->SetActive(on);
}

void Colour(const Handle<engine::Image>& h, engine::Color c) {
  if (engine::Image* i = h.Get()) i->color = c;
}
}  // namespace

// ---- progress flags ----

bool& PetActiveFlag(SaveManager& s, PetType type) {
  std::array<bool*, kPets> f = {&s.isDog, &s.isCat, &s.isFox, &s.isPig, &s.isRabbit, &s.isLama, &s.isPengu, &s.isGoat};
  return *f[static_cast<size_t>(Index(type))];
}

bool& PetOwnedFlag(SaveManager& s, PetType type) {
  std::array<bool*, kPets> f = {&s.isDogClaim,    &s.isCatClaim,  &s.isFoxClaim,   &s.isPigClaim,
                                &s.isRabbitClaim, &s.isLamaClaim, &s.isPenguClaim, &s.isGoatClaim};
  return *f[static_cast<size_t>(Index(type))];
}

bool AllPetsOwned(const SaveManager& s) {
  return s.isDogClaim && s.isCatClaim && s.isFoxClaim && s.isPigClaim && s.isRabbitClaim && s.isLamaClaim &&
         s.isPenguClaim && s.isGoatClaim;
}

// ---- PetSlotBehaviour ----

void PetSlotBehaviour::Describe(engine::TypeBuilder<PetSlotBehaviour>& t) {
  t.Field("petTypes", &PetSlotBehaviour::petTypes);
  t.Field("myImage", &PetSlotBehaviour::myImage);
  t.Field("LockObj", &PetSlotBehaviour::LockObj);
  t.Field("currentlyPicked", &PetSlotBehaviour::currentlyPicked);
  t.Field("isOpened", &PetSlotBehaviour::isOpened);
  t.Field("whatWillInstantiate", &PetSlotBehaviour::whatWillInstantiate);
  t.Field("spawnPoint", &PetSlotBehaviour::spawnPoint);
  t.Field("PetOn", &PetSlotBehaviour::PetOn);
  t.Field("PetOff", &PetSlotBehaviour::PetOff);
  t.Field("petObj", &PetSlotBehaviour::petObj);
  t.Field("petClaimButton", &PetSlotBehaviour::petClaimButton);
  t.Operation("PickMe", &PetSlotBehaviour::PickMe);
  t.Operation("UnpickMe", &PetSlotBehaviour::UnpickMe);
  t.Operation("GiveAsReward", &PetSlotBehaviour::GiveAsReward);
  t.Operation("InstantiatePet", &PetSlotBehaviour::InstantiatePet);
  t.Operation("DestroyPet", &PetSlotBehaviour::DestroyPet);
  t.Operation("DestoryCurrentPet", &PetSlotBehaviour::DestoryCurrentPet);
}

void PetSlotBehaviour::Start() {
  currentlyPicked = false;
  ObjectsInıt();
}

// Draws the slot from the saved flags: owned turns it green and unlocks it, active shows PetOn and
// the scene's pet, and owned but not active shows PetOff. It hides only the lock, so the other
// objects' starting state comes from the scene.
void PetSlotBehaviour::ObjectsInıt() {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  if (PetOwnedFlag(*save, petTypes)) {
    Colour(myImage, kOwned);
    isOpened = true;
    Show(LockObj, false);
  }
  if (PetActiveFlag(*save, petTypes)) {
    Show(PetOn, true);
    Show(whatWillInstantiate, true);
  } else if (PetOwnedFlag(*save, petTypes)) {
    Show(PetOff, true);
  }
}

void PetSlotBehaviour::PickMe() {
  // An opened slot keeps its green: neither PickMe nor UnpickMe touches it.
  if (isOpened) return;
  Colour(myImage, kPicked);
  if (RandomPetRewardSystem* r = RandomPetRewardSystem::instance.Get())
    r->lastChoosenSlot = Handle<PetSlotBehaviour>::From(this);
  currentlyPicked = true;
}

void PetSlotBehaviour::UnpickMe() {
  if (isOpened) return;
  Colour(myImage, kIdle);
  currentlyPicked = false;
}

void PetSlotBehaviour::GiveAsReward() {
  // Runs first, while this slot may not yet be marked as owned; it also makes this type the active
  // one.
  InstantiatePet();
  Colour(myImage, kOwned);
  isOpened = true;
  Show(LockObj, false);
  Show(PetOff, false);
  Show(PetOn, true);
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  PetActiveFlag(*save, petTypes) = true;
  PetOwnedFlag(*save, petTypes) = true;
  // The event name is picked by pet type, so the list's order must follow the enum.
  services::Orvex::Event(kClaimEvents[static_cast<size_t>(Index(petTypes))], SceneManagement::loadLastIndex());
  if (AllPetsOwned(*save)) Show(petClaimButton, false);
}

void PetSlotBehaviour::InstantiatePet() {
  // Removes this slot's earlier copy first; petObj can hold just one, and overwriting it would
  // leave the old copy in the scene.
  DestoryCurrentPet();
  if (const GameObject* prototype = whatWillInstantiate.Get()) {
    const GameObject* at = spawnPoint.Get();
    const Vec3 pos = at ? at->transform().position() : prototype->transform().position();
    GameObject* copy = world().Instantiate(*prototype, pos, prototype->transform().rotation());
    // Makes the copy visible even when the prototype is hidden.
    copy->SetActive(true);
    // Multiplies the prototype's own scale: a size of 1 becomes 0.22.
    copy->transform().SetLocalScale(copy->transform().localScale() * kPetCopyScale);
    petObj = Handle<GameObject>::From(copy);
  }
  // Leaves exactly one type active, and has to happen before DestroyOtherPets, which decides by
  // these flags whose copy goes. Otherwise the previous pet would stay.
  if (SaveManager* save = SaveManager::instance.Get())
    for (int i = 0; i < kPets; ++i) PetActiveFlag(*save, static_cast<PetType>(i)) = static_cast<PetType>(i) == petTypes;
  if (CheckPets* check = CheckPets::instance.Get()) check->DestroyOtherPets();
}

// Called on every slot in the list, the new pet's own included. The scene's prototype is hidden in
// each case, but the icons and the copy change only for a pet that is owned and no longer active.
void PetSlotBehaviour::DestroyPet() {
  Show(whatWillInstantiate, false);
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  if (PetOwnedFlag(*save, petTypes) && !PetActiveFlag(*save, petTypes)) {
    Show(PetOn, false);
    Show(PetOff, true);
    DestoryCurrentPet();
  }
}

void PetSlotBehaviour::DestoryCurrentPet() {
  if (GameObject* g = petObj.Get()) world().Destroy(g);
  // Cleared at once so that later calls do not reach for a destroyed object.
  petObj = {};
}

// ---- RandomPetRewardSystem ----

void RandomPetRewardSystem::Describe(engine::TypeBuilder<RandomPetRewardSystem>& t) {
  t.Field("slots", &RandomPetRewardSystem::slots);
  t.Field("lastChoosenSlot", &RandomPetRewardSystem::lastChoosenSlot);
  t.Field("pickOrderList", &RandomPetRewardSystem::pickOrderList);
  t.Field("pickOrderCounter", &RandomPetRewardSystem::pickOrderCounter);
  t.Operation("PremiumObjectRequestRewarded", &RandomPetRewardSystem::PremiumObjectRequestRewarded);
  t.Operation("StartPetLottery", &RandomPetRewardSystem::StartPetLottery);
}

void RandomPetRewardSystem::Awake() { engine::RegisterInstance(instance, this); }

void RandomPetRewardSystem::Start() {
  // Resumes the gift order where the saved progress left it.
  if (const SaveManager* save = SaveManager::instance.Get()) pickOrderCounter = save->petClaimOrder;
}

void RandomPetRewardSystem::Update() {
  if (engine::Input::GetKeyDown(desk_keys::kPetLottery)) StartPetLottery();
}

void RandomPetRewardSystem::PremiumObjectRequestRewarded() {
  // The video's result comes later, when this object may be gone, so the callback holds a handle
  // instead of this.
  const auto self = Handle<RandomPetRewardSystem>::From(this);
  RequestRewarded(*this, [self] {
    if (RandomPetRewardSystem* r = self.Get()) r->PremiumObjectRewardedAdResultCallback();
  });
}

void RandomPetRewardSystem::PremiumObjectRewardedAdResultCallback() { StartPetLottery(); }

// A second video during the flicker runs a second lottery, which gives the pet after.
void RandomPetRewardSystem::StartPetLottery() { StartRoutine(PetLottery()); }

void RandomPetRewardSystem::RandomPick() {
  // The draw covers indices 0 to 7, so a shorter list is left alone.
  if (slots.size() < static_cast<size_t>(kPets)) return;
  PetSlotBehaviour* drawn = nullptr;
  // Bounded so a corner of only opened slots cannot spin forever.
  for (int tries = 0; tries < 64; ++tries) {
    drawn = slots[static_cast<size_t>(world().random().Range(0, kPets))].Get();
    // Draws again only for a slot that is both opened and picked. A slot won since the scene
    // started stays that way, because UnpickMe skips opened slots.
    if (!drawn || !(drawn->isOpened && drawn->currentlyPicked)) break;
  }
  // Clears the previous pick before the new one, so one slot at most is red.
  for (const auto& h : slots)
    if (PetSlotBehaviour* s = h.Get()) s->UnpickMe();
  if (drawn) drawn->PickMe();
}

engine::Routine RandomPetRewardSystem::PetLottery() {
  // At 8 all pets have been given, and the lottery ends without a flicker.
  if (pickOrderCounter > kPets - 1) co_return;
  const auto self = Handle<RandomPetRewardSystem>::From(this);
  for (int i = 0; i < kFlickerSteps; ++i) {
    co_await engine::WaitSeconds(kFlickerStep);
    // The object may have been destroyed during the wait, so its members must not be touched
    // before this test.
    if (!self) co_return;
    RandomPick();
  }
  for (const auto& h : slots)
    if (PetSlotBehaviour* s = h.Get()) s->UnpickMe();
  // A list shorter than the counter ends the lottery with no gift and leaves the counter as it
  // was.
  if (pickOrderCounter < 0 || static_cast<size_t>(pickOrderCounter) >= pickOrderList.size()) co_return;
  PetSlotBehaviour* next = pickOrderList[static_cast<size_t>(pickOrderCounter)].Get();
  if (!next) co_return;
  // Has to come before GiveAsReward, which opens the slot; after that PickMe would return at once.
  next->PickMe();
  lastChoosenSlot = Handle<PetSlotBehaviour>::From(next);
  next->GiveAsReward();
  // Moves on only after a gift: at 2 the third entry is given and 3 is saved.
  pickOrderCounter += 1;
  if (SaveManager* save = SaveManager::instance.Get()) {
    save->petClaimOrder = pickOrderCounter;
    // A gift is paid for with a video: it must survive a crash or a closed app.
    save->SaveManagerSave();
  }
}

// ---- CheckPets ----

void CheckPets::Describe(engine::TypeBuilder<CheckPets>& t) {
  t.Field("Dog", &CheckPets::Dog);
  t.Field("Cat", &CheckPets::Cat);
  t.Field("Fox", &CheckPets::Fox);
  t.Field("Pig", &CheckPets::Pig);
  t.Field("Rabbit", &CheckPets::Rabbit);
  t.Field("Lama", &CheckPets::Lama);
  t.Field("Pengu", &CheckPets::Pengu);
  t.Field("Goat", &CheckPets::Goat);
  t.Field("petClaimButton", &CheckPets::petClaimButton);
  t.Field("reminderText", &CheckPets::reminderText);
  t.Field("petSlotList", &CheckPets::petSlotList);
  t.Operation("PetInit", &CheckPets::PetInit);
  t.Operation("DestroyOtherPets", &CheckPets::DestroyOtherPets);
}

void CheckPets::Awake() { engine::RegisterInstance(instance, this); }

void CheckPets::PetInit() {
  SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  // Listed in petType order, since the loop uses one index for the flag and the object.
  const std::array<Handle<GameObject>*, kPets> pets = {&Dog, &Cat, &Fox, &Pig, &Rabbit, &Lama, &Pengu, &Goat};
  for (int i = 0; i < kPets; ++i)
    if (PetActiveFlag(*save, static_cast<PetType>(i))) Show(*pets[static_cast<size_t>(i)], true);
  if (AllPetsOwned(*save)) {
    Show(petClaimButton, false);
    Show(reminderText, true);
  }
}

void CheckPets::DestroyOtherPets() {
  // Slots that still own the active pet keep their copy, so the whole list can be walked without
  // leaving out the new one.
  for (const auto& h : petSlotList)
    if (PetSlotBehaviour* s = h.Get()) s->DestroyPet();
}

// ---- DogBehaviour ----

void DogBehaviour::Describe(engine::TypeBuilder<DogBehaviour>& t) {
  t.Field("goAround", &DogBehaviour::goAround);
  t.Field("_anim", &DogBehaviour::_anim);
  t.Field("speed", &DogBehaviour::speed);
  t.Field("RunSpeed", &DogBehaviour::RunSpeed);
  t.Field("WalkSpeed", &DogBehaviour::WalkSpeed);
  t.Operation("Run", &DogBehaviour::Run);
  t.Operation("Walk", &DogBehaviour::Walk);
  t.Operation("Stop", &DogBehaviour::Stop);
}

void DogBehaviour::Start() {
  _anim = Handle<engine::Animator>::From(GetComponentInChildren<engine::Animator>());
  // Lets the figure's FixedUpdate call Run and Stop on this pet. If several pets start, the last
  // one is kept.
  if (IdleMovement* figure = IdleMovement::instance.Get()) figure->myActivePet = Handle<DogBehaviour>::From(this);
}

void DogBehaviour::LateUpdate() {
  const IdleMovement* figure = IdleMovement::instance.Get();
  if (!figure) return;
  const engine::Transform& f = figure->transform();
  const Vec3 p = f.position();
  // The offset is along the world's axes and does not turn with the figure: a figure at x 2, z 3
  // puts the pet at x 2.45, z 2.45. The pet keeps its own height.
  transform().SetPosition(Vec3(p.x + 0.45f, transform().position().y, p.z - 0.55f));
  transform().SetRotation(f.rotation());
}

// The callers pass exactly one true, so one pose replaces another.
void DogBehaviour::SetBools(bool idle, bool walk, bool run) {
  engine::Animator* a = _anim.Get();
  if (!a) return;
  a->SetBool("idle", idle);
  a->SetBool("run", run);
  a->SetBool("walk", walk);
}

void DogBehaviour::Run() {
  goAround = true;
  speed = RunSpeed;
  SetBools(false, false, true);
}

void DogBehaviour::Walk() {
  goAround = true;
  speed = WalkSpeed;
  SetBools(false, true, false);
}

void DogBehaviour::Stop() {
  // speed keeps its last value; only the pose and goAround change.
  goAround = false;
  SetBools(true, false, false);
}

// ---- CityScreenOpener ----

void CityScreenOpener::Describe(engine::TypeBuilder<CityScreenOpener>& t) { t.Field("panels", &CityScreenOpener::panels); }

void CityScreenOpener::Update() {
  // Waits until a city figure has registered, then shows the panels a single time, so a panel
  // closed later is not opened again here.
  if (shown_ || !IdleMovement::instance) return;
  shown_ = true;
  for (const auto& h : panels) Show(h, true);
}

}  // namespace game
