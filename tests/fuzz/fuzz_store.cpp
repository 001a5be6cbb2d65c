// The save store on a hostile stackmen.db: opened, read, written and reopened. A bad file is moved
// aside or read only; nothing may crash, and every report is one line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/store.h"
#include "fuzz_common.h"

namespace {

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "stackmen-fuzz-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

engine::StoreOptions Options() {
  engine::StoreOptions o;
  o.directory = Dir();
  o.reporter = [](std::string_view line) { fuzz::RequireOneLine(line); };
  o.busyTimeoutMs = 0;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Dir(), ec)) std::filesystem::remove_all(entry.path(), ec);
  {
    std::ofstream out(Dir() / engine::Store::kFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  engine::Record before;
  {
    engine::Store store(Options());
    before = store.LoadRecord();
    store.DumpJson().dump();
    store.GetInt("SceneSaved", 1);
    engine::Record next = before;
    next["money"] = int32_t{42};
    store.SaveRecord(next);
    store.SetInt("SceneSaved", 3);
  }
  engine::Store again(Options());
  again.DumpJson().dump();
  return 0;
}
