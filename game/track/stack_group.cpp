/*
 * Paints two groups of figures, keeps them on their anchors and shrinks them away once a stack
 * figure touches one. Start takes the groups from the object's first two children and colours
 * their meshes and particles, and Update then copies the anchor positions each frame. The trigger
 * part sits on an object below and hands a touch up to DestroySticks on its parent. Its collider
 * is off for the first 0.4 s and goes off again at the first touch.
 */
#include "game/track/stack_group.h"

#include "engine/haptics.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace game {

namespace {
engine::GameObject* Child(engine::Transform& t, size_t i) {
  engine::Transform* c = t.GetChild(i);
  return c ? &c->gameObject() : nullptr;
}

std::vector<engine::Handle<engine::SkinnedMeshRenderer>> SkinnedUnder(engine::GameObject* group) {
  std::vector<engine::Handle<engine::SkinnedMeshRenderer>> out;
  if (!group) return out;
  for (auto* r : group->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true))
    out.push_back(engine::Handle<engine::SkinnedMeshRenderer>::From(r));
  return out;
}

// Without a material nothing is repainted. Dead handles are passed over, so a list may outlive
// some of its renderers or particle systems.
void Paint(engine::GameObject* group, const std::vector<engine::Handle<engine::SkinnedMeshRenderer>>& meshes,
           const std::vector<engine::Handle<engine::ParticleSystem>>& particles, const engine::MaterialPtr& mat) {
  if (!mat) return;
  if (group)
    if (auto* r = group->GetComponent<engine::MeshRenderer>()) r->SetSharedMaterial(mat);
  for (const auto& h : meshes)
    if (auto* r = h.Get()) r->SetSharedMaterial(mat);
  const engine::Color c = mat->color();
  // Particles take the material's red, green and blue, but their alpha is fixed at 0.2 whatever
  // the material's own alpha is.
  for (const auto& h : particles)
    if (auto* ps = h.Get()) ps->startColor = {c.r, c.g, c.b, 0.2f};
}

void Follow(engine::GameObject* group, const engine::Handle<engine::GameObject>& anchor) {
  engine::GameObject* a = anchor.Get();
  if (group && a) group->transform().SetPosition(a->transform().position());
}
}  // namespace

void StackmanObstacleBehaviour::Describe(engine::TypeBuilder<StackmanObstacleBehaviour>& t) {
  t.Field("stackGroupOne", &StackmanObstacleBehaviour::stackGroupOne);
  t.Field("stackGroupTwo", &StackmanObstacleBehaviour::stackGroupTwo);
  t.Field("stackPosOne", &StackmanObstacleBehaviour::stackPosOne);
  t.Field("stackPosTwo", &StackmanObstacleBehaviour::stackPosTwo);
  t.Field("groupOneMesh", &StackmanObstacleBehaviour::groupOneMesh);
  t.Field("groupTwoMesh", &StackmanObstacleBehaviour::groupTwoMesh);
  t.Field("groupOneParticle", &StackmanObstacleBehaviour::groupOneParticle);
  t.Field("groupTwoParticle", &StackmanObstacleBehaviour::groupTwoParticle);
  t.Field("groupOneMat", &StackmanObstacleBehaviour::groupOneMat);
  t.Field("groupTwoMat", &StackmanObstacleBehaviour::groupTwoMat);
  t.Operation("DestroySticks", &StackmanObstacleBehaviour::DestroySticks);
}

void StackmanObstacleBehaviour::Start() {
  // The order of the children decides which group gets which material and anchor: child 0 is group
  // one, child 1 is group two. A missing child leaves an empty handle, which the other methods
  // check for.
  engine::GameObject* one = Child(transform(), 0);
  engine::GameObject* two = Child(transform(), 1);
  stackGroupOne = engine::Handle<engine::GameObject>::From(one);
  stackGroupTwo = engine::Handle<engine::GameObject>::From(two);
  groupOneMesh = SkinnedUnder(one);
  groupTwoMesh = SkinnedUnder(two);
  Paint(one, groupOneMesh, groupOneParticle, groupOneMat.get());
  Paint(two, groupTwoMesh, groupTwoParticle, groupTwoMat.get());
}

void StackmanObstacleBehaviour::Update() {
  Follow(stackGroupOne.Get(), stackPosOne);
  Follow(stackGroupTwo.Get(), stackPosTwo);
}

void StackmanObstacleBehaviour::DestroySticks() {
  engine::GameObject* one = stackGroupOne.Get();
  engine::GameObject* two = stackGroupTwo.Get();
  if (two) engine::DoScale(two->transform(), 0.0f, 0.2f);
  // The switch-off normally hangs on the first group's tween; with no first group there is none to
  // wait for, so the second is deactivated at once.
  if (!one) {
    if (two) two->SetActive(false);
    return;
  }
  const auto h1 = stackGroupOne;
  const auto h2 = stackGroupTwo;
  // Both shrinks last 0.2 s, so one callback can switch off both groups. It holds handles, not
  // pointers, because a group may be destroyed before the tween ends.
  engine::DoScale(one->transform(), 0.0f, 0.2f).OnComplete([h1, h2] {
    if (engine::GameObject* g = h1.Get()) g->SetActive(false);
    if (engine::GameObject* g = h2.Get()) g->SetActive(false);
  });
}

void ObstacleStackGroup::Describe(engine::TypeBuilder<ObstacleStackGroup>& t) {
  t.Field("giveStackNumber", &ObstacleStackGroup::giveStackNumber).Range(0, 1000);
  t.Operation("ActiveCollider", &ObstacleStackGroup::ActiveCollider);
}

void ObstacleStackGroup::Start() {
  if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(false);
  // The method is named by a string here and again in Describe, so a rename has to change both.
  Invoke("ActiveCollider", 0.4f);
}

void ObstacleStackGroup::ActiveCollider() {
  if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(true);
}

void ObstacleStackGroup::OnTriggerEnter(engine::Collider& other) {
  if (!other.gameObject().CompareTag("StackMan")) return;
  engine::Haptics::Play(engine::HapticType::MediumImpact);
  // Switched off at the first touch, so the figures that follow do not repeat the haptic or
  // restart the shrinking.
  if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(false);
  if (auto* obstacle = GetComponentInParent<StackmanObstacleBehaviour>()) obstacle->DestroySticks();
}

}  // namespace game
