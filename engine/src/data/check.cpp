#include <algorithm>

#include "loader.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
void Collect(const fs::path& p, std::vector<fs::path>& files, data::FaultSink& faults) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().extension() == ".json" && !it->is_directory(ec)) found.push_back(it->path());
    if (ec) faults.Add(p.string(), "", "cannot list the folder: " + ec.message());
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
                                 const std::vector<fs::path>& paths, const CheckOptions& options) {
  data::FaultSink sink;
  const data::Context ctx{root, registry, options, sink};
  std::vector<fs::path> files;
  if (paths.empty()) Collect(root.path(), files, sink);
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
    const bool scene = dataPath.rfind("scenes/", 0) == 0;
    data::Document doc = data::ReadDocument(ctx, dataPath, scene);
    data::ApplyFields(ctx, doc, false);
  }
  return sink.faults;
}

}  // namespace engine
