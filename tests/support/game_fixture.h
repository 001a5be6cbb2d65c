#pragma once
// A whole game in-process: the real data, a fresh save folder, a trace kept in memory.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "engine/input.h"
#include "support/temp_dir.h"

namespace testing_support {

class GameFixture {
 public:
  explicit GameFixture(app::GameOptions options = {});
  ~GameFixture();

  // Boots the game (start-up scene, then "Game") with the options given to the constructor.
  void Boot();
  void Frames(int n, float dt = 1.0f / 60.0f);
  void Seconds(float s, float dt = 1.0f / 60.0f) { Frames(static_cast<int>(s / dt + 0.5f), dt); }

  app::GameRuntime& runtime() { return *runtime_; }
  engine::ManualInputSource& input() { return *input_; }
  app::GameOptions& options() { return options_; }
  const std::filesystem::path& saveDir() const { return save_.path(); }

  // Trace lines so far, parsed; filtered by "type" (and by "call" when given).
  std::vector<nlohmann::json> TraceLines(const std::string& type = "", const std::string& call = "") const;
  size_t CountLog(const std::string& text) const;

 private:
  TempDir save_;
  app::GameOptions options_;
  std::ostringstream traceText_;
  std::unique_ptr<app::Trace> trace_;
  std::unique_ptr<app::GameRuntime> runtime_;
  std::shared_ptr<engine::ManualInputSource> input_;
};

}  // namespace testing_support
