#pragma once
// Base of everything attached to a scene object.
//
// Lifecycle, as the world calls it:
//  - Awake: once, when the component is created on an object that is active in the hierarchy,
//    otherwise when its object first becomes active. Inside a CreationBatch (Instantiate, the data
//    loader) it is held back until the whole batch exists and its fields are set.
//  - OnEnable / OnDisable: whenever "enabled and object active in hierarchy" turns on / off
//    (OnEnable right after Awake when both hold).
//  - Start: once, at the start of the first frame in which the component is enabled and active.
//  - FixedUpdate every fixed step, Update and LateUpdate every frame, while enabled and active.
//  - OnDestroy: once, at the end of the frame in which Destroy was called (after OnDisable).
//  - OnApplicationQuit: when the application closes (World::Quit), to active enabled components.
// After Destroy is called a component gets no other callback, routine resumption or invoke.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/handle.h"
#include "engine/routine.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;
class Collider2D;
struct Collision;
struct TypeInfo;
struct FieldValue;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  // Type info of the most derived ENGINE_COMPONENT class.
  virtual const TypeInfo& typeInfo() const;

  ObjectId id() const { return id_; }
  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool isActiveAndEnabled() const;
  bool isDestroying() const { return destroying_; }
  // Rises with every component attached; an object's components are listed in this order.
  uint64_t attachOrder() const { return passSeq_; }
  bool CompareTag(std::string_view t) const;
  // The callbacks this class overrides (detail::CallbackBit); physics skips objects that hear none.
  uint8_t overriddenCallbacks() const { return callbacks_; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(Collision&) {}
  virtual void OnCollisionStay(Collision&) {}
  virtual void OnCollisionExit(Collision&) {}
  virtual void OnTriggerEnter2D(Collider2D&) {}
  virtual void OnTriggerExit2D(Collider2D&) {}

  // Empty handle (and the routine is dropped) when the object is inactive or being destroyed.
  RoutineHandle StartRoutine(Routine r);
  void StopRoutine(const RoutineHandle& h);
  void StopAllRoutines();

  // Operations by the name registered in Describe. Invokes keep firing while the component is
  // disabled or its object inactive, as common engines do; they end with the component.
  void Invoke(std::string_view op, float delaySeconds);
  void InvokeRepeating(std::string_view op, float delaySeconds, float rateSeconds);
  void CancelInvoke();
  void CancelInvoke(std::string_view op);
  bool IsInvoking(std::string_view op) const;
  bool IsInvoking() const;
  bool CallOperation(std::string_view op);                       // false when unknown
  bool CallOperation(std::string_view op, const FieldValue& arg);  // one-argument operations

 private:
  friend class GameObject;
  friend class World;
  GameObject* owner_ = nullptr;
  ObjectId id_{};
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnabled_ = false;  // OnEnable delivered and not yet matched by OnDisable
  bool destroying_ = false;
  bool runnable_ = false;     // started, enabled, active and not dying: listed in the world's passes
  uint8_t callbacks_ = 0xFF;  // detail::CallbackBit set
  uint32_t classIndex_ = 0;   // dense number of the most-derived class, for the searches by type
  uint64_t passSeq_ = 0;      // attach order; the passes call in this order
};

namespace detail {
enum CallbackBit : uint8_t {
  kFixedUpdateBit = 1,
  kUpdateBit = 2,
  kLateUpdateBit = 4,
  kTriggerBit = 8,     // OnTriggerEnter, OnTriggerStay or OnTriggerExit
  kCollisionBit = 16,  // OnCollisionEnter, OnCollisionStay or OnCollisionExit
  // The Stay callbacks alone: most listeners hear only comings and goings, and a stay goes out for
  // every touching pair every step.
  kTriggerStayBit = 32,
  kCollisionStayBit = 64,
};
// Which per-frame and contact callbacks T overrides, read from the class that declares &T::X, so
// the world and physics only call components that do something there. Unknown (e.g. not
// accessible) counts as yes.
template <class T>
constexpr uint8_t CallbackMask() {
  uint8_t m = 0;
  if constexpr (requires { &T::FixedUpdate; }) {
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= kFixedUpdateBit;
  } else {
    m |= kFixedUpdateBit;
  }
  if constexpr (requires { &T::Update; }) {
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= kUpdateBit;
  } else {
    m |= kUpdateBit;
  }
  if constexpr (requires { &T::LateUpdate; }) {
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= kLateUpdateBit;
  } else {
    m |= kLateUpdateBit;
  }
  if constexpr (requires { &T::OnTriggerEnter; &T::OnTriggerStay; &T::OnTriggerExit; }) {
    using Same = void (Component::*)(Collider&);
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerEnter), Same> ||
                  !std::is_same_v<decltype(&T::OnTriggerStay), Same> ||
                  !std::is_same_v<decltype(&T::OnTriggerExit), Same>)
      m |= kTriggerBit;
    if constexpr (!std::is_same_v<decltype(&T::OnTriggerStay), Same>) m |= kTriggerStayBit;
  } else {
    m |= kTriggerBit | kTriggerStayBit;
  }
  if constexpr (requires { &T::OnCollisionEnter; &T::OnCollisionStay; &T::OnCollisionExit; }) {
    using Same = void (Component::*)(Collision&);
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionEnter), Same> ||
                  !std::is_same_v<decltype(&T::OnCollisionStay), Same> ||
                  !std::is_same_v<decltype(&T::OnCollisionExit), Same>)
      m |= kCollisionBit;
    if constexpr (!std::is_same_v<decltype(&T::OnCollisionStay), Same>) m |= kCollisionStayBit;
  } else {
    m |= kCollisionBit | kCollisionStayBit;
  }
  return m;
}
}  // namespace detail

}  // namespace engine

// GameObject and the forwarding templates below Component live in object.h.
#include "engine/object.h"
