/*
 * The figure runs on two loops. FixedUpdate turns the joystick into velocity and facing, while
 * Update throws a figure at intervals as long as sendColor and currentCollideArea are both set.
 * They share isCanAnim: Update clears it while throwing so that FixedUpdate does not replace the
 * open-armed pose with running or waiting. Mount points rb, and for an animal myAnim too, at the
 * vehicle, after which the same loops drive that instead.
 */
#include "game/idle/idle_movement.h"

#include "engine/animator.h"
#include "engine/facilities.h"
#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/save_manager.h"
#include "game/idle/pets.h"
#include "game/runner/camera_follow.h"
#include "game/runner/stacking_manager.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

engine::Handle<IdleMovement> IdleMovement::instance;

namespace {
constexpr float kRestScale = 0.066f;  // the figure never shrinks below a chain figure's size
}  // namespace

void IdleMovement::Describe(engine::TypeBuilder<IdleMovement>& t) {
  t.Field("joystick", &IdleMovement::joystick);
  t.Field("joystickControl", &IdleMovement::joystickControl);
  t.Field("rb", &IdleMovement::rb);
  t.Field("idleSpeed", &IdleMovement::idleSpeed);
  t.Field("rotateSpeed", &IdleMovement::rotateSpeed);
  t.Field("myAnim", &IdleMovement::myAnim);
  t.Field("ColorBall", &IdleMovement::ColorBall);
  t.Field("ColorSplash", &IdleMovement::ColorSplash);
  t.Field("ClonStackMan", &IdleMovement::ClonStackMan);
  t.Field("Spine", &IdleMovement::Spine);
  t.Field("nextActionTime", &IdleMovement::nextActionTime);
  t.Field("period", &IdleMovement::period);
  t.Field("currentCollideArea", &IdleMovement::currentCollideArea);
  t.Field("sendColor", &IdleMovement::sendColor);
  t.Field("horse_RB", &IdleMovement::horse_RB);
  t.Field("isCanAnim", &IdleMovement::isCanAnim);
  t.Field("doneButton", &IdleMovement::doneButton);
  t.Field("myActivePet", &IdleMovement::myActivePet);
  t.Field("isOnVehicle", &IdleMovement::isOnVehicle);
  t.Field("scaleAmount", &IdleMovement::scaleAmount);
  t.Operation("JoystickActivate", &IdleMovement::JoystickActivate);
  t.Operation("JoystickDisable", &IdleMovement::JoystickDisable);
  t.Operation("OutlineOn", &IdleMovement::OutlineOn);
  t.Operation("OutlineOff", &IdleMovement::OutlineOff);
  t.Operation("CreateColorBall", &IdleMovement::CreateColorBall);
}

void IdleMovement::Awake() { engine::RegisterInstance(instance, this); }

void IdleMovement::Start() {
  // If no object has this name, a joystick bound in data stays in use.
  if (GameObject* j = world().Find("FloatingJoystick"))
    joystick = Handle<engine::FloatingJoystick>::From(j->GetComponent<engine::FloatingJoystick>());
  myAnim = Handle<engine::Animator>::From(GetComponent<engine::Animator>());
  rb = Handle<engine::Rigidbody>::From(GetComponent<engine::Rigidbody>());
  joystickControl = true;
  if (CameraFollow* cam = CameraFollow::instance.Get()) {
    // The camera follows the first child rather than the figure's root; without a child it keeps
    // its old target.
    if (engine::Transform* head = transform().GetChild(0))
      cam->target = Handle<GameObject>::From(&head->gameObject());
    cam->EndSettings();
  }
  if (CheckPets* pets = CheckPets::instance.Get()) pets->PetInit();
}

// Sets the three bools together so that no earlier pose stays switched on beside the new one.
void IdleMovement::SetAnimBools(bool run, bool waitIdle, bool openArms) {
  engine::Animator* anim = myAnim.Get();
  if (!anim) return;
  anim->SetBool("Run", run);
  anim->SetBool("waitIdle", waitIdle);
  anim->SetBool("OpenArms", openArms);
}

void IdleMovement::FixedUpdate() {
  if (!joystickControl) return;
  engine::Rigidbody* body = rb.Get();
  if (engine::Input::touchCount() == 0) {
    if (DogBehaviour* pet = myActivePet.Get()) pet->Stop();
    if (isCanAnim) SetAnimBools(false, true, false);
    // Without this the body would keep its last speed after the finger is lifted.
    if (body) body->SetVelocity(Vec3(0.0f));
    return;
  }
  const engine::FloatingJoystick* stick = joystick.Get();
  // Returns without touching the velocity, which is why JoystickDisable stops the body itself.
  if (!stick || !stick->isActiveAndEnabled()) return;
  const engine::Vec2 d = stick->Direction();
  // A zero direction has no facing to turn to; written this way the test also turns away NaN.
  if (!(glm::length(d) > 0.0f)) return;
  if (isCanAnim) SetAnimBools(true, false, false);
  if (DogBehaviour* pet = myActivePet.Get()) pet->Run();
  if (!body) return;
  // The stick's y becomes world z. With a fixed step of 0.02 seconds and a speed of 150, a stick
  // pushed to length 1 gives 3 units a second.
  body->SetVelocity(Vec3(d.x, 0.0f, d.y) * world().time().fixedDeltaTime * idleSpeed);
  engine::Transform& moved = body->transform();
  const engine::Quat look = engine::LookRotation(Vec3(d.x, 0.0f, d.y));
  // Turns by a share of the remaining angle in each step: at 0.2, a 90 degree turn starts with 18
  // degrees, then 14.4. It uses the body's transform, so when riding it is the vehicle that turns.
  moved.SetRotation(engine::Slerp(moved.rotation(), look, rotateSpeed));
}

void IdleMovement::Update() {
  if (sendColor && currentCollideArea) {
    const float now = world().time().time;
    if (now > nextActionTime) {
      // Counted from now and not from the missed deadline, so a slow frame does not cause a burst
      // of throws. With period 0.1 the gap is at least 0.16 seconds.
      nextActionTime = now + period * 1.6f;
      CreateColorBall();
      isCanAnim = false;
    }
    // Between two throws isCanAnim stays false, so the throwing pose holds until the figure leaves
    // or stops paying.
    return;
  }
  isCanAnim = true;
}

// Takes the pose, adjusts the size, turns to the area and then throws. The pose and size are
// changed even if there is no area; only the later steps need one.
void IdleMovement::CreateColorBall() {
  engine::Animator* anim = myAnim.Get();
  if (anim) {
    anim->SetBool("waitIdle", false);
    anim->SetBool("Run", false);
    anim->SetBool("OpenArms", true);
  }
  const StackingManager* sm = StackingManager::instance.Get();
  const float money = sm ? sm->colorMoney : 0.0f;
  engine::Transform& self = transform();
  // A missing stacking manager counts as no money.
  if (!(money > 0.0f)) {
    self.SetLocalScale(Vec3(kRestScale));
  } else if (!isOnVehicle && self.localScale().x > kRestScale) {
    engine::Transform* tr = &self;
    const auto h = Handle<IdleMovement>::From(this);
    engine::DoScale(self, self.lossyScale() - Vec3(scaleAmount), 0.2f).OnUpdate([h, tr] {
      // Ends the shrink at the first update that finds the figure under the rest size: from 0.10
      // with a scaleAmount of 0.05 the goal would be 0.05, but it stops just under 0.066. The
      // handle is tested first because tr is a plain pointer into the same object.
      if (h && tr->localScale().x < kRestScale) engine::Tweens().KillTweensOf(engine::TweenTarget(tr));
    });
  }
  // Shifts the landing point by up to half a unit sideways and in height, so throws scatter
  // instead of landing on one spot.
  const float rx = world().random().Range(-0.5f, 0.5f);
  const float ry = world().random().Range(-0.5f, 0.5f);
  GameObject* area = currentCollideArea.Get();
  if (!area) return;
  const Vec3 a = area->transform().position();
  // Takes the area's x and z but a fixed height, so the area's own height does not tilt the
  // figure. A rider keeps the vehicle's facing.
  if (!isOnVehicle) self.LookAt(Vec3(a.x, -1.0f, a.z));
  if (ClonStackMan.empty()) return;
  GameObject* prototype = engine::Resources::Of(world()).Load(ClonStackMan.path);
  if (!prototype) return;
  const GameObject* spine = Spine.Get();
  const Vec3 from = spine ? spine->transform().position() : self.position();
  GameObject* thrown = world().Instantiate(*prototype, from, self.rotation());
  // The landing comes a second after the throw, when either object may be gone. Hence the handles,
  // and a copy of the splash reference that does not need this component. At 0.16 seconds a throw,
  // about six figures are in the air at once.
  const auto thrownHandle = Handle<GameObject>::From(thrown);
  const engine::AssetRef splash = ColorSplash;
  const auto selfHandle = Handle<IdleMovement>::From(this);
  engine::DoJump(thrown->transform(), Vec3(a.x + rx, a.y + ry, a.z), 0.5f, 1, 1.0f)
      .SetEase(engine::Ease::Linear)
      .OnComplete([thrownHandle, splash, selfHandle] {
        engine::Haptics::Play(engine::HapticType::MediumImpact);
        GameObject* t = thrownHandle.Get();
        if (!t) return;
        engine::World& w = engine::World::Current();
        if (IdleMovement* me = selfHandle.Get(); me && !splash.empty())
          if (GameObject* fx = engine::Resources::Of(w).Load(splash.path))
            w.Instantiate(*fx, t->transform().position(), me->transform().rotation());
        // Destroyed last, because the splash takes its position from the thrown figure.
        w.Destroy(t);
      });
}

void IdleMovement::JoystickActivate() {
  if (engine::FloatingJoystick* j = joystick.Get()) j->gameObject().SetActive(true);
}

void IdleMovement::JoystickDisable() {
  engine::FloatingJoystick* j = joystick.Get();
  if (j) j->gameObject().SetActive(false);
  // Needed here because FixedUpdate leaves the velocity alone while a finger is down and the
  // joystick is inactive.
  if (engine::Rigidbody* body = rb.Get()) body->SetVelocity(Vec3(0.0f));
  SetAnimBools(false, true, false);
  if (j)
    if (engine::Transform* base = j->transform().GetChild(0)) base->gameObject().SetActive(false);
}

void IdleMovement::OutlineOn() {
  if (auto* o = GetComponentInChildren<engine::Outline>(true)) o->SetEnabled(true);
}

void IdleMovement::OutlineOff() {
  if (auto* o = GetComponentInChildren<engine::Outline>(true)) o->SetEnabled(false);
}

void IdleMovement::OnTriggerEnter(engine::Collider& other) {
  // Someone already riding ignores further vehicles. Without save data the claims cannot be
  // checked, so nothing is mounted.
  if (isOnVehicle) return;
  const SaveManager* save = SaveManager::instance.Get();
  if (!save) return;
  GameObject& g = other.gameObject();
  if (g.CompareTag("Animal") && save->isUnicornClaim) Mount(g, true);
  else if (g.CompareTag("Scooter") && save->isScooterClaim) Mount(g, false);
}

// Moves control from the figure to the vehicle: the vehicle's body becomes the one that physics
// moves, and the figure becomes its child and is carried along.
void IdleMovement::Mount(GameObject& vehicle, bool animal) {
  isOnVehicle = true;
  // From 150 this gives 180 on an animal and 195 on a scooter.
  idleSpeed *= animal ? 1.2f : 1.3f;
  auto* ride = vehicle.GetComponent<engine::Rigidbody>();
  if (ride) ride->isKinematic = false;
  if (animal) horse_RB = Handle<engine::Rigidbody>::From(ride);
  engine::Rigidbody* own = GetComponent<engine::Rigidbody>();
  if (own) own->isKinematic = true;
  engine::Transform& self = transform();
  // Must come before the local position and scale below, which are measured in the vehicle's
  // space.
  self.SetParent(&vehicle.transform(), true);
  self.SetLocalPosition(animal ? Vec3(0.0f, 1.5f, 0.0f) : Vec3(-0.044f, 0.578f, -0.234f));
  if (engine::Animator* anim = GetComponent<engine::Animator>()) {
    if (animal) {
      anim->SetTrigger("idle");
      anim->SetBool("Run", false);
      anim->SetBool("waitIdle", false);
    } else {
      anim->SetTrigger("drive");
    }
  }
  // From here on FixedUpdate pushes the vehicle. On an animal the run and wait bools go to its
  // animator as well; on a scooter they still go to the figure's.
  rb = Handle<engine::Rigidbody>::From(ride);
  if (animal) myAnim = Handle<engine::Animator>::From(vehicle.GetComponent<engine::Animator>());
  self.SetLocalScale(Vec3(animal ? 0.17f : 0.22f));
  self.SetRotation(vehicle.transform().rotation());
  // The colliders served as triggers to notice the figure; now the vehicle has to bump into
  // things.
  for (engine::Collider* c : vehicle.GetComponents<engine::Collider>()) c->isTrigger = false;
  // By now rb refers to the vehicle's body, so the loops do not lose theirs when this one goes.
  if (own) world().Destroy(own);
}

// What was paid into the city since the last area was finished is kept when the game closes.
void IdleMovement::OnApplicationQuit() {
  if (SaveManager* save = SaveManager::instance.Get()) save->SaveManagerSave();
}

}  // namespace game
