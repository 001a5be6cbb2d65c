#include "engine/resources.h"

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

void Resources::SetRoot(const std::filesystem::path& root) {
  root_ = DataRoot(root);
  prototypes_.clear();
  assets_.clear();
  failed_.clear();
}

void Resources::Report(const DataFault& fault) { world().log().WriteWarning(fault.Line()); }

GameObject* Resources::Load(std::string_view dataPath) {
  const std::string key(dataPath);
  if (auto it = prototypes_.find(key); it != prototypes_.end())
    if (GameObject* g = it->second.Get()) return g;
  if (failed_.count(key)) return nullptr;
  FaultSink sink;
  const Context ctx{root_, world().registry(), options_, sink};
  Document doc = data::ReadDocument(ctx, key, false);
  GameObject* prototype = nullptr;
  if (doc.ok && !doc.roots.empty()) {
    CreationBatch batch(world());
    data::CreateObjects(doc, world(), true);
    data::ApplyFields(ctx, doc, true);
    prototype = doc.roots.front()->built;
  }
  for (const DataFault& f : sink.faults) Report(f);
  if (prototype) prototypes_[key] = Handle<GameObject>::From(prototype);
  else failed_[key] = true;
  return prototype;
}

std::shared_ptr<void> Resources::GetAsset(std::type_index type, std::string_view dataPath) {
  const std::string key = std::string(type.name()) + "|" + std::string(dataPath);
  if (auto it = assets_.find(key); it != assets_.end()) return it->second;
  if (failed_.count(key)) return nullptr;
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

bool Resources::BuildScene(const std::string& name) {
  FaultSink sink;
  const Context ctx{root_, world().registry(), options_, sink};
  Document doc = data::ReadDocument(ctx, "scenes/" + name, true);
  if (doc.ok) {
    CreationBatch batch(world());
    data::CreateObjects(doc, world(), false);
    data::ApplyFields(ctx, doc, true);
  }
  for (const DataFault& f : sink.faults) Report(f);
  return doc.ok;
}

void Resources::InstallSceneLoader() {
  world().SetSceneLoader([](World& w, const std::string& name) { Resources::Of(w).BuildScene(name); });
}

}  // namespace engine
