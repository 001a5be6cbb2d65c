/*
 * Links a component to its owner and world: routine and timed calls are forwarded to the world,
 * and operations are called by name through the type's reflected information. SetEnabled,
 * isActiveAndEnabled and CompareTag tolerate a missing owner, but transform and world do not, so
 * the forwarding calls need an owner first.
 */
#include "engine/component.h"

#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

// Frees the slot and moves its generation on, so ids still held elsewhere no longer match it.
Component::~Component() { detail::SlotTable::Instance().Release(id_); }

const TypeInfo& Component::typeInfo() const {
  static const TypeInfo base = [] {
    TypeInfo t;
    t.name = "Component";
    return t;
  }();
  return base;
}

Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (owner_) owner_->world().OnEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy() && !destroying_;
}

bool Component::CompareTag(std::string_view t) const { return owner_ && owner_->CompareTag(t); }

RoutineHandle Component::StartRoutine(Routine r) { return world().StartRoutine(*this, std::move(r)); }
void Component::StopRoutine(const RoutineHandle& h) { world().StopRoutine(h); }
void Component::StopAllRoutines() { world().StopRoutinesOf(*this); }

void Component::Invoke(std::string_view op, float delaySeconds) { world().Invoke(*this, op, delaySeconds, -1.0f); }
void Component::InvokeRepeating(std::string_view op, float delaySeconds, float rateSeconds) {
  // A rate of zero or less would fire every frame; common engines refuse it.
  if (rateSeconds <= 0.0f) rateSeconds = 1e-6f;
  world().Invoke(*this, op, delaySeconds, rateSeconds);
}
void Component::CancelInvoke() { world().CancelInvoke(*this, {}); }
void Component::CancelInvoke(std::string_view op) {
  // The overload above passes an empty name to cancel everything, so an empty op must stop here or
  // it would do the same.
  if (!op.empty()) world().CancelInvoke(*this, op);
}
bool Component::IsInvoking(std::string_view op) const { return !op.empty() && world().IsInvoking(*this, op); }
bool Component::IsInvoking() const { return world().IsInvoking(*this, {}); }

bool Component::CallOperation(std::string_view op) {
  const OperationInfo* info = typeInfo().FindOperation(op);
  // An operation that takes an argument is refused, since there is none to give; the overload
  // below supplies one. True means the operation was found and called.
  if (!info || info->arg) return false;
  info->call(*this, FieldValue{});
  return true;
}

bool Component::CallOperation(std::string_view op, const FieldValue& arg) {
  const OperationInfo* info = typeInfo().FindOperation(op);
  if (!info) return false;
  info->call(*this, arg);
  return true;
}

}  // namespace engine
