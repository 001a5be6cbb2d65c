#pragma once
// The camera rig (parent of the main camera): trails the leader, widens the view near the track
// edges, carries the figure counter, and runs the fixed level-end, fly and idle-city moves.
#include "engine/reflect.h"

namespace engine {
class ParticleSystem;
}

namespace game {

class CameraFollow : public engine::Component {
  ENGINE_COMPONENT(CameraFollow)
 public:
  static void Describe(engine::TypeBuilder<CameraFollow>& t);
  static engine::Handle<CameraFollow> instance;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void ActivateCamera();
  void StopTheCamera();
  void EndSettings();
  void Endgame();
  void LevelEndCameraAction();
  void EndRotation();
  void BusPose();
  void FlyMode();
  void ExitFlyMode();
  engine::Routine TapHoldUIProcess();
  // The tower climbs only under a finger: the hint shows while it waits for one.
  void SetClimbWaiting(bool waiting);
  // Follows `endTarget` down the tower from where the end rotation left the rig.
  engine::Routine FollowEndTarget();
  // The level-end moves frame this point (the tower's top) instead of moving by fixed amounts, so
  // the gathering figures and then the tower stay in view.
  void FrameLevelEnd(engine::Handle<engine::GameObject> towerTop);

  engine::Handle<engine::GameObject> target;
  float smoothSpeed = 0.125f;
  engine::Vec3 offset{0.0f};
  engine::Handle<engine::GameObject> counterSprite;
  engine::Handle<engine::GameObject> endTarget;
  bool success = false;
  bool endTargetBool = false;
  float yAmount = 0.0f;
  float zAmonut = 0.0f;
  float counterPos = 0.73f;
  bool oneTime = false;
  engine::Handle<engine::ParticleSystem> wind;
  engine::Handle<engine::GameObject> tapHoldUI;
  bool isFinish = false;

 private:
  engine::GameObject* Followed() const;

  bool climbWaiting_ = false;
  engine::Handle<engine::GameObject> towerTop_;
  // From the level-end action on, the rig makes only the level-end moves and then follows the tower's
  // dummy: a list rebuild that points `target` at a leader again must not pull it back up the track.
  bool levelEnd_ = false;
  bool followingTower_ = false;
};

}  // namespace game
