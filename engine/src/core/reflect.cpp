/*
 * Looks up component types, fields and operations by name and creates components from them.
 * Registry keeps pointers to TypeInfo records, and each record links to its base, so finding a
 * type is a scan of the list and IsA is a walk up the chain.
 */
#include "engine/reflect.h"

namespace engine {

std::string_view KindName(FieldKind k) {
  switch (k) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "int";
    case FieldKind::Float: return "float";
    case FieldKind::Double: return "double";
    case FieldKind::String: return "string";
    case FieldKind::Vector2: return "vec2";
    case FieldKind::Vector3: return "vec3";
    case FieldKind::Vector4: return "vec4";
    case FieldKind::Rotation: return "quat";
    case FieldKind::Color: return "color";
    case FieldKind::Object: return "object";
    case FieldKind::Component: return "component";
    case FieldKind::Enum: return "enum";
    case FieldKind::Asset: return "asset";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

bool operator==(const FieldValue& a, const FieldValue& b) { return a.v == b.v; }

namespace detail {
// Accepts float, double and int32_t; for other kinds, out is left untouched.
bool ConvertNumber(const FieldValue& v, double& out) {
  if (const float* f = v.As<float>()) out = static_cast<double>(*f);
  else if (const double* d = v.As<double>()) out = *d;
  else if (const int32_t* i = v.As<int32_t>()) out = static_cast<double>(*i);
  else return false;
  return true;
}
}  // namespace detail

// Searches this type's own list and does not climb to base.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view n) const {
  for (const OperationInfo& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}

bool TypeInfo::IsA(std::string_view typeName) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t->name == typeName) return true;
  // The common root matches even if no record in the chain carries its name.
  return typeName == "Component";
}

const TypeInfo& Registry::Add(const TypeInfo& info) {
  // The first record under a name wins, and callers get that one back. Only the address is stored,
  // so a record must outlive the registry.
  if (const TypeInfo* existing = Find(info.name)) return *existing;
  types_.push_back(&info);
  return info;
}

const TypeInfo* Registry::Find(std::string_view name) const {
  for (const TypeInfo* t : types_)
    if (t->name == name) return t;
  return nullptr;
}

std::unique_ptr<Component> Registry::Create(std::string_view name) const {
  const TypeInfo* t = Find(name);
  return t ? t->Create() : nullptr;
}

void RegisterCoreComponents(Registry&) {}

}  // namespace engine
