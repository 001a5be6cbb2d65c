#pragma once
// The city figure: the merged stack walks the city under the floating joystick and pays its money
// into spend areas by throwing small figures at them, shrinking a little with every throw.
#include "engine/animator.h"
#include "engine/asset.h"
#include "engine/facilities.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/reflect.h"

namespace game {

class DogBehaviour;

class IdleMovement : public engine::Component {
  ENGINE_COMPONENT(IdleMovement)
 public:
  static void Describe(engine::TypeBuilder<IdleMovement>& t);
  static engine::Handle<IdleMovement> instance;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnApplicationQuit() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void JoystickActivate();
  void JoystickDisable();
  void OutlineOn();
  void OutlineOff();
  void CreateColorBall();

  engine::Handle<engine::FloatingJoystick> joystick;
  bool joystickControl = false;
  engine::Handle<engine::Rigidbody> rb;
  float idleSpeed = 150.0f;
  float rotateSpeed = 0.2f;
  engine::Handle<engine::Animator> myAnim;
  engine::Handle<engine::ParticleSystem> ColorBall;
  engine::AssetRef ColorSplash;
  engine::AssetRef ClonStackMan;
  engine::Handle<engine::GameObject> Spine;
  float nextActionTime = 0.0f;
  float period = 0.1f;
  engine::Handle<engine::GameObject> currentCollideArea;
  bool sendColor = false;
  engine::Handle<engine::Rigidbody> horse_RB;
  bool isCanAnim = true;
  engine::Handle<engine::GameObject> doneButton;
  engine::Handle<DogBehaviour> myActivePet;
  bool isOnVehicle = false;
  float scaleAmount = 0.0f;

 private:
  void Mount(engine::GameObject& vehicle, bool animal);
  void SetAnimBools(bool run, bool waitIdle, bool openArms);
};

}  // namespace game
