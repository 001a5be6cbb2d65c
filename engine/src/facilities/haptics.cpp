/*
 * Sends each haptic request, while haptics are active, to the registered observers; the static
 * Haptics functions forward to the current world's system.
 */
#include "engine/haptics.h"

namespace engine {

std::string_view HapticTypeName(HapticType t) {
  switch (t) {
    case HapticType::Selection: return "Selection";
    case HapticType::Success: return "Success";
    case HapticType::Warning: return "Warning";
    case HapticType::Failure: return "Failure";
    case HapticType::LightImpact: return "LightImpact";
    case HapticType::MediumImpact: return "MediumImpact";
    case HapticType::HeavyImpact: return "HeavyImpact";
    case HapticType::RigidImpact: return "RigidImpact";
    case HapticType::SoftImpact: return "SoftImpact";
  }
  return "?";
}

void HapticsSystem::Play(HapticType t) {
  // Requests made while inactive are dropped, not queued.
  if (!active_) return;
  // Copy: an observer may add or remove observers while being told.
  auto observers = observers_;
  // An observer removed during this loop still gets the current event, and one added gets only
  // later ones.
  for (auto& [id, o] : observers)
    if (o) o(t);
}

int HapticsSystem::AddObserver(Observer o) {
  // Ids count up and are not reused after a removal, so an old id cannot remove a newer observer.
  const int id = nextId_++;
  observers_.emplace_back(id, std::move(o));
  return id;
}

void HapticsSystem::RemoveObserver(int id) {
  std::erase_if(observers_, [id](const auto& p) { return p.first == id; });
}

void Haptics::Play(HapticType t) { World::Current().system<HapticsSystem>().Play(t); }
void Haptics::SetHapticsActive(bool on) { World::Current().system<HapticsSystem>().SetActive(on); }
bool Haptics::HapticsActive() { return World::Current().system<HapticsSystem>().active(); }

}  // namespace engine
