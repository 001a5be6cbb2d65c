/*
 * Finds the upgrade screen by its reflected class name and reaches its operations and fields
 * through reflection, so callers need no header of that class.
 */
#include "game/levelend/level_end_buttons.h"

#include "engine/reflect.h"
#include "engine/world.h"

namespace game::level_end_buttons {

namespace {
constexpr std::string_view kManagerClass = "LevelEndIncrementalButtonManager";
}

engine::Component* Manager(engine::World& world) {
  for (engine::Component* c : world.FindObjectsOfType<engine::Component>(true))
    if (c->typeInfo().IsA(kManagerClass)) return c;
  return nullptr;
}

bool Call(engine::World& world, std::string_view operation) {
  engine::Component* manager = Manager(world);
  return manager && manager->CallOperation(operation);
}

engine::GameObject* ObjectField(engine::World& world, std::string_view field) {
  engine::Component* manager = Manager(world);
  if (!manager) return nullptr;
  const engine::FieldInfo* info = manager->typeInfo().FindField(field);
  // Lists and other field kinds are turned away before the read, because the result is resolved
  // from one object id.
  if (!info || info->kind != engine::FieldKind::Object || info->isList) return nullptr;
  const engine::FieldValue v = info->get(*manager);
  const engine::ObjectRef* ref = v.As<engine::ObjectRef>();
  return ref ? engine::ResolveObject(ref->id) : nullptr;
}

}  // namespace game::level_end_buttons
