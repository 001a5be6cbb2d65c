#pragma once
// The component of every figure of the stack: its colour, animator states, deaths and its reactions
// by tag to the track elements its trigger touches.
#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {
class Animator;
class Outline;
}

namespace game {

// Nothing reacts to one figure of the stack touching another (or the crowd centre), and a packed
// stack would report such trigger pairs every step: the object's colliders leave them out.
void JoinStackPairGroup(engine::GameObject& g);

class PlacementBehaviour : public engine::Component {
  ENGINE_COMPONENT(PlacementBehaviour)
 public:
  static void Describe(engine::TypeBuilder<PlacementBehaviour>& t);

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  // Reactions and effects.
  void PlaceMeToRandomPoint(engine::GameObject& collidedArea);
  void PunchScale();
  void DestroyStick();
  void DoKnit();

  // Animation states.
  void SetAnimToWaitingIdle();
  void SetAnimToIdle();
  void SetAnimToDie();
  void SetAnimResetFly();
  void SetAnimToFly();
  void SetAnimToSneak();
  void SetAnimToResetRun();
  void SetAnimToRun();
  void SetAnimToHang();

  // Deaths and checks.
  void BloodSplash();
  void KillMe();
  void CheckIfRightArea();
  void CheckLevelEndStatus();
  void DoScaleZero();
  void TriggerTheFinish();

  // The colour of the shared figure material (refreshes myColor).
  engine::Color RefreshColor();

  bool lastAreaIsRight = false;
  engine::Handle<engine::Animator> myAnimator;
  engine::Color myColor{};
  engine::MaterialPtr myMaterial;  // shared by every figure made from the same template
  bool once = false;
  engine::AssetRef bloodExplosion;  // particle template, e.g. "prefabs/BloodExplosion"
  bool shouldDie = false;
  bool knitMove = false;
  engine::Handle<engine::GameObject> sword;
  engine::Handle<engine::GameObject> shiled;
  bool isEnteredLevelEndColorArea = false;
  engine::Handle<engine::Outline> myOutline;

 private:
  // Removes this figure from the stack because it died; false when it already had.
  bool RemoveSelf();
  engine::Animator* Own() const;
  // Every animator in the figure's subtree, inactive ones included; the state operations run each frame.
  const std::vector<engine::Animator*>& AllAnimators();
  engine::ChildrenSearchCache<engine::Animator> animators_;
  bool dead_ = false;  // a figure that died reacts to nothing more while it is being destroyed
};

// The rest scale of a figure.
inline constexpr float kFigureRestScale = 0.06617012f;

}  // namespace game
