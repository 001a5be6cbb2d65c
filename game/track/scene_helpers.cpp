/*
 * Trails a target, shakes the camera and does a few one-time set-ups for scene objects. The shake
 * runs across two components: a trigger entry raises shakeDuration on the shaker found above the
 * main camera, and that shaker's Update spends the time frame by frame. Two managers publish
 * themselves through a static handle in Awake, so other code should use it only after that. The
 * decorative figure reads the stack's leader once, at Start, and keeps its own clip if the stack
 * is still empty then.
 */
#include "game/track/scene_helpers.h"

#include <algorithm>
#include <string>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/haptics.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/runner/stacking_manager.h"

namespace game {

engine::Handle<DirectionalLightManager> DirectionalLightManager::instance;
engine::Handle<PrefabManager> PrefabManager::instance;

namespace {
constexpr float kFollowLerp = 0.05f;
constexpr float kFollowTurnLerp = 0.1f;
constexpr float kFollowBehind = 0.25f;
constexpr float kTowerLightY = -130.0f;

// A uniform point inside the unit sphere, drawn from the world's generator so a seed replays it.
engine::Vec3 InsideUnitSphere(engine::Random& r) {
  // Points are drawn in the enclosing cube and redrawn until one falls inside the sphere, which
  // keeps the spread uniform. About 52 percent pass, so the number of generator draws per call
  // varies.
  for (;;) {
    const engine::Vec3 p{r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f)};
    if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
  }
}
}  // namespace

// ---- LerpFollower ----

void LerpFollower::Describe(engine::TypeBuilder<LerpFollower>& t) {
  t.Field("target", &LerpFollower::target);
  t.Field("lerpSpeed", &LerpFollower::lerpSpeed);
}

// Replaces whatever the field held, so a speed stored in the level data lasts only until here.
void LerpFollower::Start() { lerpSpeed = kFollowLerp; }

void LerpFollower::Update() {
  engine::GameObject* t = target.Get();
  if (!t) return;
  const engine::Vec3 goal = t->transform().position() - engine::Vec3(0.0f, 0.0f, kFollowBehind);
  // Each frame covers a share of what is left: at 0.05 a gap of 1 shrinks to 0.95, then to 0.9025.
  transform().SetPosition(engine::Lerp(transform().position(), goal, lerpSpeed));
  transform().SetRotation(engine::Slerp(transform().rotation(), t->transform().rotation(), kFollowTurnLerp));
}

// ---- scr_camerashake ----

void scr_camerashake::Describe(engine::TypeBuilder<scr_camerashake>& t) {
  t.Field("camTransform", &scr_camerashake::camTransform);
  t.Field("shakeDuration", &scr_camerashake::shakeDuration);
  t.Field("shakeAmount", &scr_camerashake::shakeAmount);
  t.Field("decreaseFactor", &scr_camerashake::decreaseFactor);
}

void scr_camerashake::Awake() {
  if (!camTransform) camTransform = engine::Handle<engine::GameObject>::From(&gameObject());
}

void scr_camerashake::OnEnable() {
  // The rest position is taken anew at each enabling; Update adds its offsets to it and returns
  // the camera there.
  if (engine::GameObject* cam = camTransform.Get()) originalPos = cam->transform().localPosition();
}

void scr_camerashake::Update() {
  engine::GameObject* cam = camTransform.Get();
  if (shakeDuration > 0.0f) {
    // One haptic per shake: the flag clears only when the time has run out, so a shake prolonged
    // midway gives no second pulse.
    if (!shaked) {
      shaked = true;
      engine::Haptics::Play(engine::HapticType::RigidImpact);
    }
    // Offsets start from the rest position, not the current one, so the jitter cannot drift away.
    if (cam) cam->transform().SetLocalPosition(originalPos + InsideUnitSphere(world().random()) * shakeAmount);
    shakeDuration -= world().time().deltaTime * decreaseFactor;
  } else {
    shakeDuration = 0.0f;
    shaked = false;
    // Written on every idle frame, so a local position set by other code does not last while this
    // component runs.
    if (cam) cam->transform().SetLocalPosition(originalPos);
  }
}

// ---- CameraShakeOnHit ----

void CameraShakeOnHit::Describe(engine::TypeBuilder<CameraShakeOnHit>& t) {
  t.Field("shakeDuration", &CameraShakeOnHit::shakeDuration);
  t.Field("range", &CameraShakeOnHit::range);
}

void CameraShakeOnHit::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("obstacle")) return;
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  auto* shake = cam->GetComponentInParent<scr_camerashake>();
  if (!shake) return;
  if (glm::length(cam->transform().position() - transform().position()) > range) return;
  // Hits do not add up: with 0.1 s left a 0.25 s hit gives 0.25 s, and with 0.4 s left it changes
  // nothing.
  shake->shakeDuration = std::max(shake->shakeDuration, shakeDuration);
}

// ---- DirectionalLightManager ----

void DirectionalLightManager::Describe(engine::TypeBuilder<DirectionalLightManager>& t) {
  t.Operation("RotateLight", &DirectionalLightManager::RotateLight);
}

void DirectionalLightManager::Awake() { engine::RegisterInstance(instance, this); }

void DirectionalLightManager::RotateLight() {
  // x and z are the quaternion's own components taken as degrees, as the turn reads them.
  const engine::Quat q = transform().rotation();
  engine::DoRotate(transform(), {q.x, kTowerLightY, q.z}, 1.0f);
}

// ---- DepthTexture ----

void DepthTexture::Start() {
  engine::Camera* cam = GetComponent<engine::Camera>();
  camera_ = engine::Handle<engine::Camera>::From(cam);
  if (cam) cam->depthTextureMode = engine::DepthTextureMode::Depth;
}

// ---- VisibleMeBehaviour ----

void VisibleMeBehaviour::Start() {
  if (auto* mesh = GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(false);
}

// ---- PrefabManager ----

void PrefabManager::Describe(engine::TypeBuilder<PrefabManager>& t) {
  t.Field("dollarPrefab", &PrefabManager::dollarPrefab);
}

void PrefabManager::Awake() { engine::RegisterInstance(instance, this); }

// ---- FakeStackmanBehaviour ----

void FakeStackmanBehaviour::Describe(engine::TypeBuilder<FakeStackmanBehaviour>& t) {
  t.Field("parentStickmanAnimator", &FakeStackmanBehaviour::parentStickmanAnimator);
}

void FakeStackmanBehaviour::Start() {
  engine::Transform* parent = transform().parent();
  // The search begins at the parent's object, so this figure's own Animator cannot be taken for
  // the parent's.
  parentStickmanAnimator = engine::Handle<engine::Animator>::From(
      parent ? parent->gameObject().GetComponentInParent<engine::Animator>(true) : nullptr);
  engine::Animator* own = GetComponent<engine::Animator>();
  myAnimator_ = engine::Handle<engine::Animator>::From(own);
  if (!own) return;
  StackingManager* sm = StackingManager::instance.Get();
  engine::GameObject* leader = sm && !sm->myStackList.empty() ? sm->myStackList.front().Get() : nullptr;
  if (!leader) return;
  if (auto* la = leader->GetComponent<engine::Animator>()) {
    const std::string clip = la->CurrentClipName(0);
    if (!clip.empty()) own->Play(clip, 0);
  }
}

}  // namespace game
