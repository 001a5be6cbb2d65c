#pragma once
// The crowd manager: the loose crowd's reactions to doors, colour-area zones and the level end,
// its figure spawning and removal, and the level-end stickman fall (crowd_fall.cpp in levelend).
// Its colour enumeration is also the index of the five-colour material table.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/material.h"
#include "engine/reflect.h"

namespace engine {
class Collider;
class Rigidbody;
}

namespace game {

class DoorBehaviour;
class PickerSpineArea;
class CrowdColorAreaBehaviour;

class CrowdManager : public engine::Component {
  ENGINE_COMPONENT(CrowdManager)
 public:
  enum class colors : int32_t { red = 0, blue = 1, yellow = 2, green = 3, pink = 4 };
  enum class mathType : int32_t { Add = 0, Substract = 1, Multiply = 2, Divide = 3 };

  static void Describe(engine::TypeBuilder<CrowdManager>& t);
  static engine::Handle<CrowdManager> instance;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;

  // Door arithmetic on the figures of the door's colour, then the door closes.
  void DoorAction(DoorBehaviour& door);
  void CreateColoredStacks(int32_t amount, const engine::MaterialPtr& stackManColor, colors enumColor);
  void RemoveColoredStacks(engine::GameObject* killedObj);
  void RemoveColoredStacksByHandle(engine::Handle<engine::GameObject> killedObj);  // by name, from data
  // The colour-area zone: stops the crowd and sends figures into the zone's two areas.
  engine::Routine StartPlaceAction(engine::Handle<engine::Collider> other);

  // The level end (crowd_fall.cpp).
  engine::Routine LevelEndStickmanFall(engine::Handle<engine::GameObject> other);
  engine::Routine LevelEndStickManHaptic();
  engine::Routine MoveCameraToChest();
  engine::Routine CheckNewHighScore();

  // The colour of a crowd figure, or nothing for an object that is not one.
  static bool ColorOf(const engine::GameObject& figure, colors& out);

  bool isLevelEndHaptic = true;
  // The picker spline area touched last; its success and fail reactions are called by name.
  engine::Handle<PickerSpineArea> lastSpineArea;
  // The reward chest the camera moves to after the fall; without one it stays on the fallen tower.
  engine::Handle<engine::GameObject> chest;

 private:
  // Stops or restarts the crowd: player movement and the pull together.
  void SetCrowdRunning(bool on);
  // Points the player movement (and, while running, the camera) at the crowd centre, since every
  // rebuild of the stack list hands them its first figure.
  void FollowCentre();
  void ReportSpine(bool success);

  // Working values of the colour-area routine, kept across its waits.
  int32_t counter = 0;
  std::vector<engine::Handle<engine::GameObject>> dummy;
  std::vector<engine::Handle<CrowdColorAreaBehaviour>> colorAreasList;
  engine::Handle<CrowdColorAreaBehaviour> colorArea;
  int32_t requiredNumber = 0;

  // Values the fall routine keeps across its waits.
  engine::Handle<engine::GameObject> endTarget;
  float y = 0.1f;

  bool atLevelEnd_ = false;
};

inline constexpr int32_t kCrowdColorCount = 5;

// Pulls every figure of the stack list towards the crowd centre each physics step.
class CrowdMovementManager : public engine::Component {
  ENGINE_COMPONENT(CrowdMovementManager)
 public:
  static void Describe(engine::TypeBuilder<CrowdMovementManager>& t);
  void FixedUpdate() override;

 private:
  // The figure's body as found last step, so a running crowd does not search its components.
  struct Member {
    engine::Handle<engine::GameObject> figure;
    engine::Handle<engine::Rigidbody> body;
  };
  engine::Rigidbody* BodyOf(size_t k, const engine::Handle<engine::GameObject>& h, engine::GameObject& g);
  void BuildGrid(engine::Vec3 centre);
  size_t CellAt(float x, float z) const;
  void Relink(uint32_t i, size_t cell);
  void Place(uint32_t k, uint32_t i);
  void Gather(uint32_t i, float gx, float gz, float reach);
  void MoveTogether();
  void Move(uint32_t i);

  // Scratch of the step as arrays, kept so a running crowd does not allocate every step.
  std::vector<Member> members_;
  std::vector<engine::Rigidbody*> rbs_;
  std::vector<engine::Vec3> from_;  // where a figure is
  std::vector<engine::Vec3> to_;    // where the pull takes it this step
  std::vector<float> x_;            // a figure's ground position while the step moves it
  std::vector<float> z_;
  std::vector<float> wantX_;  // the pull's move on the ground this step
  std::vector<float> wantZ_;
  std::vector<std::pair<float, uint32_t>> order_;  // figures by distance to the centre
  // A uniform grid of spacing-sized cells over the crowd, its figures sorted by cell (with their
  // positions beside them) and kept so while figures move; a figure outside the grid's window is
  // kept in the nearest border cell.
  int32_t gridX0_ = 0;
  int32_t gridZ0_ = 0;
  int32_t gridW_ = 0;
  int32_t gridH_ = 0;
  std::vector<uint32_t> start_;  // per cell, its first slot; one more at the end
  std::vector<uint32_t> fill_;
  std::vector<uint32_t> cell_;   // per figure
  std::vector<int64_t> cellX_;   // its cell's coordinates when the grid was built, outside it too
  std::vector<int64_t> cellZ_;
  std::vector<uint32_t> slot_;
  std::vector<float> slotX_;     // per slot
  std::vector<float> slotZ_;
  std::vector<uint32_t> slotFigure_;
  std::vector<float> nearX_;  // the figures a move may meet
  std::vector<float> nearZ_;
  std::vector<float> touch_;  // where along a move it would touch each of them
  uint32_t nearCount_ = 0;
  std::vector<int32_t> label_;   // the group of each occupied cell
  std::vector<uint32_t> root_;   // the cells joined so far, as a forest
  std::vector<uint32_t> group_;  // the group of each figure
  std::vector<float> sumX_;
  std::vector<float> sumZ_;
  std::vector<uint32_t> count_;
  std::vector<uint32_t> multi_;   // the groups of two figures or more
  std::vector<float> box_;        // their bounds, min x, min z, max x, max z
  std::vector<uint8_t> boxSet_;
  std::vector<uint32_t> merged_;  // the group a group moves with
};

}  // namespace game
