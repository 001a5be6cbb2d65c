/*
 * Keeps the transform hierarchy and the makeup of game objects. A Transform stores its local pose
 * and derives world matrix, rotation and inverse on demand: setters mark the world data dirty, and
 * MakeWorld rebuilds it from the parent downwards when a getter needs it. World-space setters
 * convert into the parent's space and store only local values. Changes that affect activity, tags,
 * order or components are reported to the World, which may run component callbacks before the call
 * returns, so an object's own fields are updated first.
 */
#include "engine/object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeindex>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

// ---- Transform ----

namespace {
// A zero quaternion (an unset value in data) would turn every pose below it into NaN.
Quat SafeNormalize(Quat q) {
  const float len2 = glm::dot(q, q);
  // Too short to carry a direction, q becomes the identity instead of being divided by almost
  // nothing.
  return len2 > 1e-12f ? q / std::sqrt(len2) : Quat(1.0f, 0.0f, 0.0f, 0.0f);
}
}  // namespace

void Transform::SetLocalRotation(Quat q) {
  localRotation_ = SafeNormalize(q);
  MarkWorldDirty();
}
Vec3 Transform::localEulerAngles() const { return ToEulerDeg(localRotation_); }
void Transform::SetLocalEulerAngles(Vec3 deg) {
  localRotation_ = EulerDeg(deg);
  MarkWorldDirty();
}

namespace {
// Bitwise equality of float vectors, word by word without branches.
template <class T>
bool SameBits(const T& a, const T& b) {
  constexpr size_t kWords = sizeof(T) / sizeof(uint32_t);
  uint32_t wa[kWords];
  uint32_t wb[kWords];
  std::memcpy(wa, &a, sizeof(T));
  std::memcpy(wb, &b, sizeof(T));
  uint32_t differ = 0;
  // Gathers differing bits over all words. Unlike ==, this tells 0.0 from -0.0 and treats a NaN as
  // equal to the same NaN.
  for (size_t k = 0; k < kWords; ++k) differ |= wa[k] ^ wb[k];
  return differ == 0;
}
bool Finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}
}  // namespace

void Transform::MakeWorld() const {
  // A root that only moved since its matrix was made: of the product below only the last column
  // changes, to the position itself (a zero as +0). The product's zero entries take their sign from
  // the zero terms the position adds, so a coordinate changing sign makes it whole again, as does
  // anything not finite.
  const Vec3 p = localPosition_;
  // Moving a root from x = 2 to x = 5 takes this short path; moving it from 2 to -1 changes the
  // sign and rebuilds the matrix.
  if (!parent_ && rootKept_ && SameBits(localRotation_, keptRotation_) && SameBits(localScale_, keptScale_) &&
      std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && (p.x < 0.0f) == (localToWorld_[3].x < 0.0f) &&
      (p.y < 0.0f) == (localToWorld_[3].y < 0.0f) && (p.z < 0.0f) == (localToWorld_[3].z < 0.0f)) {
    localToWorld_[3] = Vec4(p.x == 0.0f ? 0.0f : p.x, p.y == 0.0f ? 0.0f : p.y, p.z == 0.0f ? 0.0f : p.z, 1.0f);
    worldDirty_ = false;
    // The stamp advances on both paths, so a changed stamp means a remade matrix.
    ++worldStamp_;
    inverseDirty_ = true;
    return;
  }
  const Mat4 m = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
  // Only a finite root matrix may be patched later. Under a parent the flag is cleared, because
  // the last column then holds more than the local position.
  rootKept_ = !parent_ && Finite(m);
  keptRotation_ = localRotation_;
  keptScale_ = localScale_;
  if (parent_) {
    // The parent's cached fields are read directly below, so they must be brought up to date
    // first; this climbs as far as ancestors are stale.
    parent_->CleanWorld();
    localToWorld_ = parent_->localToWorld_ * m;
    // Composed from rotations, not taken out of the matrix, so scale cannot distort it.
    // Normalizing stops rounding errors from growing down a deep chain.
    worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
  } else {
    localToWorld_ = m;
    worldRotation_ = localRotation_;
  }
  worldDirty_ = false;
  ++worldStamp_;
  inverseDirty_ = true;
  if (parent_) parent_->childCleaned_ = true;
}

Vec3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::SetPosition(Vec3 p) {
  // Under an unturned, unscaled parent at x = 10, a world x of 12 is stored as local x = 2.
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkWorldDirty();
}

// A root's world rotation is its local one: given as such, as position() does, so asking does not
// rebuild a matrix that a move just before made stale (followers ask every step).
Quat Transform::rotation() const {
  if (!parent_) return localRotation_;
  CleanWorld();
  return worldRotation_;
}

void Transform::SetRotation(Quat q) {
  // World is parent * local, so local is inverse(parent) * world; the order of the factors
  // matters.
  localRotation_ = SafeNormalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  MarkWorldDirty();
}

Vec3 Transform::eulerAngles() const { return ToEulerDeg(rotation()); }
void Transform::SetEulerAngles(Vec3 deg) { SetRotation(EulerDeg(deg)); }

// Multiplies axis by axis and ignores rotation, so the skew a turned child gets from an unevenly
// scaled parent does not show here.
Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

Vec3 Transform::forward() const { return rotation() * kForward; }
Vec3 Transform::right() const { return rotation() * kRight; }
Vec3 Transform::up() const { return rotation() * kUp; }

void Transform::LookAt(Vec3 worldTarget, Vec3 worldUp) {
  const Vec3 dir = worldTarget - position();
  // A target at the own position gives no direction, and the rotation is left as it was.
  if (glm::dot(dir, dir) > 0.0f) SetRotation(LookRotation(dir, worldUp));
}

void Transform::Translate(Vec3 delta, bool worldSpace) {
  // A local delta is turned but not scaled, so its length counts in world units either way.
  SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(Vec3 eulerDeg, bool worldSpace) {
  // Multiplying on the left turns about world axes, on the right about the object's own axes.
  if (worldSpace) SetRotation(EulerDeg(eulerDeg) * rotation());
  else {
    localRotation_ = glm::normalize(localRotation_ * EulerDeg(eulerDeg));
    MarkWorldDirty();
  }
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

void Transform::DetachFromParent() {
  // Leaves the local pose alone, so a detached object jumps unless the caller restores its world
  // pose. The World is not told either; SetParent does both.
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
  MarkWorldDirty();
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  // IsChildOf also holds for the transform itself, so it cannot become its own parent.
  if (p && p->IsChildOf(*this)) return;  // would make a cycle
  // The world pose depends on the old parent and must be read before detaching.
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();
  DetachFromParent();
  parent_ = p;
  if (p) {
    p->children_.push_back(this);
    p->childCleaned_ = true;  // until this one is marked
  }
  MarkWorldDirty();
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const Vec3 ps = p ? p->lossyScale() : Vec3(1.0f);
    // World scale 6 under a parent scale of 2 becomes local 3. A parent axis of 0 cannot be
    // divided out, so the world value is kept.
    for (int i = 0; i < 3; ++i) localScale_[i] = ps[i] != 0.0f ? worldScale[i] / ps[i] : worldScale[i];
    MarkWorldDirty();
  }
  // Comes last because it recomputes the active flags and may run callbacks, which should see the
  // final parent and pose.
  owner_->world_->OnParentChanged(*owner_);
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(size_t i) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // The index is limited after removal: moving A in A, B, C to 5 gives min(5, 2) = 2, so B, C, A.
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(std::min(i, s.size())), this);
  owner_->world_->OnSiblingOrderChanged();
}

// Walks up from this transform itself, so a transform counts as its own child.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

Transform* Transform::Find(std::string_view path) const {
  // Descends one level per name and takes the first sibling that matches, without going back to
  // try a later one of the same name. Inactive objects are found too.
  const Transform* cur = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Skips empty names, so "a//b" and "/a/b" find what "a/b" finds.
    if (name.empty()) continue;
    const Transform* next = nullptr;
    for (const Transform* c : cur->children_)
      if (c->owner_->name() == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  // An empty path, or one of slashes only, never leaves the start and counts as not found.
  return cur == this ? nullptr : const_cast<Transform*>(cur);
}

Mat4 Transform::localToWorld() const {
  CleanWorld();
  return localToWorld_;
}

Mat4 Transform::worldToLocal() const {
  CleanWorld();
  // The inverse is made only when asked for, and at most once per rebuild of the world matrix.
  if (inverseDirty_) {
    worldToLocal_ = glm::inverse(localToWorld_);
    inverseDirty_ = false;
  }
  return worldToLocal_;
}
Vec3 Transform::TransformPoint(Vec3 p) const { return Vec3(localToWorld() * Vec4(p, 1.0f)); }
Vec3 Transform::InverseTransformPoint(Vec3 p) const { return Vec3(worldToLocal() * Vec4(p, 1.0f)); }
Vec3 Transform::TransformDirection(Vec3 d) const { return rotation() * d; }
Vec3 Transform::InverseTransformDirection(Vec3 d) const { return glm::inverse(rotation()) * d; }
// w = 0 drops the translation but keeps rotation and scale; TransformPoint uses w = 1 to include
// the position.
Vec3 Transform::TransformVector(Vec3 v) const { return Vec3(localToWorld() * Vec4(v, 0.0f)); }

// ---- GameObject ----

GameObject::GameObject(World* world, std::string name) : world_(world), name_(std::move(name)) {
  id_ = detail::SlotTable::Instance().Acquire(this, detail::SlotKind::Object);
}

GameObject::~GameObject() {
  // Newest first, so a component never outlives one added before it.
  while (!components_.empty()) components_.pop_back();
  // The id is given up last, so it stays held while the components' destructors run.
  detail::SlotTable::Instance().Release(id_);
}

void GameObject::SetTag(std::string t) {
  if (tag_ == t) return;
  // The World needs the old tag to take the object off that tag's list, and reads the new one from
  // the object.
  std::string before = std::move(tag_);
  tag_ = std::move(t);
  world_->OnTagChanged(*this, before);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  world_->OnActiveChanged(*this);
}

namespace detail {
uint32_t ClassIndexOf(const std::type_info& type) {
  static std::unordered_map<std::type_index, uint32_t> indices;
  // Read before inserting, so new types get 0, 1, 2 and so on, while a known type keeps its
  // number. Numbers follow first use and may differ between runs.
  const auto next = static_cast<uint32_t>(indices.size());
  return indices.try_emplace(std::type_index(type), next).first->second;
}
}  // namespace detail

// Owner, callback bits, class index and id must be in place before OnAttached, which can run Awake
// at once. The component is also listed by then, so Awake can find it on its object.
void GameObject::Attach(std::unique_ptr<Component> c, uint8_t callbacks) {
  Component* raw = c.get();
  raw->owner_ = this;
  raw->callbacks_ = callbacks;
  raw->classIndex_ = detail::ClassIndexOf(typeid(*raw));
  raw->id_ = detail::SlotTable::Instance().Acquire(raw, detail::SlotKind::Component);
  components_.push_back(std::move(c));
  world_->OnAttached(*raw);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  std::unique_ptr<Component> c = type.Create();
  // A type that yields no instance leaves the object unchanged and gives null.
  if (!c) return nullptr;
  Component* raw = c.get();
  Attach(std::move(c), type.callbacks);
  return raw;
}

}  // namespace engine
