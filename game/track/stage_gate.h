#pragma once
// Gate and ring pairs that add figures to the stack or take them from its end.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reflect.h"

namespace engine {
class TextMesh;
class BoxCollider;
class Rigidbody;
}  // namespace engine

namespace game {

// The label a gate or ring shows: its sign and three times its amount.
std::string GateLabel(bool redGate, int32_t myNumber);

class StageGateBehaviour : public engine::Component {
  ENGINE_COMPONENT(StageGateBehaviour)
 public:
  static void Describe(engine::TypeBuilder<StageGateBehaviour>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void DoPanelAction();
  engine::Routine DeleteFromList();

  engine::Handle<engine::GameObject> Panel;
  int32_t MyNumber = 0;
  bool redGate = false;
  engine::Handle<engine::TextMesh> MyText;
  engine::Handle<engine::BoxCollider> otherGate;

 private:
  void ShatterPanel();
};

class RingBehaviour : public engine::Component {
  ENGINE_COMPONENT(RingBehaviour)
 public:
  static void Describe(engine::TypeBuilder<RingBehaviour>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void BreakAllParts();
  engine::Routine DeleteFromList();

  std::vector<engine::Handle<engine::Rigidbody>> rigids;
  bool once = false;
  int32_t MyNumber = 0;
  bool redGate = false;
  engine::Handle<engine::TextMesh> MyText;
  engine::Handle<engine::BoxCollider> otherRing;
};

}  // namespace game
