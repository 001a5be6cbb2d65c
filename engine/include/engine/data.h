#pragma once
// Game data as JSON files under one data root: scenes, level templates, prefabs and assets.
// The file format is described in data/README.md. This header has the pieces that need no world:
// data paths, faults, asset kinds and the data checker. Loading into a world is in resources.h.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/asset.h"

namespace engine {

class Registry;

// The current world's asset of that type and data path (Resources::Get), nullptr without a world.
std::shared_ptr<void> ResolveAssetInCurrentWorld(std::type_index type, const std::string& dataPath);

// One fault in game data, printed as "file: object path: message", as "file: message" when no
// object applies, and as "file:line:col: message" for JSON syntax errors.
struct DataFault {
  std::string file;        // relative to the data root when inside it
  std::string objectPath;  // "Level4/Track/Gate"; empty for file-level faults
  std::string message;
  int line = 0;  // JSON syntax errors only
  int column = 0;
  std::string Line() const;
};

// What the data may contain beyond the registry: the game's tag list (the engine's own tags are
// always allowed). checkTags off accepts any tag.
struct CheckOptions {
  std::vector<std::string> allowedTags;
  bool checkTags = true;
};

// What a root must hold to be played, beyond files that load cleanly.
struct DataRequirements {
  // Checked when a whole root is: files it must hold ("scenes/Game.json").
  std::vector<std::string> files;
  // Component classes that every file under a folder must hold once its prefabs are expanded:
  // {"LevelData/", {"StackingManager", "PlayerMovement"}}.
  std::vector<std::pair<std::string, std::vector<std::string>>> components;
};

// Tags every engine object may carry: "Untagged", "MainCamera", "Player", "Respawn", "Finish",
// "EditorOnly", "GameController".
const std::vector<std::string>& EngineTags();

// Maps data paths ("LevelData/Level4", "materials/Stick") to files inside one root directory.
class DataRoot {
 public:
  DataRoot() = default;
  explicit DataRoot(std::filesystem::path root);
  const std::filesystem::path& path() const { return root_; }
  bool empty() const { return root_.empty(); }

  // The file of a data path; ".json" is added when the last part has no extension. Refuses empty
  // and absolute paths, ".." parts, and paths that leave the root through a symlink.
  std::optional<std::filesystem::path> Resolve(std::string_view dataPath, std::string* error) const;
  // The file's path relative to the root ("LevelData/Level4.json"), or as given when outside.
  std::string Relative(const std::filesystem::path& file) const;
  // The data path of a file inside the root (extension ".json" dropped), empty when outside.
  std::string DataPathOf(const std::filesystem::path& file) const;

 private:
  struct Cache;
  std::optional<std::filesystem::path> ResolveOnDisk(std::string_view dataPath, std::string* error) const;
  std::filesystem::path Located(const std::filesystem::path& file) const;
  std::filesystem::path NormalisedFolder(const std::filesystem::path& folder) const;
  std::filesystem::path NormalisedFile(const std::filesystem::path& file) const;

  std::filesystem::path root_;  // absolute, symlinks resolved
  // Resolved paths, shared by copies: the folders and links of a data root are taken as fixed while
  // it is in use (files themselves may change), so each path is resolved against the disk once.
  std::shared_ptr<Cache> cache_;
};

// Asset kinds by folder: a module registers how its plain-struct assets are read from JSON, e.g.
//   kinds.Register<Material>("materials");   // uses Material::FromJson(json, std::string* error)
// Files under a registered folder are assets of that kind; other files hold object trees.
// Registering a type also makes Asset<T> fields resolve through the current world's Resources.
class AssetKinds {
 public:
  using Loader = std::function<std::shared_ptr<void>(const nlohmann::json&, std::string* error)>;
  struct Kind {
    std::string folder;  // data path prefix, e.g. "materials"
    std::type_index type;
    Loader load;         // nullptr with *error set when the data is bad
  };

  // T::FromJson may return std::shared_ptr<T>, std::optional<T> or T (error set on failure).
  template <class T>
  void Register(std::string folder) {
    Register<T>(std::move(folder), [](const nlohmann::json& j, std::string* error) -> std::shared_ptr<T> {
      using R = decltype(T::FromJson(j, error));
      if constexpr (std::is_same_v<R, std::shared_ptr<T>>) {
        return T::FromJson(j, error);
      } else if constexpr (std::is_same_v<R, std::optional<T>>) {
        auto v = T::FromJson(j, error);
        return v ? std::make_shared<T>(std::move(*v)) : nullptr;
      } else {
        std::string err;
        T v = T::FromJson(j, &err);
        if (!err.empty()) {
          if (error) *error = err;
          return nullptr;
        }
        return std::make_shared<T>(std::move(v));
      }
    });
  }
  template <class T, class F>
  void Register(std::string folder, F fromJson) {
    AssetResolver<T>::Set([](const std::string& path) {
      return std::static_pointer_cast<T>(ResolveAssetInCurrentWorld(std::type_index(typeid(T)), path));
    });
    Add(Kind{std::move(folder), std::type_index(typeid(T)),
             [fn = std::move(fromJson)](const nlohmann::json& j, std::string* error) -> std::shared_ptr<void> {
               return fn(j, error);
             }});
  }
  // A folder of JSON that is neither object trees nor engine assets (checked as JSON only).
  void RegisterPlain(std::string folder);

  void Add(Kind kind);  // a second kind for the same folder replaces the first
  const Kind* ForPath(std::string_view dataPath) const;  // by folder prefix
  const Kind* ForType(std::type_index type) const;
  const std::vector<Kind>& kinds() const { return kinds_; }

 private:
  std::vector<Kind> kinds_;
};

// The engine's own asset kinds: materials/ (Material), animators/ (AnimatorController), and
// sprites/ (plain JSON for now).
void RegisterEngineAssetKinds(AssetKinds& kinds);

// Loads every data file under `paths` (files or directories; the whole root when empty) the way
// the game would, without creating anything: scenes (scenes/*.json), templates and prefabs
// (object trees), and assets (files under an asset folder). Reports each distinct fault once,
// in file order.
std::vector<DataFault> CheckData(const DataRoot& root, const Registry& registry, const AssetKinds& kinds,
                                 const std::vector<std::filesystem::path>& paths, const CheckOptions& options,
                                 const DataRequirements& required = {});

}  // namespace engine
