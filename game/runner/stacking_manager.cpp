/*
 * Keeps the ordered list of figures the player leads and tells the mover and the camera which one
 * is in front. SpawnFigure does not append to the list: figures are created first, then
 * CreateListAgain finds them by the StackMan tag and puts them at the back. Removals erase one
 * handle and repoint the leader to the front entry. Two counts run side by side: addedStack, which
 * Update takes from the list size until isEnded is set, and stackmanCount, which the removal
 * methods lower. Once the run has ended, Update shows addedStack or the colorMoney balance and
 * swaps the buttons.
 */
#include "game/runner/stacking_manager.h"

#include <algorithm>
#include <string>

#include "engine/animator.h"
#include "engine/effects.h"
#include "engine/haptics.h"
#include "engine/log.h"
#include "engine/render_components.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/player_movement.h"

namespace game {

using engine::GameObject;
using engine::Handle;

engine::Handle<StackingManager> StackingManager::instance;

// FirstCheck and OpenDoneButton are also started by name through Invoke, so their strings here and
// in those calls have to stay in step. The routines and the removals that take an object pointer
// are not registered.
void StackingManager::Describe(engine::TypeBuilder<StackingManager>& t) {
  t.Field("lastDroneColorArea", &StackingManager::lastDroneColorArea);
  t.Field("myStackList", &StackingManager::myStackList);
  t.Field("stackManPrefab", &StackingManager::stackManPrefab);
  t.Field("stackmanCount", &StackingManager::stackmanCount);
  t.Field("isEnded", &StackingManager::isEnded);
  t.Field("firstStackPos", &StackingManager::firstStackPos);
  t.Field("countText", &StackingManager::countText);
  t.Field("addedStack", &StackingManager::addedStack);
  t.Field("levelEndCamTarget", &StackingManager::levelEndCamTarget);
  t.Field("LevelEndStackManPref", &StackingManager::LevelEndStackManPref);
  t.Field("Joystick", &StackingManager::Joystick);
  t.Field("RainbowMat", &StackingManager::RainbowMat);
  t.Field("colorMoney", &StackingManager::colorMoney);
  t.Field("rainbowFloat", &StackingManager::rainbowFloat);
  t.Field("doneButton", &StackingManager::doneButton);
  t.Field("greenDoneButton", &StackingManager::greenDoneButton);
  t.Field("TutorialHand", &StackingManager::TutorialHand);
  t.Field("isLevelEnd", &StackingManager::isLevelEnd);
  t.Operation("CreateStacks", &StackingManager::CreateStacks);
  t.Operation("CreateStackmansZeroPoint", &StackingManager::CreateStackmansZeroPoint);
  t.Operation("CreateListAgain", &StackingManager::CreateListAgain);
  t.Operation("RemoveFirstStack", &StackingManager::RemoveFirstStack);
  t.Operation("CheckList", &StackingManager::CheckList);
  t.Operation("NegativeStackAction", &StackingManager::NegativeStackAction);
  t.Operation("UpdateUIText", &StackingManager::UpdateUIText);
  t.Operation("GiveOneStack", &StackingManager::GiveOneStack);
  t.Operation("GiveStackLevelMans", &StackingManager::GiveStackLevelMans);
  t.Operation("FirstCheck", &StackingManager::FirstCheck);
  t.Operation("GetARandomPosition", &StackingManager::GetARandomPosition);
  t.Operation("ResetRun", &StackingManager::ResetRun);
  t.Operation("SneakRun", &StackingManager::SneakRun);
  t.Operation("FlyMode", &StackingManager::FlyMode);
  t.Operation("ExitFlyMode", &StackingManager::ExitFlyMode);
  t.Operation("DelayStartCheckingProgress", &StackingManager::DelayStartCheckingProgress);
  t.Operation("OpenDoneButton", &StackingManager::OpenDoneButton);
}

void StackingManager::Awake() {
  isEnded = false;
  engine::RegisterInstance(instance, this);
}

void StackingManager::Start() {
  // Without a count text of its own the level shows the count on the counter the camera carries.
  if (!countText)
    if (CameraFollow* cam = CameraFollow::instance.Get())
      if (engine::GameObject* counter = cam->counterSprite.Get())
        countText = engine::Handle<engine::TextMesh>::From(counter->GetComponentInChildren<engine::TextMesh>(true));
  RainbowLoop();
  Invoke("FirstCheck", 0.2f);
  GiveStackLevelMans();
}

// Takes rainbowFloat from 0 to 360 in 8 seconds at an even 45 per second, so it reads 90 after two
// seconds. Update hands the value to the material every frame.
void StackingManager::RainbowLoop() {
  engine::To<int>([this] { return rainbowFloat; }, [this](int v) { rainbowFloat = v; }, 360, 8.0f)
      .SetTarget(this)
      .SetEase(engine::Ease::Linear)
      .OnComplete([this] {
        // The zero-length tween puts the value back to 0 before the next round starts. Without it
        // the second round would run from 360 to 360 and the colours would stand still.
        engine::To<int>([this] { return rainbowFloat; }, [this](int v) { rainbowFloat = v; }, 0, 0.0f)
            .SetTarget(this)
            .SetEase(engine::Ease::Linear)
            .OnComplete([this] { RainbowLoop(); });
      });
}

void StackingManager::Update() {
  if (auto mat = RainbowMat.get()) mat->SetInt("_DegOFfset", rainbowFloat);

  engine::TextMesh* text = countText.Get();
  // During the run the list decides the number, and the early return keeps the balance and button
  // logic below for an ended run.
  if (!isEnded) {
    addedStack = static_cast<int32_t>(myStackList.size());
    std::erase_if(myStackList, [](const Handle<GameObject>& h) { return !h; });
    if (text) text->text = std::to_string(addedStack);
    return;
  }
  // The tower ends a run too, but the city balance means nothing there (it reads 0): keep the figures.
  if (text) text->text = std::to_string(towering_ ? addedStack : static_cast<int32_t>(colorMoney));
  // This is checked again every frame after the end, so at a balance of 1 or less the done button
  // goes off again even if OpenDoneButton has just switched it on.
  if (colorMoney <= 1.0f) {
    if (GameObject* b = doneButton.Get()) b->SetActive(false);
    if (GameObject* b = greenDoneButton.Get()) b->SetActive(true);
    if (SceneManagement::loadLastIndex() == 1)
      if (GameObject* hand = TutorialHand.Get()) hand->SetActive(true);
  }
}

// Entries can go stale between two clean-ups of the list, so this skips dead handles instead of
// trusting the front one.
GameObject* StackingManager::Leader() const {
  for (const auto& h : myStackList)
    if (GameObject* g = h.Get()) return g;
  return nullptr;
}

// A null rotation means the prefab's own rotation. Returns nullptr when no prefab is set or it
// does not load, and callers have to run CreateListAgain before the new figure counts as part of
// the stack.
GameObject* StackingManager::SpawnFigure(engine::Vec3 position, const engine::Quat* rotation) {
  if (stackManPrefab.empty()) return nullptr;
  GameObject* prototype = engine::Resources::Of(world()).Load(stackManPrefab.path);
  if (!prototype) return nullptr;
  const engine::Quat rot = rotation ? *rotation : prototype->transform().rotation();
  return world().Instantiate(*prototype, position, rot);
}

void StackingManager::CreateStacks(int32_t amount) {
  for (int32_t i = 0; i < amount; ++i) {
    // New figures appear on the last live figure; with none left there is nowhere to put them.
    GameObject* last = nullptr;
    // Searches from the back for a figure that still exists. The loop itself does not extend the
    // list, so the figures of one call all start on the same spot.
    for (auto it = myStackList.rbegin(); it != myStackList.rend() && !last; ++it) last = it->Get();
    if (!last) break;
    if (GameObject* fig = SpawnFigure(last->transform().position(), nullptr))
      if (auto* pb = fig->GetComponent<PlacementBehaviour>()) {
        pb->PunchScale();
        engine::Squash(*fig);
      }
  }
  CreateListAgain();
}

// Spawns at the world origin without turning the figure, and unlike CreateStacks needs no live
// figure in the list. That makes it usable when the list has been emptied but the stack goes on.
void StackingManager::CreateStackmansZeroPoint(int32_t amount) {
  const engine::Quat identity{1.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < amount; ++i) SpawnFigure(engine::Vec3(0.0f), &identity);
  CreateListAgain();
}

// Brings the list in line with the world while keeping its order: a list of A, a dead handle and
// C, with A, C and D tagged, becomes A, C, D. A removed figure that still exists and still has the
// tag is taken in again at the back, so a removal lasts only if the object is destroyed or loses
// its tag.
void StackingManager::CreateListAgain() {
  std::erase_if(myStackList, [](const Handle<GameObject>& h) { return !h; });
  for (GameObject* g : world().FindGameObjectsWithTag("StackMan")) {
    Handle<GameObject> h = Handle<GameObject>::From(g);
    if (std::find(myStackList.begin(), myStackList.end(), h) == myStackList.end()) myStackList.push_back(h);
  }
  // No tagged figure anywhere means the run is lost. Returning here also guarantees that the front
  // entry used below exists.
  if (myStackList.empty()) {
    FailAndReport();
    engine::Haptics::Play(engine::HapticType::Failure);
    return;
  }
  GameObject* leader = myStackList.front().Get();
  CameraFollow* cam = CameraFollow::instance.Get();
  if (cam) cam->SetEnabled(true);
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->mainCharacter = Handle<GameObject>::From(leader);
  if (cam) {
    cam->target = Handle<GameObject>::From(leader);
    cam->ActivateCamera();
  }
}

// With no figure left, the mover and the camera get an empty handle, so neither holds on to a
// removed figure. An empty list does not fail the level here; that is left to the callers.
void StackingManager::RepointLeader() {
  std::erase_if(myStackList, [](const Handle<GameObject>& h) { return !h; });
  Handle<GameObject> leader = myStackList.empty() ? Handle<GameObject>() : myStackList.front();
  if (PlayerMovement* pm = PlayerMovement::instance.Get()) pm->mainCharacter = leader;
  if (CameraFollow* cam = CameraFollow::instance.Get()) cam->target = leader;
}

void StackingManager::FailAndReport() {
  if (GameManager* gm = GameManager::instance.Get()) gm->FailLevel();
}

// The figure is erased explicitly because its handle may still be live at this moment.
// RepointLeader has to run before the empty check: it drops the other dead handles, so the level
// fails as soon as no live figure is left.
void StackingManager::RemoveKilled(GameObject* killedObj) {
  const Handle<GameObject> h = Handle<GameObject>::From(killedObj);
  if (auto it = std::find(myStackList.begin(), myStackList.end(), h); it != myStackList.end()) myStackList.erase(it);
  --stackmanCount;
  addedStack = stackmanCount;
  RepointLeader();
  if (myStackList.empty()) FailAndReport();
}

// Takes the leader out without destroying it and without failing the level on the last one;
// CheckList does that test separately.
void StackingManager::RemoveFirstStack() {
  if (myStackList.empty()) return;
  myStackList.erase(myStackList.begin());
  --stackmanCount;
  RepointLeader();
}

// Never fails the level, even when the last figure leaves: a drone area takes the whole stack out
// for a while, and DoProcessing rebuilds it from the survivors.
void StackingManager::RemoveForDroneArea(GameObject* removeStack) {
  --stackmanCount;
  const Handle<GameObject> h = Handle<GameObject>::From(removeStack);
  if (auto it = std::find(myStackList.begin(), myStackList.end(), h); it != myStackList.end()) myStackList.erase(it);
  RepointLeader();
}

void StackingManager::CheckList() {
  if (myStackList.empty()) FailAndReport();
}

// The amount is the value addedStack ends on, not a number to subtract: 4 counts to 4, whatever it
// was before.
void StackingManager::NegativeStackAction(int32_t amount) {
  engine::To<int>([this] { return addedStack; }, [this](int v) { addedStack = v; }, amount, 1.0f).SetTarget(this);
}

void StackingManager::UpdateUIText() {
  engine::To<int>([this] { return addedStack; }, [this](int v) { addedStack = v; }, stackmanCount, 0.1f)
      .SetTarget(this);
}

void StackingManager::GiveOneStack() {
  engine::Log("create stack code is working");
  CreateStacks(1);
}

// Five figures for each stack level: level 3 gives 15, and without a save manager level 1 gives 5.
// They are spawned through CreateStacks, so a live figure has to be in the list already.
void StackingManager::GiveStackLevelMans() {
  const SaveManager* save = SaveManager::instance.Get();
  const int32_t level = save ? save->StackLevel : 1;
  CreateStacks(5 * level);
}

void StackingManager::FirstCheck() {
  engine::To<int>([this] { return addedStack; }, [this](int v) { addedStack = v; }, stackmanCount, 1.0f)
      .SetTarget(this);
}

// Spreads the stack over a grid of seven columns, 0.3 apart, starting at the marker and growing
// towards lower z. Without the marker or a live front figure nobody moves.
void StackingManager::GetARandomPosition() {
  GameObject* marker = world().Find("FirstPlaceTransform");
  GameObject* first = myStackList.empty() ? nullptr : myStackList.front().Get();
  if (!marker || !first) return;
  const engine::Vec3 m = marker->transform().position();
  const float y = first->transform().position().y;
  engine::Random& rng = world().random();
  // The list index fixes the cell: index 9 is row 1, column 2, so 0.6 along x and 0.3 back along
  // z. The shift of up to 0.095 each way breaks up the pattern, yet neighbours stay at least 0.11
  // apart. All take the height of the front figure.
  auto place = [&](size_t k, int32_t c, int32_t r) {
    if (k >= myStackList.size()) return;
    GameObject* fig = myStackList[k].Get();
    if (!fig) return;  // its slot stays empty
    const float dx = rng.Range(-0.095f, 0.095f);
    const float dz = rng.Range(-0.095f, 0.095f);
    const engine::Vec3 p{m.x + 0.3f * static_cast<float>(c) + dx, y, m.z - 0.3f * static_cast<float>(r) + dz};
    engine::DoMove(fig->transform(), p, 1.0f);
    if (auto* pb = fig->GetComponent<PlacementBehaviour>()) pb->SetAnimToHang();
  };
  int32_t r = 0;
  for (; r < static_cast<int32_t>(myStackList.size()) / 7; ++r)
    for (int32_t c = 0; c < 7; ++c) place(static_cast<size_t>(7 * r + c), c, r);
  const int32_t n = static_cast<int32_t>(myStackList.size());
  const int32_t rows = n / 7;
  // The leftover figures fill the start of one more row: 17 figures make two full rows and three
  // in the third.
  for (int32_t c = 0; c < n % 7; ++c) place(static_cast<size_t>(7 * rows + c), c, rows);
}

namespace {
// Dead handles and figures without an animator are passed over, so one of them does not stop the
// rest from getting the trigger.
void TriggerOnList(const std::vector<Handle<GameObject>>& list, std::string_view trigger) {
  for (const auto& h : list)
    if (GameObject* g = h.Get())
      if (auto* a = g->GetComponent<engine::Animator>()) a->SetTrigger(trigger);
}
}  // namespace

void StackingManager::ResetRun() { TriggerOnList(myStackList, "resetRun"); }
void StackingManager::SneakRun() { TriggerOnList(myStackList, "sneak"); }

}  // namespace game
