#pragma once
// Small components the level data puts on scene objects: a smooth follower, the camera shake and
// what starts it, the level-end light turn, the depth-texture switch, an invisible marker, the
// holder of shared templates and the decorative figures that ride along with a figure.
#include "engine/asset.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/reflect.h"

namespace engine {
class Animator;
class Camera;
class Collider;
}  // namespace engine

namespace game {

// Trails its target 0.25 behind it on z, easing in on position and rotation every frame.
class LerpFollower : public engine::Component {
  ENGINE_COMPONENT(LerpFollower)
 public:
  static void Describe(engine::TypeBuilder<LerpFollower>& t);
  void Start() override;
  void Update() override;

  engine::Handle<engine::GameObject> target;
  float lerpSpeed = 0.05f;
};

// Jitters the camera's local position while shakeDuration is positive; rests it exactly otherwise.
class scr_camerashake : public engine::Component {
  ENGINE_COMPONENT(scr_camerashake)
 public:
  static void Describe(engine::TypeBuilder<scr_camerashake>& t);
  void Awake() override;
  void OnEnable() override;
  void Update() override;

  engine::Handle<engine::GameObject> camTransform;
  float shakeDuration = 0.0f;
  float shakeAmount = 0.7f;
  float decreaseFactor = 1.0f;
  bool shaked = false;
  engine::Vec3 originalPos{0.0f};
};

// A heavy obstacle's strike: when one of its killing parts lands in this volume, the main camera's
// shake gets `shakeDuration` seconds, if the camera is within `range` (far strikes go unfelt).
class CameraShakeOnHit : public engine::Component {
  ENGINE_COMPONENT(CameraShakeOnHit)
 public:
  static void Describe(engine::TypeBuilder<CameraShakeOnHit>& t);
  void OnTriggerEnter(engine::Collider& other) override;

  float shakeDuration = 0.25f;
  float range = 12.0f;
};

class DirectionalLightManager : public engine::Component {
  ENGINE_COMPONENT(DirectionalLightManager)
 public:
  static void Describe(engine::TypeBuilder<DirectionalLightManager>& t);
  static engine::Handle<DirectionalLightManager> instance;
  void Awake() override;
  // Turns the light to y = -130 over 1 s for the level-end tower.
  void RotateLight();
};

class DepthTexture : public engine::Component {
  ENGINE_COMPONENT(DepthTexture)
 public:
  static void Describe(engine::TypeBuilder<DepthTexture>&) {}
  void Start() override;

 private:
  engine::Handle<engine::Camera> camera_;
};

// Hides its object's mesh on start; the colliders stay.
class VisibleMeBehaviour : public engine::Component {
  ENGINE_COMPONENT(VisibleMeBehaviour)
 public:
  static void Describe(engine::TypeBuilder<VisibleMeBehaviour>&) {}
  void Start() override;
};

// Templates shared by several level-end parts (the fight's flying money note).
class PrefabManager : public engine::Component {
  ENGINE_COMPONENT(PrefabManager)
 public:
  static void Describe(engine::TypeBuilder<PrefabManager>& t);
  static engine::Handle<PrefabManager> instance;
  void Awake() override;

  engine::AssetRef dollarPrefab;
};

// A decorative figure in a figure's children: it joins the leader's clip on start and pulses with
// its figure.
class FakeStackmanBehaviour : public engine::Component {
  ENGINE_COMPONENT(FakeStackmanBehaviour)
 public:
  static void Describe(engine::TypeBuilder<FakeStackmanBehaviour>& t);
  void Start() override;

  engine::Handle<engine::Animator> parentStickmanAnimator;

 private:
  engine::Handle<engine::Animator> myAnimator_;
};

}  // namespace game
