// Reading object trees from JSON: one file with its prefab instances expanded into a Document, then
// its fields checked and applied, then its objects created.
//
// Index (search for the names):
//   limits and helpers  kMax*, JsonTypeName, ReadFloats, Join, TagAllowed
//   Reader              one file and its prefabs: ReadObject, ReadPrefab, ApplyKeys (overrides), AddId,
//                       ReadComponent
//   field values        Converter: Field, Value, Asset, Reference (by id within a scope), range faults
//   creating            ForEachNode, Create
//   public              FaultSink::Add, ReadJson (depth-checked), ReadDocument, ApplyFields, CreateObjects
#include "loader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include "engine/json_data.h"
#include "engine/material.h"
#include "engine/world.h"

namespace engine::data {

namespace fs = std::filesystem;
using json = TreeJson;

namespace {

constexpr int kMaxDepth = 64;  // deeper trees are certainly a mistake (or a prefab loop in disguise)
// Prefabs that include one another twice per level grow exponentially: a document expands to at
// most this many objects, and a list field holds at most this many entries.
constexpr size_t kMaxObjects = 20000;
constexpr size_t kMaxListEntries = 10000;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string JsonTypeName(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "number";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "value";
  }
}

// A number that fits a float.
bool ReadFloat(const json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // The test comes before the narrowing because 1e39 is a finite double but lies beyond the
  // largest float, about 3.4e38, and such a conversion is undefined.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// The length must match exactly, so callers can tell [x, y, z] from [x, y, z, w] by trying one
// size after the other. Entries are written as they are read, so on false those before the bad one
// have already changed.
bool ReadFloats(const json& j, float* out, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!ReadFloat(j[i], out[i])) return false;
  return true;
}

// Gives the same form that references use: an empty parent and "Door" make "Door", then "Door" and
// "Knob" make "Door/Knob".
std::string Join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// With checkTags off every tag passes; otherwise a tag must be one of the engine's own or listed
// in the options.
bool TagAllowed(const CheckOptions& options, const std::string& tag) {
  if (!options.checkTags) return true;
  for (const std::string& t : EngineTags())
    if (t == tag) return true;
  for (const std::string& t : options.allowedTags)
    if (t == tag) return true;
  return false;
}

// Expands one file with its prefab instances into a Document.
class Reader {
 public:
  // The document's own file is the first open one, so a prefab that leads back to it is caught
  // like any other loop.
  Reader(const Context& ctx, Document& doc) : ctx_(ctx), doc_(doc) { stack_.push_back(doc.file); }

  // Scopes are held by pointer so that the returned reference, and the scope addresses kept in
  // field entries, stay valid while the list grows with each prefab.
  Scope& NewScope(const std::string& file) {
    doc_.scopes.push_back(std::make_unique<Scope>());
    doc_.scopes.back()->file = file;
    return *doc_.scopes.back();
  }

  void Fault(const Scope& scope, const std::string& where, std::string message) {
    ctx_.faults.Add(scope.file, where, std::move(message));
  }

  // Builds a node in two layers: the prefab's tree first, if there is one, then this object's own
  // keys on top. Returns null, with the fault recorded, when the object is refused; callers leave
  // such an object out and go on with its siblings.
  std::unique_ptr<Node> ReadObject(const json& j, Scope& scope, const std::string& parentPath, int depth) {
    if (!j.is_object()) {
      Fault(scope, parentPath, "an object must be a JSON object, got " + JsonTypeName(j));
      return nullptr;
    }
    // Depth carries on through prefabs, as ReadPrefab passes depth + 1, so a chain of prefabs is
    // bounded as well as plain nesting. Depth 64 is still read and 65 is refused.
    if (depth > kMaxDepth) {
      Fault(scope, parentPath, "objects nested too deep");
      return nullptr;
    }
    // Counts each object read, so a prefab instance counts twice, once for itself and once for the
    // prefab's root. The fault is added only on the first object past the limit; the later ones
    // are dropped silently, or they would flood the list.
    if (++objects_ > kMaxObjects) {
      if (objects_ == kMaxObjects + 1)
        ctx_.faults.Add(doc_.file, "", "more than " + std::to_string(kMaxObjects) + " objects once its prefabs are expanded");
      return nullptr;
    }
    std::string name;
    if (auto it = j.find("name"); it != j.end() && it->is_string()) name = it->get<std::string>();
    std::unique_ptr<Node> node;
    bool instance = false;
    if (auto it = j.find("prefab"); it != j.end()) {
      // Until the prefab is read, the instance goes by its own name or the prefab's file name.
      if (name.empty() && it->is_string()) name = fs::path(it->get<std::string>()).filename().string();
      node = ReadPrefab(*it, scope, Join(parentPath, name.empty() ? "?" : name), depth);
      instance = node != nullptr;
      // Without a "name" key the instance takes the name the prefab gave its root. A "name" that
      // is not a string leaves the file name chosen above, and ApplyKeys reports it.
      if (instance && !j.contains("name")) name = node->name;
    }
    // A prefab that failed to load still leaves a plain node, so the object's other keys and its
    // children are checked in the same run.
    if (!node) node = std::make_unique<Node>();
    if (!name.empty()) node->name = name;
    const std::string where = Join(parentPath, node->name);
    ApplyKeys(*node, j, scope, where, instance, depth);
    return node;
  }

  // The scene's or template's own roots.
  void AddRoot(Scope& scope, std::unique_ptr<Node> node) {
    if (!node) return;
    // The pointer is taken before the move below. It stays valid because moving the unique_ptr
    // does not move the node itself.
    scope.roots.emplace_back(node->name, node.get());
    doc_.roots.push_back(std::move(node));
  }

 private:
  // The root of the prefab file becomes the instance itself, not a child of it: the caller gets
  // ownership and applies its overrides to that same node.
  std::unique_ptr<Node> ReadPrefab(const json& value, Scope& scope, const std::string& where, int depth) {
    if (!value.is_string()) {
      Fault(scope, where, "\"prefab\" must be a data path string, got " + JsonTypeName(value));
      return nullptr;
    }
    const std::string path = value.get<std::string>();
    std::string error;
    auto file = ctx_.root.Resolve(path, &error);
    if (!file) {
      Fault(scope, where, error);
      return nullptr;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec)) {
      Fault(scope, where, "missing prefab " + Quoted(path));
      return nullptr;
    }
    const std::string shown = ctx_.root.Relative(*file);
    // Only files still being expanded count. Two instances of one prefab side by side are fine,
    // while a prefab met again inside its own expansion would never end.
    for (const std::string& open : stack_)
      if (open == shown) {
        Fault(scope, where, "prefab includes itself: " + Quoted(path));
        return nullptr;
      }
    const json* j = Parsed(*file, shown);
    if (!j) return nullptr;
    // Each instance gets a scope of its own, so two instances of a prefab that uses the id "knob"
    // do not clash, and references inside each find their own copy.
    Scope& own = NewScope(shown);
    stack_.push_back(shown);
    std::unique_ptr<Node> node = ReadObject(*j, own, "", depth + 1);
    stack_.pop_back();
    // The name is recorded before the instance can rename the node. If the prefab's root is "Door"
    // and the instance is called "Gate", a reference "Door/Knob" written in the prefab still
    // resolves.
    if (node) own.roots.emplace_back(node->name, node.get());
    return node;
  }

  // Each prefab file is read once per document.
  const json* Parsed(const fs::path& file, const std::string& shown) {
    // A failed read is stored too, as an empty optional, so a broken prefab is not opened again
    // for each instance. Map entries do not move, so the returned pointer outlives later
    // insertions made by nested prefabs.
    auto it = parsed_.find(shown);
    if (it == parsed_.end()) it = parsed_.emplace(shown, ReadJson<json>(file, shown, ctx_.faults)).first;
    return it->second ? &*it->second : nullptr;
  }

  // Only the keys that are present change the node, which is how an instance keeps the rest of its
  // prefab's values. A wrong value is reported and the loop goes on, so one pass finds all faults
  // of the object.
  void ApplyKeys(Node& node, const json& j, Scope& scope, const std::string& where, bool instance, int depth) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const json& v = it.value();
      auto wrong = [&](const char* expected) {
        Fault(scope, where, Quoted(key) + " must be " + expected + ", got " + JsonTypeName(v));
      };
      // ReadObject has already used both keys; all that is left is to report a name of the wrong
      // type.
      if (key == "name" || key == "prefab") {
        if (key == "name" && !v.is_string()) wrong("a string");
      } else if (key == "id") {
        // The index -1 marks an id that stands for the object as a whole; ids of components carry
        // the component's index instead.
        if (!v.is_string()) wrong("a string");
        else AddId(scope, where, v.get<std::string>(), &node, -1);
      } else if (key == "tag") {
        if (!v.is_string()) {
          wrong("a string");
        } else if (!TagAllowed(ctx_.options, v.get<std::string>())) {
          Fault(scope, where, "unknown tag " + Quoted(v.get<std::string>()));
        } else {
          node.tag = v.get<std::string>();
        }
      } else if (key == "active") {
        if (!v.is_boolean()) wrong("true or false");
        else node.active = v.get<bool>();
      } else if (key == "position") {
        // ReadFloats writes three floats starting at x, which relies on x, y and z lying next to
        // each other in the vector. The same holds for rotation and scale.
        if (!ReadFloats(v, &node.position.x, 3)) wrong("[x, y, z]");
      } else if (key == "rotation") {
        if (!ReadFloats(v, &node.euler.x, 3)) wrong("Euler degrees [x, y, z]");
      } else if (key == "scale") {
        // A single number scales all axes alike: 2 becomes (2, 2, 2). It is tried first, and an
        // array falls through to the three-number form.
        float s = 1.0f;
        if (ReadFloat(v, s)) node.scale = Vec3(s);
        else if (!ReadFloats(v, &node.scale.x, 3)) wrong("[x, y, z] or a number");
      } else if (key == "components") {
        if (!v.is_array()) wrong("an array");
        else
          for (const json& c : v) ReadComponent(node, c, scope, where, instance);
      } else if (key == "children") {
        if (!v.is_array()) {
          wrong("an array");
        } else {
          // Children are appended after those the prefab brought. They do not override by name, so
          // a child with the same name as a prefab child is a second object.
          for (const json& c : v) {
            auto child = ReadObject(c, scope, where, depth + 1);
            if (child) node.children.push_back(std::move(child));
          }
        }
      } else {
        Fault(scope, where, "unknown key " + Quoted(key));
      }
    }
  }

  // Ids are unique within one scope. On a duplicate the first holder keeps the id, so references
  // to it go on resolving to that one.
  void AddId(Scope& scope, const std::string& where, const std::string& id, Node* node, int component) {
    if (id.empty()) {
      Fault(scope, where, "empty id");
    } else if (!scope.ids.emplace(id, std::make_pair(node, component)).second) {
      Fault(scope, where, "duplicate id " + Quoted(id));
    }
  }

  void ReadComponent(Node& node, const json& j, Scope& scope, const std::string& where, bool instance) {
    if (!j.is_object()) {
      Fault(scope, where, "a component must be a JSON object, got " + JsonTypeName(j));
      return;
    }
    auto typeIt = j.find("type");
    if (typeIt == j.end() || !typeIt->is_string()) {
      Fault(scope, where, "a component needs a \"type\" string");
      return;
    }
    const std::string typeName = typeIt->get<std::string>();
    const TypeInfo* type = ctx_.registry.Find(typeName);
    if (!type) {
      Fault(scope, where, "unknown component class " + Quoted(typeName));
      return;
    }
    // Refused before an entry is made, so Create does not meet a class it has no way to construct.
    if (!type->factory) {
      Fault(scope, where, "component class " + Quoted(typeName) + " cannot be created");
      return;
    }
    // On a prefab instance a component of a class the prefab has overrides that one.
    int index = -1;
    // Only the first entry of exactly this class is matched, so a second one in the prefab cannot
    // be reached from an instance. On a plain object the search is skipped, and two components of
    // one class stay two entries.
    if (instance)
      for (size_t i = 0; i < node.components.size(); ++i)
        if (node.components[i].type == type) {
          index = static_cast<int>(i);
          break;
        }
    // No match means a new component, which starts enabled and without fields; the keys below then
    // fill it just as they would an override.
    if (index < 0) {
      node.components.push_back(ComponentEntry{type, true, {}, nullptr});
      index = static_cast<int>(node.components.size() - 1);
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      const json& v = it.value();
      ComponentEntry& entry = node.components[static_cast<size_t>(index)];
      if (key == "type") continue;
      if (key == "enabled") {
        if (!v.is_boolean()) Fault(scope, where, typeName + ": \"enabled\" must be true or false, got " + JsonTypeName(v));
        else entry.enabled = v.get<bool>();
      } else if (key == "id") {
        // The id is tied to an index and not to a pointer, because components added later can make
        // the vector move its entries.
        if (!v.is_string()) Fault(scope, where, typeName + ": \"id\" must be a string, got " + JsonTypeName(v));
        else AddId(scope, where, v.get<std::string>(), &node, index);
      } else if (key == "fields") {
        if (!v.is_object()) {
          Fault(scope, where, typeName + ": \"fields\" must be an object, got " + JsonTypeName(v));
          continue;
        }
        for (auto f = v.begin(); f != v.end(); ++f) {
          const FieldInfo* info = type->FindField(f.key());
          if (!info) {
            Fault(scope, where, typeName + ": unknown field " + Quoted(f.key()));
            continue;
          }
          // The entry remembers the scope in which the value was written. A reference set by an
          // instance therefore resolves in the outer file, while the fields it leaves alone still
          // resolve within the prefab.
          FieldEntry field{info, f.value(), &scope, where, typeName + "." + f.key()};
          bool replaced = false;
          // Each field has at most one entry. If the prefab sets 2 and the instance 5, the 5 takes
          // the old place, and the overridden value is neither converted nor checked.
          for (FieldEntry& old : entry.fields)
            if (old.info == info) {
              old = field;
              replaced = true;
            }
          if (!replaced) entry.fields.push_back(std::move(field));
        }
      } else {
        Fault(scope, where, typeName + ": unknown key " + Quoted(key));
      }
    }
  }

  const Context& ctx_;
  Document& doc_;
  std::vector<std::string> stack_;  // prefab files being expanded
  std::map<std::string, std::optional<json>> parsed_;
  size_t objects_ = 0;
};

// Field values from JSON, the same for checking and building.
class Converter {
 public:
  // With build false the same checks run, but references come back empty, since there are no
  // objects to point at.
  Converter(const Context& ctx, bool build) : ctx_(ctx), build_(build) {}

  // Returns nothing when the value cannot be used, with the fault already recorded; the caller
  // then leaves the field as it was.
  std::optional<FieldValue> Field(const FieldEntry& f) {
    const FieldInfo& info = *f.info;
    if (!info.isList) return Value(f, f.value, Label{f.label});
    if (!f.value.is_array()) {
      WrongType(f, Label{f.label}, "a list of " + std::string(KindName(info.kind)));
      return std::nullopt;
    }
    // Tested before reserve, so an oversized list costs no memory here. 10000 entries pass and
    // 10001 are refused.
    if (f.value.size() > kMaxListEntries) {
      Fault(f, Label{f.label},
            std::to_string(f.value.size()) + " entries, more than " + std::to_string(kMaxListEntries));
      return std::nullopt;
    }
    FieldList list;
    list.reserve(f.value.size());
    for (size_t i = 0; i < f.value.size(); ++i) {
      auto v = Value(f, f.value[i], Label{f.label, i});
      if (!v) return std::nullopt;  // one wrong element drops the whole list: indices must not shift
      list.push_back(std::move(*v));
    }
    return FieldValue(std::move(list));
  }

 private:
  // "Class.field", or "Class.field[3]" for an entry of a list: made only for a fault.
  struct Label {
    // The largest size_t marks a label for the whole field; list indices stay below
    // kMaxListEntries and cannot reach it.
    static constexpr size_t kWhole = std::numeric_limits<size_t>::max();
    // Borrowed from the field entry, so a Label must not outlive it.
    const std::string& field;
    size_t index = kWhole;
    std::string str() const { return index == kWhole ? field : field + "[" + std::to_string(index) + "]"; }
  };

  void Fault(const FieldEntry& f, const Label& label, const std::string& message) {
    ctx_.faults.Add(f.scope->file, f.where, label.str() + ": " + message);
  }
  // Without got the fault names the type of the whole field value; for an entry of a list the
  // caller passes that entry.
  void WrongType(const FieldEntry& f, const Label& label, const std::string& expected, const json* got = nullptr) {
    Fault(f, label, "expected " + expected + ", got " + JsonTypeName(got ? *got : f.value));
  }

  // Both ends belong to the range, and a field without a range accepts any value.
  bool InRange(const FieldEntry& f, const Label& label, double value) {
    const auto& range = f.info->range;
    if (!range || (value >= range->first && value <= range->second)) return true;
    std::ostringstream text;
    text << value << " is outside [" << range->first << ", " << range->second << "]";
    Fault(f, label, text.str());
    return false;
  }

  std::optional<FieldValue> Value(const FieldEntry& f, const json& j, const Label& label) {
    const FieldInfo& info = *f.info;
    auto wrong = [&](const std::string& expected) -> std::optional<FieldValue> {
      WrongType(f, label, expected, &j);
      return std::nullopt;
    };
    float v[4] = {0, 0, 0, 0};
    switch (info.kind) {
      case FieldKind::Bool:
        if (!j.is_boolean()) return wrong("bool");
        return FieldValue(j.get<bool>());
      case FieldKind::Int:
      case FieldKind::Enum: {
        if (!j.is_number_integer()) return wrong(info.kind == FieldKind::Int ? "int" : "enum (an int)");
        // The parser keeps non-negative integers as unsigned, so each form is compared in its own
        // type. Read as int64, 18446744073709551615 would wrap to -1 and seem to fit.
        const bool fits = j.is_number_unsigned()
                              ? j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                              : (j.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                 j.get<int64_t>() <= std::numeric_limits<int32_t>::max());
        if (!fits) return wrong("a 32-bit int");
        if (!InRange(f, label, static_cast<double>(j.get<int64_t>()))) return std::nullopt;
        return FieldValue(static_cast<int32_t>(j.get<int64_t>()));
      }
      case FieldKind::Float:
        if (!ReadFloat(j, v[0])) return wrong("float");
        if (!InRange(f, label, static_cast<double>(v[0]))) return std::nullopt;
        return FieldValue(v[0]);
      case FieldKind::Double:
        if (!j.is_number() || !std::isfinite(j.get<double>())) return wrong("double");
        return FieldValue(j.get<double>());
      case FieldKind::String:
        if (!j.is_string()) return wrong("string");
        return FieldValue(j.get<std::string>());
      case FieldKind::Vector2:
        if (!ReadFloats(j, v, 2)) return wrong("[x, y]");
        return FieldValue(Vec2(v[0], v[1]));
      case FieldKind::Vector3:
        if (!ReadFloats(j, v, 3)) return wrong("[x, y, z]");
        return FieldValue(Vec3(v[0], v[1], v[2]));
      case FieldKind::Vector4:
        if (!ReadFloats(j, v, 4)) return wrong("[x, y, z, w]");
        return FieldValue(Vec4(v[0], v[1], v[2], v[3]));
      case FieldKind::Rotation:
        // The number of entries decides: three are Euler degrees, four a quaternion.
        if (ReadFloats(j, v, 3)) return FieldValue(EulerDeg(Vec3(v[0], v[1], v[2])));
        if (ReadFloats(j, v, 4)) {
          // The data puts w last while the constructor takes it first, so [0, 0, 0, 1] has to
          // arrive as w = 1 to be the identity.
          Quat q(v[3], v[0], v[1], v[2]);
          const float len = glm::length(q);
          // A length near zero gives no direction to normalise and would divide by almost nothing.
          // Other lengths are accepted and scaled: [0, 0, 0, 2] becomes [0, 0, 0, 1].
          if (len < 1e-6f) return wrong("Euler degrees [x, y, z] or a unit quaternion [x, y, z, w]");
          return FieldValue(q / len);
        }
        return wrong("Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
      case FieldKind::Color: {
        Color c;
        if (!ColorFromJson(j, c)) return wrong("a colour [r, g, b] or [r, g, b, a]");
        return FieldValue(c);
      }
      case FieldKind::Object:
      case FieldKind::Component: return Reference(f, j, label);
      case FieldKind::Asset: return Asset(f, j, label);
    }
    return wrong("a known kind");
  }

  // A malformed value returns nothing, which also drops a whole list. A well-formed path that does
  // not resolve or has no file is reported but yields an empty reference, so the other entries of
  // a list keep their indices.
  std::optional<FieldValue> Asset(const FieldEntry& f, const json& j, const Label& label) {
    std::string_view path;
    if (j.is_null()) return FieldValue(AssetRef{});
    // The prefix is six characters long, so "asset:tex/a.png" leaves "tex/a.png". The view borrows
    // the string inside j and is copied only when the result is made.
    if (j.is_string() && j.get_ref<const std::string&>().rfind("asset:", 0) == 0) {
      path = std::string_view(j.get_ref<const std::string&>()).substr(6);
    } else if (j.is_object() && j.size() == 1 && j.contains("asset") && j["asset"].is_string()) {
      path = j["asset"].get_ref<const std::string&>();
    } else {
      WrongType(f, label, "an asset (\"asset:path\", {\"asset\": path} or null)", &j);
      return std::nullopt;
    }
    // An empty path means the same as null: no asset, and no fault.
    if (path.empty()) return FieldValue(AssetRef{});
    const AssetLook& look = LookUp(path);
    if (!look.resolved) {
      Fault(f, label, look.error);
      return FieldValue(AssetRef{});
    }
    if (!look.exists) {
      Fault(f, label, "missing asset " + Quoted(path));
      return FieldValue(AssetRef{});
    }
    return FieldValue(AssetRef{std::string(path)});
  }

  // Where an asset's data path leads and whether the file is there, looked up once per pass.
  struct AssetLook {
    bool resolved = false;
    std::string error;  // why it did not resolve
    bool exists = false;
  };
  // Failures are remembered as well as hits, so a missing asset used by many fields costs one
  // look. The returned reference stays valid because map entries do not move.
  const AssetLook& LookUp(std::string_view path) {
    if (auto it = assets_.find(path); it != assets_.end()) return it->second;
    AssetLook look;
    const auto file = ctx_.root.Resolve(path, &look.error);
    look.resolved = file.has_value();
    if (file) {
      std::error_code ec;
      look.exists = fs::exists(*file, ec);
    }
    return assets_.emplace(std::string(path), std::move(look)).first->second;
  }

  std::optional<FieldValue> Reference(const FieldEntry& f, const json& j, const Label& label) {
    const FieldInfo& info = *f.info;
    if (j.is_null()) return FieldValue(ObjectRef{});
    // Accepts {"ref": "#door"} or {"ref": "#door", "component": "Light"}. The size test turns away
    // any further key, so a misspelled "component" is reported and not ignored.
    const bool shaped = j.is_object() && j.contains("ref") && j["ref"].is_string() &&
                        (j.size() == 1 || (j.size() == 2 && j.contains("component") && j["component"].is_string()));
    if (!shaped) {
      WrongType(f, label, "a reference ({\"ref\": path or \"#id\"} or null)", &j);
      return std::nullopt;
    }
    const std::string ref = j["ref"].get<std::string>();
    Node* node = nullptr;
    int component = -1;
    if (!Find(*f.scope, ref, node, component)) {
      Fault(f, label, "dangling reference " + Quoted(ref));
      return FieldValue(ObjectRef{});
    }
    // Which component: the one named in the data and/or the field's class; the first that fits.
    const std::string named = j.contains("component") ? j["component"].get<std::string>() : std::string();
    // An object field, or a component field declared with the base class name "Component", sets no
    // class of its own; then only the name in the data narrows the choice.
    const bool anyComponent = info.kind != FieldKind::Component || info.refType == "Component";
    auto fits = [&](const ComponentEntry& c) {
      return (named.empty() || c.type->IsA(named)) && (anyComponent || c.type->IsA(info.refType));
    };
    if (!named.empty() || info.kind == FieldKind::Component) {
      // An id given to a component leaves that component as the one candidate. If it does not fit,
      // -2 keeps the loop below from picking another, since the loop runs only while component is
      // -1, and the negative value then leads to the fault.
      if (component >= 0 && !fits(node->components[static_cast<size_t>(component)])) component = -2;
      for (size_t i = 0; component == -1 && i < node->components.size(); ++i)
        if (fits(node->components[i])) component = static_cast<int>(i);
      if (component < 0) {
        const std::string wanted = !named.empty() ? named : info.refType;
        Fault(f, label, Quoted(ref) + " has no component " + Quoted(wanted));
        return FieldValue(ObjectRef{});
      }
    }
    if (info.kind == FieldKind::Object) component = -1;  // an object field holds the component's object
    // Comes after all the checks, so checking and building report the same dangling or mismatched
    // references.
    if (!build_) return FieldValue(ObjectRef{});
    if (component >= 0) {
      // The component may come later in the tree than the field that refers to it, so all objects
      // must exist before fields are built. One that was not created gives an empty id.
      Component* c = node->components[static_cast<size_t>(component)].built;
      return FieldValue(ObjectRef{c ? c->id() : ObjectId{}});
    }
    return FieldValue(ObjectRef{node->built ? node->built->id() : ObjectId{}});
  }

  // "#id" or a path of names from a root of the scope.
  static bool Find(const Scope& scope, const std::string& ref, Node*& node, int& component) {
    if (!ref.empty() && ref[0] == '#') {
      auto it = scope.ids.find(std::string_view(ref).substr(1));
      if (it == scope.ids.end()) return false;
      node = it->second.first;
      component = it->second.second;
      return true;
    }
    // Split at '/' as getline would: no part after a final '/'.
    std::vector<std::string_view> parts;
    // For "a/b" the first slash is at 1, giving "a" and a new start at 2; then min turns "not
    // found" into the size 3, giving "b", and start 4 ends the loop. An empty part in the middle,
    // as in "a//b", is kept and matches only a child with an empty name.
    for (size_t start = 0; start < ref.size();) {
      const size_t slash = std::min(ref.find('/', start), ref.size());
      parts.push_back(std::string_view(ref).substr(start, slash - start));
      start = slash + 1;
    }
    if (parts.empty()) return false;
    // Roots may share a name, so one whose path leads nowhere does not end the search. Among
    // children of the same name only the first is followed, without going back to try the others.
    for (const auto& [name, root] : scope.roots) {
      if (name != parts[0]) continue;
      Node* at = root;
      for (size_t i = 1; at && i < parts.size(); ++i) {
        Node* next = nullptr;
        for (const auto& child : at->children)
          if (child->name == parts[i]) {
            next = child.get();
            break;
          }
        at = next;
      }
      if (at) {
        node = at;
        component = -1;
        return true;
      }
    }
    return false;
  }

  const Context& ctx_;
  bool build_;
  std::map<std::string, AssetLook, std::less<>> assets_;  // by data path: one look at the disk per asset and pass
};

// Visits the parent before its children, and children in their order in the data.
void ForEachNode(Node& node, const std::function<void(Node&)>& f) {
  f(node);
  for (auto& child : node.children) ForEachNode(*child, f);
}

// Builds the object, then its components, then its children, and leaves pointers to the results in
// the node for ApplyFields. Only a root is made with CreatePrefab; its descendants are ordinary
// objects attached to their parent.
void Create(Node& node, World& world, GameObject* parent, bool asPrefab) {
  GameObject* g = (asPrefab && !parent) ? world.CreatePrefab(node.name) : world.CreateObject(node.name, parent);
  node.built = g;
  g->SetTag(node.tag);
  Transform& t = g->transform();
  t.SetLocalPosition(node.position);
  t.SetLocalEulerAngles(node.euler);
  t.SetLocalScale(node.scale);
  for (ComponentEntry& c : node.components) {
    // A null result is kept as it is: ApplyFields skips that component's fields, and references to
    // it become empty.
    c.built = g->AddComponent(*c.type);
    if (c.built && !c.enabled) c.built->SetEnabled(false);
  }
  for (auto& child : node.children) Create(*child, world, g, asPrefab);
  // Left until the components and children are attached, so the subtree is complete when the
  // object is switched off.
  if (!node.active) g->SetActive(false);
}

}  // namespace

// Faults with the same text are kept once, in order of first appearance. A prefab expanded many
// times would otherwise repeat its faults for each instance.
void FaultSink::Add(DataFault f) {
  if (seen.insert(f.Line()).second) faults.push_back(std::move(f));
}

// Turns a failure to open, check or parse the file into a fault and an empty result, so callers
// need no exception handling of their own.
template <class Json>
std::optional<Json> ReadJson(const fs::path& file, const std::string& shownName, FaultSink& faults) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    faults.Add(shownName, "", "cannot read the file");
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Done on the raw text before parsing, so the parser is not handed nesting that is too deep.
  if (const std::string deep = JsonDepthFault(text.str()); !deep.empty()) {
    faults.Add(shownName, "", deep);
    return std::nullopt;
  }
  try {
    return Json::parse(text.str());
  } catch (const nlohmann::json::parse_error& e) {
    // nlohmann says "[json.exception.parse_error.101] parse error at line 3, column 5: <what>".
    static const std::regex kAt(R"(at line (\d+), column (\d+): (.*)$)");
    std::cmatch m;
    DataFault f{shownName, "", e.what(), 1, 1};
    if (std::regex_search(e.what(), m, kAt)) {
      f.line = std::stoi(m[1].str());
      f.column = std::stoi(m[2].str());
      f.message = m[3].str();
    }
    faults.Add(std::move(f));
  } catch (const std::exception& e) {
    faults.Add(shownName, "", std::string("cannot parse: ") + e.what());
  }
  return std::nullopt;
}

// The template is defined in this source file, so these two instantiations are what other files
// link against. Another JSON type needs its own line here.
template std::optional<nlohmann::json> ReadJson(const fs::path&, const std::string&, FaultSink&);
template std::optional<TreeJson> ReadJson(const fs::path&, const std::string&, FaultSink&);

Document ReadDocument(const Context& ctx, const std::string& dataPath, bool scene) {
  Document doc;
  std::string error;
  auto file = ctx.root.Resolve(dataPath, &error);
  if (!file) {
    doc.file = dataPath;
    ctx.faults.Add(dataPath, "", error);
    return doc;
  }
  doc.file = ctx.root.Relative(*file);
  std::error_code ec;
  if (!fs::is_regular_file(*file, ec)) {
    ctx.faults.Add(doc.file, "", "no such data file");
    return doc;
  }
  auto j = ReadJson<json>(*file, doc.file, ctx.faults);
  if (!j) return doc;
  // From here on ok stays true even if the content has faults: it says that the file was found and
  // parsed, not that its objects are right.
  doc.ok = true;
  Reader reader(ctx, doc);
  Scope& scope = reader.NewScope(doc.file);
  if (!scene) {
    // A template file is one object, so the top level of the JSON is the root itself.
    reader.AddRoot(scope, reader.ReadObject(*j, scope, "", 0));
    return doc;
  }
  if (!j->is_object()) {
    ctx.faults.Add(doc.file, "", "a scene must be a JSON object {\"objects\": [...]}");
    return doc;
  }
  // The roots of a scene share one scope, so an object can refer to any other in the file by id or
  // path, whichever comes first.
  for (auto it = j->begin(); it != j->end(); ++it) {
    if (it.key() != "objects") {
      ctx.faults.Add(doc.file, "", "unknown key " + Quoted(it.key()));
    } else if (!it->is_array()) {
      ctx.faults.Add(doc.file, "", "\"objects\" must be an array, got " + JsonTypeName(*it));
    } else {
      for (const json& o : *it) reader.AddRoot(scope, reader.ReadObject(o, scope, "", 0));
    }
  }
  return doc;
}

// With build true, CreateObjects must have run on the same document, because both the setters and
// the references need the built objects. The converter lives for one call, so each pass looks at
// the disk afresh.
void ApplyFields(const Context& ctx, Document& doc, bool build) {
  Converter convert(ctx, build);
  for (auto& root : doc.roots)
    ForEachNode(*root, [&](Node& node) {
      for (ComponentEntry& c : node.components)
        for (const FieldEntry& f : c.fields) {
          std::optional<FieldValue> v = convert.Field(f);
          // The conversion above has already recorded its faults, so checking a document uses the
          // same path as building it and merely stops here.
          if (!v || !build || !c.built) continue;
          if (!f.info->set(*c.built, *v)) ctx.faults.Add(f.scope->file, f.where, f.label + ": the value does not fit the field");
        }
    });
}

// Creates the whole tree without setting component fields; ApplyFields follows as a separate pass,
// when each reference has a target to find.
void CreateObjects(Document& doc, World& world, bool asPrefab) {
  for (auto& root : doc.roots) Create(*root, world, nullptr, asPrefab);
}

}  // namespace engine::data
