#pragma once
// The stack: the ordered list of figures the player leads, their spawning, removal, count display
// and level-end grid. Every change to the stack goes through the operations here.
#include <cstdint>
#include <vector>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"

namespace engine {
class TextMesh;
}

namespace game {

class StackingManager : public engine::Component {
  ENGINE_COMPONENT(StackingManager)
 public:
  static void Describe(engine::TypeBuilder<StackingManager>& t);
  static engine::Handle<StackingManager> instance;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Stack list operations.
  void CreateStacks(int32_t amount);
  void CreateStackmansZeroPoint(int32_t amount);
  void CreateListAgain();
  void RemoveKilled(engine::GameObject* killedObj);
  void RemoveFirstStack();
  void RemoveForDroneArea(engine::GameObject* removeStack);
  void CheckList();
  void NegativeStackAction(int32_t amount);
  void UpdateUIText();
  void GiveOneStack();
  void GiveStackLevelMans();
  void FirstCheck();
  void GetARandomPosition();
  void ResetRun();
  void SneakRun();

  // Special modes and level-end sequences (stacking_manager_sequences.cpp). A routine is started
  // on the component that owns it (usually a figure): figure.StartRoutine(sm.DoProcessing()).
  engine::Routine DoProcessing();
  void FlyMode();
  void ExitFlyMode();
  engine::Routine MakeAllStackScale();
  void DelayStartCheckingProgress();
  engine::Routine CheckAndKillAllStackmansIfTrueArea();
  engine::Routine DoLevelEndAction();
  engine::Routine RainbowMerge();
  void OpenDoneButton();
  engine::Routine WaitForTouch();

  // The first live figure of the list, or nullptr.
  engine::GameObject* Leader() const;

  engine::Handle<engine::Component> lastDroneColorArea;  // the drone colour area entered last
  std::vector<engine::Handle<engine::GameObject>> myStackList;
  engine::AssetRef stackManPrefab;  // figure template, e.g. "prefabs/StackMan"
  int32_t stackmanCount = 0;
  bool isEnded = false;
  engine::Handle<engine::GameObject> firstStackPos;
  engine::Handle<engine::TextMesh> countText;
  int32_t addedStack = 0;
  engine::Handle<engine::GameObject> levelEndCamTarget;
  engine::AssetRef LevelEndStackManPref;
  engine::Handle<engine::GameObject> Joystick;
  engine::Asset<engine::Material> RainbowMat;
  float colorMoney = 0.0f;
  int32_t rainbowFloat = 0;
  engine::Handle<engine::GameObject> doneButton;
  engine::Handle<engine::GameObject> greenDoneButton;
  engine::Handle<engine::GameObject> TutorialHand;
  bool isLevelEnd = false;  // set by a figure's TriggerTheFinish

 private:
  bool towering_ = false;  // the hanging tower ended the run: the counter keeps the climbing figures
  void RepointLeader();
  void FailAndReport();
  engine::GameObject* SpawnFigure(engine::Vec3 position, const engine::Quat* rotation);
  void RainbowLoop();
};

}  // namespace game
