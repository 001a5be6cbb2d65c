#pragma once
// Scene objects and their transforms. The world owns objects; an object owns its transform and
// its components. Keep Handle<GameObject> rather than GameObject* across frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace engine {

class World;
class Component;
struct TypeInfo;

class Transform {
 public:
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }

  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    MarkWorldDirty();
  }
  Quat localRotation() const { return localRotation_; }
  void SetLocalRotation(Quat q);
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) {
    localScale_ = s;
    MarkWorldDirty();
  }
  Vec3 localEulerAngles() const;
  void SetLocalEulerAngles(Vec3 deg);

  Vec3 position() const;
  void SetPosition(Vec3 p);
  Quat rotation() const;
  void SetRotation(Quat q);
  Vec3 eulerAngles() const;
  void SetEulerAngles(Vec3 deg);
  Vec3 lossyScale() const;  // product of scales up the chain, rotation ignored

  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;
  void LookAt(Vec3 worldTarget, Vec3 worldUp = kUp);
  void Translate(Vec3 delta, bool worldSpace = false);  // local axes by default
  void Rotate(Vec3 eulerDeg, bool worldSpace = false);

  Transform* parent() const { return parent_; }
  Transform* root();
  // worldPositionStays keeps the world pose; otherwise the local values are kept.
  // A parent inside this transform's own subtree is refused.
  void SetParent(Transform* p, bool worldPositionStays = true);
  size_t childCount() const { return children_.size(); }
  Transform* GetChild(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(size_t i);
  bool IsChildOf(const Transform& other) const;  // true for self too
  Transform* Find(std::string_view path) const;   // "a/b": child names, inactive included
  const std::vector<Transform*>& children() const { return children_; }

  Mat4 localToWorld() const;
  Mat4 worldToLocal() const;
  // Rises each time the world pose is worked out again (after a change here or above): while it
  // stands, localToWorld() is the same matrix, so a reader may skip comparing it.
  uint64_t worldStamp() const {
    CleanWorld();
    return worldStamp_;
  }
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 InverseTransformPoint(Vec3 p) const;
  Vec3 TransformDirection(Vec3 d) const;  // rotation only
  Vec3 InverseTransformDirection(Vec3 d) const;
  Vec3 TransformVector(Vec3 v) const;  // rotation and scale

 private:
  friend class GameObject;
  friend class World;
  explicit Transform(GameObject* owner) : owner_(owner) {}
  void DetachFromParent();
  // A clean transform has a clean parent, so a dirty one has only dirty children: marking stops there.
  // Marking also skips the children while none was cleaned since they were last marked (a child
  // cleans itself only after its parent), so moving a figure whose parts nobody read touches none.
  void MarkWorldDirty() {
    if (worldDirty_) return;
    worldDirty_ = true;
    if (!childCleaned_) return;
    childCleaned_ = false;
    for (Transform* c : children_) c->MarkWorldDirty();
  }
  void CleanWorld() const {
    if (worldDirty_) MakeWorld();
  }
  void MakeWorld() const;

  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
  // World pose cached from the same arithmetic as before, recomputed after a change here or above.
  mutable bool worldDirty_ = true;
  mutable bool childCleaned_ = true;  // false: every child is dirty
  mutable Quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable Mat4 localToWorld_{1.0f};
  mutable uint64_t worldStamp_ = 0;
  // A root's rotation and scale its matrix was last made from, and whether that matrix is finite:
  // while they stand, a move only sets the matrix's last column.
  mutable bool rootKept_ = false;
  mutable Quat keptRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable Vec3 keptScale_{1.0f};
  // Its inverse, made on first use after each recomputation (SetPosition under a parent needs it).
  mutable bool inverseDirty_ = true;
  mutable Mat4 worldToLocal_{1.0f};
};

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  ObjectId id() const { return id_; }
  World& world() const { return *world_; }
  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t);
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // Destroy has been called (it takes effect at the end of the frame); no more callbacks.
  bool isDestroying() const { return destroying_; }
  // A prefab held by the asset side: never updated, never found, Instantiate copies it.
  bool isPrefab() const { return prefab_; }
  // Rises with every object made; searches by type list objects in this order.
  uint64_t creationOrder() const { return seq_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  template <class T>
  T* AddComponent() {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    Attach(std::move(owned), detail::CallbackMask<T>());
    return raw;
  }
  // By type info (the data loader); nullptr when the type has no factory.
  Component* AddComponent(const TypeInfo& type);

  // Searches skip components whose Destroy was already called.
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;  // self first, depth first
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;  // self first

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  GameObject(World* world, std::string name);
  void Attach(std::unique_ptr<Component> c, uint8_t callbacks);
  void RefreshActive(bool parentActive);
  template <class T, class F>
  bool VisitDepthFirst(bool includeInactive, F&& f) const;
  template <class T>
  static T* Cast(Component* c);

  World* world_;
  ObjectId id_{};
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
  bool prefab_ = false;
  bool dontDestroy_ = false;
  float destroyAt_ = -1.0f;
  uint64_t seq_ = 0;  // creation order, for the world's tag index
  Transform transform_{this};
  std::vector<std::unique_ptr<Component>> components_;
};


namespace detail {
// Dense number of a most-derived component class, given once per class at first attach.
uint32_t ClassIndexOf(const std::type_info& type);
}  // namespace detail

// dynamic_cast<T*>(c), remembered per most-derived class: the offset from a complete class's
// Component part to its T part never changes, and the searches by type run many times a frame.
template <class T>
T* GameObject::Cast(Component* c) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, Component>) {
    return c;
  } else {
    constexpr std::ptrdiff_t kUnknown = PTRDIFF_MAX;
    constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
    static std::vector<std::ptrdiff_t> offsets;  // by class index
    const uint32_t k = c->classIndex_;
    if (k < offsets.size() && offsets[k] != kUnknown)
      return offsets[k] == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offsets[k]);
    T* t = dynamic_cast<T*>(c);
    if (k >= offsets.size()) offsets.resize(k + 1, kUnknown);
    offsets[k] = t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : kNotA;
    return t;
  }
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_) {
    if (c->isDestroying()) continue;
    if (T* t = Cast<T>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_) {
    if (c->isDestroying()) continue;
    if (T* t = Cast<T>(c.get())) out.push_back(t);
  }
  return out;
}

// Calls f(T*) on matches in depth-first order, self first; stops when f returns true.
template <class T, class F>
bool GameObject::VisitDepthFirst(bool includeInactive, F&& f) const {
  if (destroying_ || (!includeInactive && !activeInHierarchy_)) return false;
  for (const auto& c : components_) {
    if (c->isDestroying()) continue;
    if (T* t = Cast<T>(c.get()))
      if (f(t)) return true;
  }
  for (Transform* child : transform_.children_)
    if (child->owner_->VisitDepthFirst<T>(includeInactive, f)) return true;
  return false;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  VisitDepthFirst<T>(includeInactive, [&](T* t) { found = t; return true; });
  return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  VisitDepthFirst<T>(includeInactive, [&](T* t) { out.push_back(t); return false; });
  return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const GameObject* g = this; g; g = g->transform_.parent_ ? g->transform_.parent_->owner_ : nullptr) {
    if (g->destroying_ || (!includeInactive && !g->activeInHierarchy_)) continue;
    if (T* t = g->GetComponent<T>()) return t;
  }
  return nullptr;
}

// Component forwards its searches to its object.
template <class T>
T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T>
std::vector<T*> Component::GetComponents() const { return owner_->GetComponents<T>(); }
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return owner_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return owner_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return owner_->GetComponentInParent<T>(includeInactive);
}

}  // namespace engine
