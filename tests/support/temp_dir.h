#pragma once
// Files for tests of any module: a temporary folder and a whole-file read.
#include <filesystem>
#include <string>

namespace testing_support {

// A folder under the system temp dir, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes text to a file under the folder, making its parent folders.
  void Write(const std::string& rel, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& p);

}  // namespace testing_support
