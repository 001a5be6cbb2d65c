/*
 * Declares the obstacle that owns two painted groups and the trigger component that tells it to
 * remove them. The trigger finds its obstacle by searching up through its parents, so it has to
 * stay below it in the hierarchy.
 */
#pragma once
// Two groups of standing figures in two colours: the own colour adds figures, the other kills.
#include <cstdint>
#include <vector>

#include "engine/asset.h"
#include "engine/material.h"
#include "engine/reflect.h"

namespace engine {
class SkinnedMeshRenderer;
class ParticleSystem;
}  // namespace engine

namespace game {

class StackmanObstacleBehaviour : public engine::Component {
  ENGINE_COMPONENT(StackmanObstacleBehaviour)
 public:
  static void Describe(engine::TypeBuilder<StackmanObstacleBehaviour>& t);

  void Start() override;
  void Update() override;

  // Shrinks both groups to nothing over 0.2 s, then deactivates them; the objects are not
  // destroyed.
  void DestroySticks();

  // Both group handles and both mesh lists are overwritten in Start from the children.
  engine::Handle<engine::GameObject> stackGroupOne;
  engine::Handle<engine::GameObject> stackGroupTwo;
  engine::Handle<engine::GameObject> stackPosOne;
  engine::Handle<engine::GameObject> stackPosTwo;
  std::vector<engine::Handle<engine::SkinnedMeshRenderer>> groupOneMesh;
  std::vector<engine::Handle<engine::SkinnedMeshRenderer>> groupTwoMesh;
  // Unlike the meshes, the particle systems are not gathered in Start; it only tints those already
  // listed.
  std::vector<engine::Handle<engine::ParticleSystem>> groupOneParticle;
  std::vector<engine::Handle<engine::ParticleSystem>> groupTwoParticle;
  engine::Asset<engine::Material> groupOneMat;
  engine::Asset<engine::Material> groupTwoMat;
};

class ObstacleStackGroup : public engine::Component {
  ENGINE_COMPONENT(ObstacleStackGroup)
 public:
  static void Describe(engine::TypeBuilder<ObstacleStackGroup>& t);

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void ActiveCollider();

  int32_t giveStackNumber = 3;
};

}  // namespace game
