/*
 * Runs a spinning reward wheel from approach to payout. While the disc turns, a pointer trigger
 * writes the amount of the part it touches into the wheel found through the shared instance. A
 * tagged object entering the wheel's trigger brings the wheel to the camera and swaps the controls
 * for the reward canvas. A rewarded request then pays the stored amount and sends the wheel home.
 * The home pose is recorded in Start, so Start has to run before the first return.
 */
#include "game/economy/fortune_wheel.h"

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/desk_keys.h"
#include "game/core/scene_management.h"
#include "game/idle/idle_movement.h"
#include "game/runner/stacking_manager.h"
#include "services/orvex.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

engine::Handle<LuckywheelBehaviour> LuckywheelBehaviour::instance;

namespace {
// Move and rotate tweens share this duration, so both finish together.
constexpr float kFlyTime = 1.0f;
// Local to the camera, because the wheel is parented to it before the tween starts.
const Vec3 kFocusPosition{0.0f, 0.18f, 1.45f};
const Vec3 kFocusRotation{175.0f, 0.0f, -966.0f};
}  // namespace

void FortunePartBeh::Describe(engine::TypeBuilder<FortunePartBeh>& t) {
  t.Field("myRewardType", &FortunePartBeh::myRewardType);
}

// Maps a wheel part to its payout; x5 and tigerPet both give 250, and a value outside the enum
// falls through to 0.
int32_t FortuneRewardAmount(FortunePartBeh::RewardType type) {
  switch (type) {
    case FortunePartBeh::RewardType::x2: return 60;
    case FortunePartBeh::RewardType::x3: return 120;
    case FortunePartBeh::RewardType::x5:
    case FortunePartBeh::RewardType::tigerPet: return 250;
  }
  return 0;
}

void LuckywheelBehaviour::Describe(engine::TypeBuilder<LuckywheelBehaviour>& t) {
  t.Field("rewardAmount", &LuckywheelBehaviour::rewardAmount);
  t.Field("RewardCanvas", &LuckywheelBehaviour::RewardCanvas);
  t.Field("wheelMain", &LuckywheelBehaviour::wheelMain);
  t.Field("wheelRotating", &LuckywheelBehaviour::wheelRotating);
  t.Field("rotateSpeed", &LuckywheelBehaviour::rotateSpeed);
  t.Field("defaultParent", &LuckywheelBehaviour::defaultParent);
  t.Field("defaultLocalPosition", &LuckywheelBehaviour::defaultLocalPosition);
  t.Field("defaultLocalRotation", &LuckywheelBehaviour::defaultLocalRotation);
  t.Field("outlineList", &LuckywheelBehaviour::outlineList);
  t.Operation("FortuneWheelRequestRewarded", &LuckywheelBehaviour::FortuneWheelRequestRewarded);
  t.Operation("FocusOnWheel", &LuckywheelBehaviour::FocusOnWheel);
  t.Operation("GoDefaultPos", &LuckywheelBehaviour::GoDefaultPos);
}

void LuckywheelBehaviour::Awake() { engine::RegisterInstance(instance, this); }

// Records parent and local pose together, as the local values only make sense under that same
// parent. Without a wheelMain nothing is recorded.
void LuckywheelBehaviour::Start() {
  GameObject* main = wheelMain.Get();
  if (!main) return;
  if (engine::Transform* p = main->transform().parent()) defaultParent = Handle<GameObject>::From(&p->gameObject());
  defaultLocalPosition = main->transform().localPosition();
  defaultLocalRotation = main->transform().localEulerAngles();
}

void LuckywheelBehaviour::Update() {
  // Scaling by frame time keeps the spin independent of frame rate: at speed 100, a frame of 0.02
  // adds 2 to the z rotation.
  if (GameObject* disc = wheelRotating.Get())
    disc->transform().Rotate(Vec3(0.0f, 0.0f, rotateSpeed * world().time().deltaTime));
  // Leaves the focus view without paying out.
  if (engine::Input::GetKeyDown(desk_keys::kWheelReset)) GoDefaultPos();
}

void LuckywheelBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().CompareTag("LevelEndStackMan")) FocusOnWheel();
}

// The interface is switched first, so a missing wheel or camera skips only the flight, not the
// canvas or the joystick change.
void LuckywheelBehaviour::FocusOnWheel() {
  if (StackingManager* sm = StackingManager::instance.Get())
    if (GameObject* b = sm->doneButton.Get()) b->SetActive(false);
  if (IdleMovement* figure = IdleMovement::instance.Get()) {
    figure->JoystickDisable();
    figure->OutlineOff();
  }
  if (GameObject* c = RewardCanvas.Get()) c->SetActive(true);
  inFocus_ = true;
  GameObject* main = wheelMain.Get();
  engine::Camera* cam = engine::Camera::main();
  if (!main || !cam) return;
  main->transform().SetParent(&cam->transform(), true);
  engine::DoLocalMove(main->transform(), kFocusPosition, kFlyTime);
  engine::DoLocalRotate(main->transform(), kFocusRotation, kFlyTime).SetEase(engine::Ease::Linear);
}

// Mirrors FocusOnWheel. The old parent must be restored before the tweens, since their targets are
// local to it; if the parent's handle is empty, a null parent is set instead.
void LuckywheelBehaviour::GoDefaultPos() {
  if (StackingManager* sm = StackingManager::instance.Get())
    if (GameObject* b = sm->doneButton.Get()) b->SetActive(true);
  if (IdleMovement* figure = IdleMovement::instance.Get()) {
    figure->JoystickActivate();
    figure->OutlineOn();
  }
  if (GameObject* c = RewardCanvas.Get()) c->SetActive(false);
  inFocus_ = false;
  GameObject* main = wheelMain.Get();
  if (!main) return;
  GameObject* parent = defaultParent.Get();
  main->transform().SetParent(parent ? &parent->transform() : nullptr, true);
  engine::DoLocalMove(main->transform(), defaultLocalPosition, kFlyTime);
  engine::DoLocalRotate(main->transform(), defaultLocalRotation, kFlyTime);
}

void LuckywheelBehaviour::FortuneWheelRequestRewarded() {
  // The callback holds a handle rather than this, so a result arriving after the component is gone
  // does nothing.
  const auto self = Handle<LuckywheelBehaviour>::From(this);
  RequestRewarded(*this, [self] {
    if (LuckywheelBehaviour* w = self.Get()) w->FortuneWheelRewardedAdResultCallback();
  });
}

void LuckywheelBehaviour::FortuneWheelRewardedAdResultCallback() { DoRewardedButton(); }

void LuckywheelBehaviour::DoRewardedButton() {
  // Reads the amount at payout time, so the last part the pointer entered decides it: x3 adds 120
  // to colorMoney.
  if (StackingManager* sm = StackingManager::instance.Get()) sm->colorMoney += static_cast<float>(rewardAmount);
  services::Orvex::Event("luck_wheel_claimed", SceneManagement::loadLastIndex(),
                         services::Params::New().Set("RewardAmount", rewardAmount));
  GoDefaultPos();
}

// Both the tag and the part component are required; otherwise the previous amount and speed stay.
void LuckyRewardPointer::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("FortunePartCollider")) return;
  const FortunePartBeh* part = other.gameObject().GetComponent<FortunePartBeh>();
  LuckywheelBehaviour* wheel = LuckywheelBehaviour::instance.Get();
  if (!part || !wheel) return;
  wheel->rewardAmount = FortuneRewardAmount(part->myRewardType);
  wheel->rotateSpeed = 100.0f;
}

}  // namespace game
