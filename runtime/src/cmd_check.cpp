// `stackmen check [--data DIR] [PATH...]`: loads every scene, template, prefab and asset the way
// the game would and prints each fault as one line. Exit 0 clean, 1 faults, 2 bad arguments.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/commands.h"
#include "engine/text.h"
#include "runtime/runtime.h"
#include "engine/data.h"
#include "engine/reflect.h"
#include "game/core/tags.h"
#include "render/models.h"

namespace app {

namespace fs = std::filesystem;

namespace {

struct CheckArgs {
  std::string data;
  std::vector<std::string> paths;
};

int RunCheck(const CheckArgs& args) {
  std::error_code ec;
  const fs::path rootDir = args.data.empty() ? DefaultDataDir() : fs::path(args.data);
  if (!args.data.empty() && !fs::is_directory(rootDir, ec)) {
    std::cerr << "stackmen check: " << engine::EscapeControls(args.data) << ": not a folder\n";
    return 2;
  }
  const engine::DataRoot root(rootDir);

  // Each path is checked against the data root; a folder outside it (and no --data) is a data
  // root of its own, so a fixture folder can be checked as it stands.
  struct Job {
    engine::DataRoot root;
    std::vector<fs::path> paths;  // empty: the whole root
  };
  Job main{root, {}};
  bool checkMain = args.paths.empty();
  std::vector<Job> own;
  if (checkMain && !fs::is_directory(rootDir, ec)) {
    std::cerr << "stackmen check: no data folder found (give --data DIR)\n";
    return 2;
  }
  for (const std::string& p : args.paths) {
    if (!fs::exists(p, ec)) {
      std::cerr << "stackmen check: " << engine::EscapeControls(p) << ": no such file or folder\n";
      return 2;
    }
    if (!root.DataPathOf(p).empty() || fs::equivalent(p, rootDir, ec)) {
      main.paths.push_back(p);
      checkMain = true;
    } else if (args.data.empty() && fs::is_directory(p, ec)) {
      own.push_back({engine::DataRoot(p), {}});
    } else {
      std::cerr << "stackmen check: " << engine::EscapeControls(p) << ": not inside the data folder " << root.path().string() << "\n";
      return 2;
    }
  }
  std::vector<Job> jobs;
  if (checkMain) jobs.push_back(main);
  jobs.insert(jobs.end(), own.begin(), own.end());

  engine::Registry registry;
  RegisterAllComponents(registry);
  engine::AssetKinds kinds;
  engine::RegisterEngineAssetKinds(kinds);
  engine::CheckOptions options;
  options.allowedTags = game::GameTags();
  const engine::DataRequirements required = GameDataRequirements();

  size_t faults = 0;
  for (const Job& job : jobs) {
    for (const engine::DataFault& f : engine::CheckData(job.root, registry, kinds, job.paths, options, required)) {
      std::cout << f.Line() << "\n";
      ++faults;
    }
    // Models are not JSON: the renderer's own reader checks them, when the root has any.
    std::error_code modelsEc;
    if (job.paths.empty() && fs::is_directory(job.root.path() / "models", modelsEc)) {
      for (const render::ModelFault& m : render::CheckModelFolder(job.root.path() / "models")) {
        engine::DataFault f;
        f.file = "models/" + m.file;
        f.message = m.message;
        std::cout << f.Line() << "\n";
        ++faults;
      }
    }
  }
  std::cout.flush();
  if (faults > 0) std::cerr << "stackmen check: " << faults << (faults == 1 ? " fault\n" : " faults\n");
  return faults > 0 ? 1 : 0;
}

}  // namespace

void AddCheckCommand(CLI::App& app, int& exitCode) {
  auto args = std::make_shared<CheckArgs>();
  CLI::App* cmd = app.add_subcommand("check", "Check the game data: scenes, templates, prefabs and assets");
  cmd->add_option("--data", args->data, "Data folder (default: the game's data folder)");
  cmd->add_option("paths", args->paths, "Files or folders to check (default: the whole data folder)");
  cmd->callback([args, &exitCode] { exitCode = RunCheck(*args); });
}

}  // namespace app
