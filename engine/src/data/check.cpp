/*
 * Checks data files without creating any objects and returns the faults as a list. The given
 * paths, or the whole data root when there are none, are expanded into a flat list of files. Each
 * file is resolved against the root and takes one of two routes: a file of a known asset kind is
 * parsed and given to that kind's loader, while the others are read as object trees, have their
 * fields converted and are tested for required components. The steps share one fault sink, so a
 * bad file is recorded and the run goes on.
 */
#include <algorithm>

#include "loader.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
void CollectTypes(const data::Node& node, std::vector<std::string>& out) {
  for (const data::ComponentEntry& c : node.components)
    if (c.type) out.push_back(c.type->name);
  for (const auto& child : node.children) CollectTypes(*child, out);
}

void Collect(const fs::path& p, std::vector<fs::path>& files, data::FaultSink& faults) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    std::vector<fs::path> found;
    // An error ends the walk instead of throwing, and the files found before it are still checked.
    for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path().extension() != ".json") continue;
      // Kept apart from ec, since an error there would stop the whole walk.
      std::error_code kind;
      if (it->is_directory(kind)) {
        // The game would load it as a template or scene and find nothing.
        faults.Add(it->path().string(), "", "a folder where a data file belongs");
        it.disable_recursion_pending();
      } else {
        found.push_back(it->path());
      }
    }
    if (ec) faults.Add(p.string(), "", "cannot list the folder: " + ec.message());
    // Directory order is unspecified, so sorting keeps the fault order repeatable.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  } else if (fs::exists(p, ec)) {
    files.push_back(p);
  } else {
    faults.Add(p.string(), "", "no such file or folder");
  }
}
}  // namespace

std::vector<DataFault> CheckData(const DataRoot& root, const Registry& registry, const AssetKinds& kinds,
                                 const std::vector<fs::path>& paths, const CheckOptions& options,
                                 const DataRequirements& required) {
  data::FaultSink sink;
  const data::Context ctx{root, registry, options, sink};
  std::vector<fs::path> files;
  if (paths.empty()) {
    for (const std::string& file : required.files) {
      std::error_code ec;
      if (!fs::is_regular_file(root.path() / file, ec)) sink.Add(file, "", "missing: the game needs this file");
    }
    Collect(root.path(), files, sink);
  }
  for (const fs::path& p : paths) Collect(p, files, sink);
  for (const fs::path& file : files) {
    const std::string dataPath = root.DataPathOf(file);
    if (dataPath.empty()) {
      sink.Add(file.string(), "", "not inside the data root " + root.path().string());
      continue;
    }
    std::string error;
    auto resolved = root.Resolve(dataPath, &error);
    if (!resolved) {
      sink.Add(root.Relative(file), "", error);
      continue;
    }
    if (const AssetKinds::Kind* kind = kinds.ForPath(dataPath)) {
      const std::string shown = root.Relative(*resolved);
      auto j = data::ReadJson<nlohmann::json>(*resolved, shown, sink);
      if (j && kind->load && !kind->load(*j, &error)) sink.Add(shown, "", error.empty() ? "unreadable asset" : error);
      continue;
    }
    // Only a prefix counts: "scenes/a.json" is a scene, "old/scenes/a.json" is not.
    const bool scene = dataPath.rfind("scenes/", 0) == 0;
    data::Document doc = data::ReadDocument(ctx, dataPath, scene);
    data::ApplyFields(ctx, doc, false);
    for (const auto& [folder, classes] : required.components) {
      // A document that could not be read already has its fault, so missing components are not
      // added to it.
      if (!doc.ok || dataPath.rfind(folder, 0) != 0) continue;
      std::vector<std::string> present;
      for (const auto& r : doc.roots) CollectTypes(*r, present);
      // Names are compared exactly, so a subclass does not stand in for a required class.
      for (const std::string& c : classes)
        if (std::find(present.begin(), present.end(), c) == present.end())
          sink.Add(root.Relative(*resolved), "", "no " + c + " component: the level cannot be played");
    }
  }
  return sink.faults;
}

}  // namespace engine
