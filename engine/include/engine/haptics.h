#pragma once
// Haptic feedback. The game plays kinds by name; a global switch silences them; every play that
// happens while on is reported to the observers (device backend, traces, tests).
#include <functional>
#include <string_view>
#include <vector>

#include "engine/world.h"

namespace engine {

enum class HapticType {
  Selection = 0,
  Success,
  Warning,
  Failure,
  LightImpact,
  MediumImpact,
  HeavyImpact,
  RigidImpact,
  SoftImpact,
};
std::string_view HapticTypeName(HapticType t);

class HapticsSystem final : public System {
 public:
  using Observer = std::function<void(HapticType)>;
  void SetActive(bool on) { active_ = on; }
  bool active() const { return active_; }
  void Play(HapticType t);
  // Returns an id for RemoveObserver.
  int AddObserver(Observer o);
  void RemoveObserver(int id);

 private:
  bool active_ = true;
  int nextId_ = 1;
  std::vector<std::pair<int, Observer>> observers_;
};

// Static access through the current world, as game code calls it.
class Haptics {
 public:
  static void Play(HapticType t);
  static void SetHapticsActive(bool on);
  static bool HapticsActive();
};

}  // namespace engine
