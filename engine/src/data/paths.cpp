#include <map>
#include <system_error>

#include "engine/data.h"
#include "engine/text.h"

#include "engine/animator.h"
#include "engine/material.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
// True when `p` lies inside `root` (both absolute and normalised), component by component.
bool IsInside(const fs::path& p, const fs::path& root) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty()) continue;  // a trailing separator
    if (q == p.end() || *q != *r) return false;
  }
  return true;
}

fs::path Normalised(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return p.lexically_normal();
  fs::path canon = fs::weakly_canonical(abs, ec);
  return (ec ? abs : canon).lexically_normal();
}
}  // namespace

std::string DataFault::Line() const {
  std::string out = file;
  if (line > 0) {
    out += ":" + std::to_string(line) + ":" + std::to_string(column);
  } else if (!objectPath.empty()) {
    out += ": " + objectPath;
  }
  out += ": " + message;
  // Names and parser excerpts come from the files: one line, whatever they hold.
  return EscapeControls(out);
}

const std::vector<std::string>& EngineTags() {
  static const std::vector<std::string> tags = {"Untagged", "MainCamera", "Player",        "Respawn",
                                                "Finish",   "EditorOnly", "GameController"};
  return tags;
}

struct DataRoot::Cache {
  struct Resolved {
    std::optional<fs::path> file;
    std::string error;
  };
  std::map<std::string, Resolved, std::less<>> resolved;  // by data path
  std::map<std::string, fs::path, std::less<>> located;   // by file path as given
  std::map<std::string, fs::path, std::less<>> folders;   // absolute folder -> Normalised
};

fs::path DataRoot::NormalisedFolder(const fs::path& folder) const {
  if (!cache_ || folder.is_relative()) return Normalised(folder);
  auto it = cache_->folders.find(folder.native());
  if (it == cache_->folders.end()) it = cache_->folders.emplace(folder.native(), Normalised(folder)).first;
  return it->second;
}

// Normalised(file) with its folder looked up once: the same path, as only a link in the file's own
// place would make it differ from the folder's path and the name.
fs::path DataRoot::NormalisedFile(const fs::path& file) const {
  const fs::path abs = file.is_absolute() ? file.lexically_normal() : fs::path();
  if (abs.empty() || !abs.has_filename() || !cache_) return Normalised(file);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(abs, ec))) return Normalised(abs);
  return (NormalisedFolder(abs.parent_path()) / abs.filename()).lexically_normal();
}

DataRoot::DataRoot(fs::path root) : cache_(std::make_shared<Cache>()) {
  if (!root.empty()) root_ = Normalised(root);
  // Drop a trailing separator so relative paths come out clean.
  if (!root_.empty() && !root_.has_filename()) root_ = root_.parent_path();
}

std::optional<fs::path> DataRoot::Resolve(std::string_view dataPath, std::string* error) const {
  if (!cache_) return ResolveOnDisk(dataPath, error);
  auto it = cache_->resolved.find(dataPath);
  if (it == cache_->resolved.end()) {
    Cache::Resolved r;
    r.file = ResolveOnDisk(dataPath, &r.error);
    // A link in the file's own place is checked on every use: it may be pointed elsewhere.
    std::error_code ec;
    if (r.file && fs::is_symlink(fs::symlink_status(*r.file, ec))) return r.file;
    it = cache_->resolved.emplace(std::string(dataPath), std::move(r)).first;
  }
  if (!it->second.file && error) *error = it->second.error;
  return it->second.file;
}

std::optional<fs::path> DataRoot::ResolveOnDisk(std::string_view dataPath, std::string* error) const {
  auto fail = [&](std::string msg) -> std::optional<fs::path> {
    if (error) *error = std::move(msg);
    return std::nullopt;
  };
  const std::string shown = "\"" + std::string(dataPath) + "\"";
  if (root_.empty()) return fail("no data root for " + shown);
  if (dataPath.empty()) return fail("empty data path");
  const fs::path rel(dataPath);
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
    return fail("path escapes the data root: " + shown);
  for (const fs::path& part : rel)
    if (part == "..") return fail("path escapes the data root: " + shown);
  fs::path file = root_ / rel;
  if (!rel.has_extension()) file += ".json";
  // Symlinks are followed as far as they exist; the target must still be inside the root.
  if (!IsInside(NormalisedFile(file), root_)) return fail("path escapes the data root: " + shown);
  return file.lexically_normal();
}

// Where a file lies, its folders' symlinks resolved but not a symlink of the file itself, so a
// link inside the root that points out is still named by its place in the root.
fs::path DataRoot::Located(const fs::path& file) const {
  const auto locate = [&] {
    const fs::path abs = fs::absolute(file).lexically_normal();
    return abs.has_filename() ? NormalisedFolder(abs.parent_path()) / abs.filename() : NormalisedFolder(abs);
  };
  if (!cache_ || file.is_relative()) return locate();  // a relative path depends on the working folder
  const std::string& key = file.native();
  auto it = cache_->located.find(key);
  if (it == cache_->located.end()) it = cache_->located.emplace(key, locate()).first;
  return it->second;
}

std::string DataRoot::Relative(const fs::path& file) const {
  if (root_.empty()) return file.string();
  const fs::path abs = Located(file);
  if (IsInside(abs, root_)) return abs.lexically_relative(root_).generic_string();
  return file.string();
}

std::string DataRoot::DataPathOf(const fs::path& file) const {
  if (root_.empty()) return {};
  const fs::path abs = Located(file);
  if (!IsInside(abs, root_) || abs == root_) return {};
  fs::path rel = abs.lexically_relative(root_);
  if (rel.extension() == ".json") rel.replace_extension();
  return rel.generic_string();
}

void RegisterEngineAssetKinds(AssetKinds& kinds) {
  kinds.Register<Material>("materials");
  kinds.Register<AnimatorController>("animators");
  kinds.RegisterPlain("sprites");  // sprite descriptions: no engine type reads them yet
}

void AssetKinds::RegisterPlain(std::string folder) {
  Add(Kind{std::move(folder), std::type_index(typeid(void)), nullptr});
}

void AssetKinds::Add(Kind kind) {
  while (!kind.folder.empty() && kind.folder.back() == '/') kind.folder.pop_back();
  for (Kind& k : kinds_)
    if (k.folder == kind.folder) {
      k = std::move(kind);
      return;
    }
  kinds_.push_back(std::move(kind));
}

const AssetKinds::Kind* AssetKinds::ForPath(std::string_view dataPath) const {
  const Kind* best = nullptr;
  for (const Kind& k : kinds_) {
    const bool under = dataPath.size() > k.folder.size() && dataPath.substr(0, k.folder.size()) == k.folder &&
                       dataPath[k.folder.size()] == '/';
    if (under && (!best || k.folder.size() > best->folder.size())) best = &k;  // the deepest folder wins
  }
  return best;
}

const AssetKinds::Kind* AssetKinds::ForType(std::type_index type) const {
  for (const Kind& k : kinds_)
    if (k.type == type && k.load) return &k;
  return nullptr;
}

}  // namespace engine
