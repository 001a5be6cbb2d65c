#pragma once
// Shared by the store tests: a fresh directory per test and a reporter that keeps its lines.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/store.h"

namespace store_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stackmen-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path db() const { return path_ / engine::Store::kFileName; }

 private:
  std::filesystem::path path_;
};

struct Lines {
  std::vector<std::string> lines;
  engine::StoreReporter reporter() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

inline engine::StoreOptions Options(const TempDir& dir, Lines& lines, int busyTimeoutMs = 1000) {
  engine::StoreOptions o;
  o.directory = dir.path();
  o.reporter = lines.reporter();
  o.busyTimeoutMs = busyTimeoutMs;
  return o;
}

// Files in the directory whose name starts with the prefix and ends with the suffix; with no suffix,
// the SQLite side files (-wal, -shm) are left out.
inline std::vector<std::filesystem::path> FilesStartingWith(const std::filesystem::path& dir,
                                                             const std::string& prefix,
                                                             const std::string& suffix = {}) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const bool side = name.ends_with("-wal") || name.ends_with("-shm");
    if (suffix.empty() ? !side : name.ends_with(suffix)) out.push_back(e.path());
  }
  return out;
}

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace store_test
