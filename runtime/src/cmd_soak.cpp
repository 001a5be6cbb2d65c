// `stackmen soak`: many levels in a row without a window, the autopilot playing and pressing the
// result buttons, so every level goes through the game's own win/next (or retry) path, its scene
// reload, saves and ads. Ends with one JSON line: levels, wins, fails, memory and diagnostics.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "runtime/autopilot.h"
#include "runtime/commands.h"
#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "game/core/game_manager.h"

#if defined(__SANITIZE_ADDRESS__)
#define STACKMEN_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STACKMEN_SOAK_ASAN 1
#endif
#endif
#ifdef STACKMEN_SOAK_ASAN
// From the sanitizer runtime (gcc ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace app {

namespace {
struct SoakOptions {
  GameOptions game;
  int levels = 10;
  double fps = 60.0;
  double levelSeconds = 600.0;
  std::string tracePath;
};

// Counts the trace's log lines (the game's diagnostic lines) and passes the text on when asked.
class CountingBuf final : public std::streambuf {
 public:
  explicit CountingBuf(std::ostream* copy) : copy_(copy) {}
  uint64_t logLines() const { return logLines_; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    const char ch = static_cast<char>(c);
    if (copy_) copy_->put(ch);
    if (ch == '\n') {
      if (line_.find(",\"type\":\"log\"") != std::string::npos) ++logLines_;
      line_.clear();
    } else if (line_.size() < 96) {
      line_.push_back(ch);  // the type sits near the start; the rest is not needed
    }
    return c;
  }
  // The trace flushes per line; so must the file behind it, or a write failure shows only at exit.
  int sync() override {
    if (copy_) copy_->flush();
    return copy_ && !*copy_ ? -1 : 0;
  }

 private:
  std::ostream* copy_;
  std::string line_;
  uint64_t logLines_ = 0;
};

// Bytes of live heap: the sanitizer's allocator in ASan builds (mallinfo sees none of it there).
uint64_t LiveHeapBytes() {
#ifdef STACKMEN_SOAK_ASAN
  return static_cast<uint64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<uint64_t>(mallinfo2().uordblks);
#endif
}

uint64_t PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss);
}

// What is alive when a level starts: the same level set-up must find the same numbers every time.
struct Sample {
  uint64_t heap = 0;
  uint64_t objects = 0;
  uint64_t tweens = 0;
};

// Means over the first and the last tenth of the samples (at least one each).
nlohmann::ordered_json Tenths(const std::vector<Sample>& samples, uint64_t Sample::*field) {
  const size_t n = std::max<size_t>(1, samples.size() / 10);
  auto mean = [&](size_t from) {
    uint64_t sum = 0;
    for (size_t i = from; i < from + n; ++i) sum += samples[i].*field;
    return sum / n;
  };
  if (samples.empty()) return nlohmann::ordered_json::array();
  return nlohmann::ordered_json::array({mean(0), mean(samples.size() - n)});
}

int RunSoak(const SoakOptions& o) {
  if (!(o.fps > 0.0 && o.fps <= 10000.0)) {
    std::cerr << "stackmen soak: --fps must be in (0, 10000]\n";
    return 2;
  }
  std::ofstream traceFile;
  if (!o.tracePath.empty()) {
    traceFile.open(o.tracePath, std::ios::out | std::ios::trunc);
    if (!traceFile) {
      std::cerr << "stackmen soak: " << engine::EscapeControls(o.tracePath) << ": cannot write the trace\n";
      return 2;
    }
  }
  CountingBuf counting(o.tracePath.empty() ? nullptr : &traceFile);
  std::ostream traceStream(&counting);
  Trace trace(traceStream);

  GameRuntime runtime;
  runtime.AttachTrace(&trace);
  std::string error;
  if (!runtime.Boot(o.game, &error)) {
    std::cerr << "stackmen soak: " << error << "\n";
    return 2;
  }
  Autopilot::Options pilot;
  pilot.pressResultButtons = true;
  runtime.AddInputSource(std::make_shared<Autopilot>(pilot));

  const float dt = static_cast<float>(1.0 / o.fps);
  const auto framesPerLevel = static_cast<uint64_t>(o.levelSeconds * o.fps + 0.5);
  int wins = 0;
  int fails = 0;
  bool stuck = false;
  std::vector<Sample> samples;
  // Levels are told apart by handle: a new level's manager may be built where the last one was.
  engine::Handle<game::GameManager> counted;  // the level whose result is already counted
  engine::Handle<game::GameManager> current;
  uint64_t sinceStart = 0;
  uint64_t frames = 0;
  int levelStarts = 0;
  const int firstLevel = runtime.level();
  int expectedLevel = firstLevel;  // the stored level the next level start must find
  bool misadvanced = false;
  while (true) {
    const engine::Handle<game::GameManager> handle = game::GameManager::instance;
    const game::GameManager* gm = handle.Get();
    if (gm != nullptr && handle != current) {
      // A level scene is up: the frame before its first update is the same point every time.
      current = handle;
      sinceStart = 0;
      if (runtime.level() != expectedLevel) {
        // A win advances the level once, a fail not at all; anything else loses or skips levels.
        std::cerr << "stackmen soak: level " << expectedLevel << " expected after " << wins + fails
                  << " results, the store holds " << runtime.level() << "\n";
        misadvanced = true;
        break;
      }
      if (wins + fails >= o.levels) break;  // the last result went through its next/retry path
      // The first level start has no level before it whose kept objects and caches carry over.
      if (++levelStarts > 1) {
        engine::World& w = runtime.world();
        const auto* tweens = w.findSystem<engine::TweenSystem>();
        samples.push_back({LiveHeapBytes(), w.objectCount(), tweens ? tweens->activeCount() : 0});
      }
    }
    if (gm != nullptr && handle != counted && gm->result != game::GameManager::Result::None) {
      counted = handle;
      const bool won = gm->result == game::GameManager::Result::Won;
      (won ? wins : fails) += 1;
      if (won && expectedLevel < std::numeric_limits<int>::max()) ++expectedLevel;
    }
    if (sinceStart >= framesPerLevel) {
      stuck = true;  // no result, or no next level, within the time a level may take
      break;
    }
    if (traceFile.is_open() && !traceFile) break;  // the rest could not be written either
    runtime.Frame(dt);
    ++frames;
    ++sinceStart;
  }
  if (traceFile.is_open()) traceFile.flush();
  if (traceFile.is_open() && !traceFile) {
    std::cerr << "stackmen soak: " << engine::EscapeControls(o.tracePath) << ": cannot write the trace (write failed)\n";
    return 2;
  }
  nlohmann::ordered_json summary;
  summary["levels"] = wins + fails;
  summary["wins"] = wins;
  summary["fails"] = fails;
  summary["stuck"] = stuck;
  summary["firstLevel"] = firstLevel;
  summary["level"] = runtime.level();
  summary["money"] = runtime.money();
  summary["frames"] = frames;
  summary["peakRssKb"] = PeakRssKb();
  // At each level start from the second on, averaged over the first and the last tenth of them.
  summary["heapBytes"] = Tenths(samples, &Sample::heap);
  summary["objects"] = Tenths(samples, &Sample::objects);
  summary["tweens"] = Tenths(samples, &Sample::tweens);
  summary["diagnostics"] = counting.logLines();
  std::cout << summary.dump() << std::endl;
  return stuck || misadvanced ? 1 : 0;
}
}  // namespace

void AddSoakCommand(CLI::App& app, int& exitCode) {
  auto opts = std::make_shared<SoakOptions>();
  CLI::App* cmd = app.add_subcommand("soak", "Play many levels in a row with the autopilot and print a JSON summary");
  AddGameOptions(*cmd, opts->game);
  cmd->add_option("--levels", opts->levels, "Level results to play (default 10)")->check(CLI::Range(1, 1000000));
  cmd->add_option("--fps", opts->fps, "Frames per second of game time (default 60)");
  cmd->add_option("--level-seconds", opts->levelSeconds,
                  "Longest a level may take from its start to the next level, game seconds (default 600)")
      ->check(GameSeconds());
  cmd->add_option("--trace", opts->tracePath, "Write the trace as JSON lines to this file");
  cmd->callback([opts, &exitCode] { exitCode = RunSoak(*opts); });
}

}  // namespace app
