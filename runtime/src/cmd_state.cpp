// `stackmen state`: prints the saved preferences and progress record; --set changes a preference.
#include <iostream>
#include <memory>
#include <optional>

#include "runtime/commands.h"
#include "engine/store.h"
#include "engine/text.h"

#include <nlohmann/json.hpp>

namespace app {

namespace {
struct StateOptions {
  std::filesystem::path saveDir;
  std::vector<std::string> sets;
};

int RunState(const StateOptions& o) {
  std::vector<std::pair<std::string, int>> changes;
  for (const std::string& s : o.sets) {
    const auto eq = s.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::cerr << "stackmen state: --set needs KEY=VALUE, not \"" << engine::EscapeControls(s) << "\"\n";
      return 2;
    }
    try {
      size_t used = 0;
      const std::string value = s.substr(eq + 1);
      const long long v = std::stoll(value, &used);
      if (used != value.size() || v < INT32_MIN || v > INT32_MAX) throw std::out_of_range(value);
      changes.emplace_back(s.substr(0, eq), static_cast<int>(v));
    } catch (const std::exception&) {
      std::cerr << "stackmen state: the value of " << engine::EscapeControls(s.substr(0, eq)) << " must be a 32-bit integer\n";
      return 2;
    }
  }
  // Reading needs no lock (the store is read in one go); changing a folder a game holds would be
  // overwritten by the game's next save.
  std::optional<engine::SaveLock> lock;
  if (!changes.empty()) {
    lock.emplace(o.saveDir);
    if (lock->outcome() == engine::SaveLock::Outcome::kInUse) {
      std::cerr << "stackmen state: save folder " << engine::EscapeControls(lock->directory().string())
                << " is in use by another game\n";
      return 2;
    }
  }
  engine::StoreOptions options;
  options.directory = o.saveDir;
  options.reporter = [](std::string_view line) { std::cerr << line << "\n"; };
  // Printing the save must not change it (an older layout stays as it is until the game opens it).
  options.readOnly = changes.empty();
  engine::Store store(options);
  for (const auto& [key, value] : changes) {
    if (!store.SetInt(key, value)) {
      std::cerr << "stackmen state: " << store.path().string() << ": could not save " << key << "\n";
      return 1;
    }
  }
  std::cout << store.DumpJson().dump() << std::endl;
  return 0;
}
}  // namespace

void AddStateCommand(CLI::App& app, int& exitCode) {
  auto opts = std::make_shared<StateOptions>();
  CLI::App* cmd = app.add_subcommand("state", "Print the saved preferences and progress record as JSON");
  cmd->add_option("--save-dir", opts->saveDir, "Folder of the save file (default: the user's data folder)")
      ->check(NonEmptyPath());
  cmd->add_option("--set", opts->sets, "Set a preference, KEY=VALUE (repeatable)");
  cmd->callback([opts, &exitCode] { exitCode = RunState(*opts); });
}

}  // namespace app
