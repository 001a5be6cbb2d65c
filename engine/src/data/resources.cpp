/*
 * Turns data paths into live objects: prototype trees, scenes and typed assets, read from one data
 * root and cached. Load and BuildScene both go through Compile, which returns a parsed document
 * from its cache or a fresh one, then create the objects and apply their fields inside a creation
 * batch. GetAsset reads JSON itself and hands it to the loader registered for the type. Faults
 * gather in a sink and are logged as warnings, and failed keys are remembered until SetRoot clears
 * them.
 */
#include "engine/resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "loader.h"

namespace engine {

using data::Context;
using data::Document;
using data::FaultSink;

std::shared_ptr<void> ResolveAssetInCurrentWorld(std::type_index type, const std::string& dataPath) {
  if (!World::HasCurrent()) return nullptr;
  return Resources::Current().GetAsset(type, dataPath);
}

namespace {
// What tells a changed file from the one read before.
struct FileStamp {
  // Stays false when stat fails, with the other members left at zero, so two stamps of a missing
  // file compare equal.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::filesystem::path& file) {
  struct stat st {};
  FileStamp s;
  if (::stat(file.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return s;
}
}  // namespace

struct Resources::CompiledDocument {
  Document doc;
  std::vector<std::pair<std::filesystem::path, FileStamp>> files;  // the document's file and its prefabs
  bool building = false;  // its objects are being made: a nested load of it reads it afresh
};

struct Resources::Compiled {
  std::map<std::string, std::unique_ptr<CompiledDocument>, std::less<>> documents;  // "scene:" or "tree:" + path
};

Resources::Resources() : compiled_(std::make_unique<Compiled>()) { RegisterEngineAssetKinds(kinds_); }

Resources::~Resources() = default;

void Resources::SetRoot(const std::filesystem::path& root) {
  // A repeated absolute root keeps the parsed documents, since Compile checks their file stamps
  // before reuse; prototypes, assets and failure marks are dropped on every call.
  if (root.empty() || root.is_relative() || root != givenRoot_) {  // a relative root follows the working folder
    DataRoot next(root);
    if (root.empty() || next.path() != root_.path()) {
      root_ = std::move(next);
      compiled_->documents.clear();
    }
    givenRoot_ = root;
  }
  prototypes_.clear();
  assets_.clear();
  failed_.clear();
}

void Resources::SetOptions(CheckOptions options) {
  options_ = std::move(options);
  compiled_->documents.clear();  // tags are checked while reading
}

// The returned pointer belongs either to the cache or to once, so the caller must keep once alive
// while using it. Scene and tree documents have separate keys, so one path can be cached in both
// forms.
Resources::CompiledDocument* Resources::Compile(const std::string& dataPath, bool scene, std::vector<DataFault>& faults,
                                                std::unique_ptr<CompiledDocument>& once) {
  const std::string key = (scene ? "scene:" : "tree:") + dataPath;
  auto it = compiled_->documents.find(key);
  // An entry under construction is neither checked nor erased, because an outer Load or BuildScene
  // still holds a pointer to it; the nested call falls through and reads its own copy.
  if (it != compiled_->documents.end() && !it->second->building) {
    const auto& files = it->second->files;
    if (std::all_of(files.begin(), files.end(), [](const auto& f) { return StampOf(f.first) == f.second; }))
      return it->second.get();
    compiled_->documents.erase(it);
    it = compiled_->documents.end();
  }
  auto c = std::make_unique<CompiledDocument>();
  FaultSink sink;
  const Context ctx{root_, world().registry(), options_, sink};
  c->doc = data::ReadDocument(ctx, scene ? "scenes/" + dataPath : dataPath, scene);
  for (const auto& scope : c->doc.scopes) {
    const std::filesystem::path file = root_.path() / scope->file;
    if (std::none_of(c->files.begin(), c->files.end(), [&](const auto& f) { return f.first == file; }))
      c->files.emplace_back(file, StampOf(file));
  }
  faults = std::move(sink.faults);
  // Only a document read without a fault is kept, so every fault is reported again on a later load;
  // one whose cached copy is being built right now is used once.
  if (!c->doc.ok || !faults.empty() || c->files.empty() || it != compiled_->documents.end()) {
    once = std::move(c);
    return once.get();
  }
  return compiled_->documents.emplace(key, std::move(c)).first->second.get();
}

void Resources::Report(const DataFault& fault) { world().log().WriteWarning(fault.Line()); }

GameObject* Resources::Load(std::string_view dataPath) {
  const std::string key(dataPath);
  // A handle whose prototype is gone gives null, and the tree is then built again.
  if (auto it = prototypes_.find(key); it != prototypes_.end())
    if (GameObject* g = it->second.Get()) return g;
  if (failed_.count(key)) return nullptr;
  FaultSink sink;
  std::unique_ptr<CompiledDocument> once;
  CompiledDocument* c = Compile(key, false, sink.faults, once);
  // Reading faults were moved straight into the list, so their lines are entered into seen by hand
  // before the building step adds more.
  for (DataFault& f : sink.faults) sink.seen.insert(f.Line());
  const Context ctx{root_, world().registry(), options_, sink};
  GameObject* prototype = nullptr;
  if (c->doc.ok && !c->doc.roots.empty()) {
    c->building = true;
    {
      CreationBatch batch(world());
      data::CreateObjects(c->doc, world(), true);
      data::ApplyFields(ctx, c->doc, true);
      prototype = c->doc.roots.front()->built;
      // Cleared before the batch leaves scope, so a load started from the batch's destructor can
      // use the cached copy again.
      c->building = false;
    }
  }
  for (const DataFault& f : sink.faults) Report(f);
  // Without a prototype the path is marked as failed, and later calls return null without reading
  // the file again.
  if (prototype) prototypes_[key] = Handle<GameObject>::From(prototype);
  else failed_[key] = true;
  return prototype;
}

std::shared_ptr<void> Resources::GetAsset(std::type_index type, std::string_view dataPath) {
  const std::string key = std::string(type.name()) + "|" + std::string(dataPath);
  if (auto it = assets_.find(key); it != assets_.end()) return it->second;
  if (failed_.count(key)) return nullptr;
  // Set before loading, so a request for the same asset made by its own loader gets null instead
  // of recursing.
  failed_[key] = true;  // until it loads
  FaultSink sink;
  std::shared_ptr<void> asset;
  std::string error;
  const AssetKinds::Kind* kind = kinds_.ForType(type);
  auto file = root_.Resolve(dataPath, &error);
  if (!kind) {
    sink.Add(std::string(dataPath), "", "no asset kind is registered for this type");
  } else if (!file) {
    sink.Add(std::string(dataPath), "", error);
  } else {
    const std::string shown = root_.Relative(*file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*file, ec)) {
      sink.Add(shown, "", "no such data file");
    } else if (auto j = data::ReadJson<nlohmann::json>(*file, shown, sink)) {
      asset = kind->load(*j, &error);
      if (!asset) sink.Add(shown, "", error.empty() ? "unreadable asset" : error);
    }
  }
  for (const DataFault& f : sink.faults) Report(f);
  if (asset) {
    failed_.erase(key);
    assets_[key] = asset;
  }
  return asset;
}

// Returns the document's ok flag, not whether faults were found: a scene can log warnings and
// still return true.
bool Resources::BuildScene(const std::string& name) {
  FaultSink sink;
  std::unique_ptr<CompiledDocument> once;
  CompiledDocument* c = Compile(name, true, sink.faults, once);
  for (DataFault& f : sink.faults) sink.seen.insert(f.Line());
  const Context ctx{root_, world().registry(), options_, sink};
  if (c->doc.ok) {
    c->building = true;
    {
      CreationBatch batch(world());
      data::CreateObjects(c->doc, world(), false);
      data::ApplyFields(ctx, c->doc, true);
      c->building = false;
    }
  }
  for (const DataFault& f : sink.faults) Report(f);
  return c->doc.ok;
}

void Resources::InstallSceneLoader() {
  world().SetSceneLoader([](World& w, const std::string& name) { Resources::Of(w).BuildScene(name); });
}

}  // namespace engine
