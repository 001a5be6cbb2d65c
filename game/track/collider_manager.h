#pragma once
// Holds the colliders the rainbow merge switches on (the city's walls and building bodies).
#include "engine/reflect.h"

namespace game {

class ColliderManager : public engine::Component {
  ENGINE_COMPONENT(ColliderManager)
 public:
  static void Describe(engine::TypeBuilder<ColliderManager>& t) { t.Field("Colliders", &ColliderManager::Colliders); }
  static engine::Handle<ColliderManager> instance;
  void Awake() override { engine::RegisterInstance(instance, this); }
  engine::Handle<engine::GameObject> Colliders;
};

}  // namespace game
