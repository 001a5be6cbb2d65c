#pragma once
// Game data loaded by path into a world: level templates and prefabs as prototypes in the prefab
// store, scenes built by the world's scene loader, and assets (materials, animator set-ups...)
// read by their registered kind and shared. Faults are written to the log as one line each
// ("file: object path: message"); the faulty piece is skipped and loading goes on.
//
// Order of a load: the whole object tree is created (inside a CreationBatch), then every
// reference is resolved and every field set, then Awake/OnEnable run in creation order, which is
// file order, depth first (parents before children).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/data.h"
#include "engine/world.h"

namespace engine {

class Resources : public System {
 public:
  static Resources& Of(World& world) { return world.system<Resources>(); }
  static Resources& Current() { return Of(World::Current()); }
  Resources();
  ~Resources() override;

  // Forgets the prototypes and assets made so far. Read files are kept (and checked against the
  // disk before reuse) while the root stays the same.
  void SetRoot(const std::filesystem::path& root);
  const DataRoot& root() const { return root_; }
  void SetOptions(CheckOptions options);
  const CheckOptions& options() const { return options_; }
  AssetKinds& kinds() { return kinds_; }

  // The prototype of a template or prefab ("LevelData/Level4" -> LevelData/Level4.json), kept in
  // the world's prefab store and cached; Instantiate it to use it. nullptr (logged once) when the
  // file is missing or is not an object tree.
  GameObject* Load(std::string_view dataPath);
  // A shared asset of a registered kind, cached; nullptr (logged once) when missing or bad.
  template <class T>
  std::shared_ptr<T> Get(std::string_view dataPath) {
    return std::static_pointer_cast<T>(GetAsset(std::type_index(typeid(T)), dataPath));
  }

  // Builds scenes/<name>.json into the world (the world has unloaded the previous scene). False
  // when the file is missing or unreadable: the scene is then empty.
  bool BuildScene(const std::string& name);
  // Makes World::LoadScene build scenes from this data root.
  void InstallSceneLoader();

 private:
  friend std::shared_ptr<void> ResolveAssetInCurrentWorld(std::type_index, const std::string&);
  std::shared_ptr<void> GetAsset(std::type_index type, std::string_view dataPath);
  void Report(const DataFault& fault);
  struct Compiled;
  // The file read and checked (prefabs expanded), from the cache while its files are unchanged.
  struct CompiledDocument;
  CompiledDocument* Compile(const std::string& dataPath, bool scene, std::vector<DataFault>& faults,
                            std::unique_ptr<CompiledDocument>& once);

  DataRoot root_;
  std::filesystem::path givenRoot_;  // as passed to SetRoot, before it was made absolute
  CheckOptions options_{{}, false};  // any tag until the game gives its list
  AssetKinds kinds_;
  std::map<std::string, Handle<GameObject>, std::less<>> prototypes_;
  std::map<std::string, std::shared_ptr<void>, std::less<>> assets_;
  std::map<std::string, bool, std::less<>> failed_;  // paths already reported
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace engine
