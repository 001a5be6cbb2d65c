#pragma once
// Internals of the data loader. A file is read into a Document: a tree of Node descriptions with the
// prefab instances expanded and every fault collected. Checking stops there; building turns the
// Document into objects of a world. Both run the same field conversion, so the checker and the
// game report the same lines.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data.h"
#include "engine/reflect.h"

namespace engine::data {

struct FaultSink {
  std::vector<DataFault> faults;
  std::set<std::string> seen;
  void Add(DataFault f);
  void Add(const std::string& file, const std::string& objectPath, std::string message) {
    Add(DataFault{file, objectPath, std::move(message), 0, 0});
  }
};

struct Node;
struct ComponentEntry;

// Names and ids as written in one file; a prefab instance opens a scope of its own.
struct Scope {
  std::string file;
  std::vector<std::pair<std::string, Node*>> roots;  // root name as written in this file
  std::map<std::string, std::pair<Node*, int>, std::less<>> ids;  // component index or -1
};

// Object trees keep the file's key order, so faults come out in the order they were written.
using TreeJson = nlohmann::ordered_json;

struct FieldEntry {
  const FieldInfo* info = nullptr;
  TreeJson value;
  const Scope* scope = nullptr;  // where the value was written: its references resolve there
  std::string where;             // object path for faults
  std::string label;             // "Class.field"
};

struct ComponentEntry {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<FieldEntry> fields;
  Component* built = nullptr;
};

struct Node {
  std::string name = "GameObject";
  std::string tag = "Untagged";
  bool active = true;
  Vec3 position{0.0f};
  Vec3 euler{0.0f};
  Vec3 scale{1.0f};
  std::vector<ComponentEntry> components;
  std::vector<std::unique_ptr<Node>> children;
  GameObject* built = nullptr;
};

struct Document {
  std::string file;  // relative to the root
  bool ok = false;   // read and parsed; the roots may still carry faults
  std::vector<std::unique_ptr<Scope>> scopes;
  std::vector<std::unique_ptr<Node>> roots;
};

struct Context {
  const DataRoot& root;
  const Registry& registry;
  const CheckOptions& options;
  FaultSink& faults;
};

// Reads a JSON file (nlohmann::json or TreeJson); syntax errors become "file:line:col: message".
template <class Json>
std::optional<Json> ReadJson(const std::filesystem::path& file, const std::string& shownName,
                                       FaultSink& faults);

// A scene file ({"objects":[...]}) or an object tree file (one object) into a Document.
Document ReadDocument(const Context& ctx, const std::string& dataPath, bool scene);

// Converts every field value of the Document; with `world` objects set, it also stores the
// values into the built components. Without, it only checks.
void ApplyFields(const Context& ctx, Document& doc, bool build);

// Creates the objects of a Document (after ReadDocument), as prefab roots or scene objects.
void CreateObjects(Document& doc, World& world, bool asPrefab);

}  // namespace engine::data
