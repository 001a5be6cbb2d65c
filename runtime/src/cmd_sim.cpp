// `stackmen sim`: the game without a window, frame by frame at a fixed frame rate, with an
// optional input script and trace, ending with a one-line JSON summary on stdout.
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>

#include "runtime/autopilot.h"
#include "runtime/commands.h"
#include "runtime/recording.h"
#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "engine/input.h"
#include "engine/text.h"

namespace app {

namespace {
struct SimOptions {
  GameOptions game;
  std::string screen;  // empty: the script's screen, else 1080x1920
  double fps = 60.0;
  std::string input;
  double seconds = 300.0;
  std::string until = "result";
  std::string tracePath;
  double traceState = 0.0;
  bool autopilot = false;
};

// Returns 2 for bad options, a failed start, an unplayable level or a trace that cannot be
// written. Reaching the time limit without a result is no error: it returns 0 and the summary
// tells the outcome.
int RunSim(const SimOptions& o) {
  GameOptions game = o.game;
  std::shared_ptr<engine::ScriptedInputSource> script;
  ScriptExtras extras;
  // Loaded before the size is settled, since the script's own screen applies when --screen is not
  // given.
  if (!LoadInputScript(o.input, script, extras)) return 2;
  if (o.screen.empty() && extras.screen) {
    game.screenWidth = extras.screen->first;
    game.screenHeight = extras.screen->second;
  } else if (!ParseSize(o.screen.empty() ? "1080x1920" : o.screen, game.screenWidth, game.screenHeight)) {
    std::cerr << "stackmen sim: --screen must be WxH, not \"" << engine::EscapeControls(o.screen) << "\"\n";
    return 2;
  }
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well. The
  // upper bound also keeps dt from shrinking towards zero.
  if (!(o.fps > 0.0 && o.fps <= 10000.0)) {
    std::cerr << "stackmen sim: --fps must be in (0, 10000]\n";
    return 2;
  }
  if (o.until != "result" && o.until != "scene" && o.until != "time") {
    std::cerr << "stackmen sim: --until must be result, scene or time\n";
    return 2;
  }
  std::ofstream traceFile;
  std::unique_ptr<Trace> trace;
  if (!o.tracePath.empty()) {
    traceFile.open(o.tracePath, std::ios::out | std::ios::trunc);
    if (!traceFile) {
      std::cerr << "stackmen sim: " << engine::EscapeControls(o.tracePath) << ": cannot write the trace\n";
      return 2;
    }
    trace = std::make_unique<Trace>(traceFile);
  }

  GameRuntime runtime;
  // Tracing is set up before Boot so that it is already in place during start-up.
  runtime.AttachTrace(trace.get());
  runtime.TraceStateEvery(o.traceState);
  std::string error;
  if (!runtime.Boot(game, &error)) {
    std::cerr << "stackmen sim: " << error << "\n";
    return 2;
  }
  // Without --input, script is still null and extras keep their defaults at this point.
  runtime.PlayScript(script, extras);
  if (o.autopilot) runtime.AddInputSource(std::make_shared<Autopilot>());

  const float dt = static_cast<float>(1.0 / o.fps);
  // Adding 0.5 rounds to the nearest whole frame: 300 seconds at 60 fps gives 18000, and 0.1
  // seconds at 24 fps gives 2.4, so 2 frames.
  const auto maxFrames = static_cast<uint64_t>(o.seconds * o.fps + 0.5);
  uint64_t frames = 0;
  // Taken after Boot, so that loads made by Boot itself do not count towards --until scene.
  const uint64_t startLoads = runtime.sceneLoads();
  uint64_t checkedLoads = 0;
  while (frames < maxFrames) {
    runtime.Frame(dt);
    ++frames;
    // The level is checked only when the load count has changed, not on each frame. An empty fault
    // text means the level can be played.
    if (runtime.sceneLoads() != checkedLoads) {
      // A level that cannot be played would only run an empty scene to the end.
      checkedLoads = runtime.sceneLoads();
      if (const std::string fault = runtime.LevelFault(); !fault.empty()) {
        std::cerr << "stackmen sim: " << fault << "\n";
        return 2;
      }
    }
    // The stop tests follow the frame, so the frame that brings the result is included in the
    // count.
    if (o.until == "result" && runtime.result() != "none") break;
    // One load past startLoads is let through as the starting level's own. If the count was 1
    // after Boot, 2 goes on and 3 stops the run.
    if (o.until == "scene" && runtime.sceneLoads() > startLoads + 1) break;
    if (trace && !traceFile) break;  // the rest could not be written either
  }
  // Checked again after the loop because the last frame may have failed to write just as the frame
  // limit was reached. A broken trace suppresses the summary.
  if (trace && !traceFile) {
    std::cerr << "stackmen sim: " << engine::EscapeControls(o.tracePath) << ": cannot write the trace (write failed)\n";
    return 2;
  }
  std::cout << RunSummary(runtime, frames) << std::endl;
  return 0;
}
}  // namespace

// Builds the one-line summary from the runtime's current state, so it must be called while the
// runtime is still alive. The ordered JSON type keeps the keys in the order they are set here.
std::string RunSummary(const GameRuntime& runtime, uint64_t frames) {
  nlohmann::ordered_json summary;
  summary["result"] = runtime.result();
  summary["level"] = runtime.level();
  summary["template"] = runtime.templateNumber();
  summary["money"] = runtime.money();
  summary["stackmanCount"] = runtime.stackmanCount();
  summary["stackSize"] = runtime.stackSize();
  summary["frames"] = frames;
  const double t = runtime.worldTime();
  // Rounds to whole milliseconds: 12.34567 becomes 12346 and then 12.346.
  summary["seconds"] = static_cast<double>(static_cast<int64_t>(t * 1000.0 + 0.5)) / 1000.0;
  return summary.dump();
}

// An empty path succeeds and leaves out and extras untouched. Failures are printed here, so a
// caller only has to return its exit code.
bool LoadInputScript(const std::string& path, std::shared_ptr<engine::ScriptedInputSource>& out, ScriptExtras& extras) {
  if (path.empty()) return true;
  std::error_code ec;
  // The error_code form does not throw; a path that does not exist counts as no folder and goes on
  // to LoadScriptFile.
  if (std::filesystem::is_directory(path, ec)) {
    std::cerr << engine::EscapeControls(path) << ":0: is a folder, not an input script\n";
    return false;
  }
  std::string error;
  if (!LoadScriptFile(path, out, extras, &error)) {
    std::cerr << error << "\n";
    return false;
  }
  return true;
}

// Options shared by the commands that run the game. They are bound by reference, so g must live
// until parsing is over.
void AddGameOptions(CLI::App& cmd, GameOptions& g) {
  cmd.add_option("--save-dir", g.saveDir, "Folder of the save file (default: the user's data folder)")
      ->check(NonEmptyPath());
  cmd.add_option("--level", g.level, "Stored level number to start at (sets \"SceneSaved\")")->check(CLI::Range(1, 1000000));
  cmd.add_option("--remote", g.remoteFile, "Remote-configuration values as a JSON object");
  cmd.add_option("--seed", g.seed, "Seed of the game's random generator");
  cmd.add_option("--data", g.dataDir, "Game data folder (default: the project's data/)");
  cmd.add_option("--ads", g.ads, "Interstitial and rewarded readiness: ready or not-ready");
  cmd.add_option("--rewarded", g.rewarded, "Outcome of rewarded videos: finished, skipped or failed");
}

// In CLI11 a validator returns an empty string to accept the value; any other text is the error
// message.
CLI::Validator NonEmptyPath() {
  // An empty folder would otherwise mean the default one: the player's real save.
  return CLI::Validator([](const std::string& s) { return s.empty() ? std::string("must not be empty") : std::string(); },
                        "PATH", "non-empty");
}

CLI::Validator GameSeconds(bool allowZero) {
  // NaN, infinity and huge values would make the frame count meaningless (1e20 s gave 0 frames).
  return CLI::Validator(
      [allowZero](const std::string& s) {
        double v = 0.0;
        // Text that is no number is refused first, then the range is applied. Zero passes only
        // with allowZero, and the message shows this by its bracket: "[0, " includes zero, "(0, "
        // does not.
        if (!CLI::detail::lexical_cast(s, v) || !std::isfinite(v) || v < 0.0 || (v == 0.0 && !allowZero) ||
            v > kMaxGameSeconds) {
          return std::string("must be a number of seconds in ") + (allowZero ? "[0, " : "(0, ") +
                 std::to_string(static_cast<int>(kMaxGameSeconds)) + "]";
        }
        return std::string();
      },
      "SECONDS", "game seconds");
}

// Splits at the first "x" and writes w and h only on success, so a caller's values survive a
// refused text.
bool ParseSize(const std::string& text, int& w, int& h) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    size_t a = 0;
    size_t b = 0;
    // stoi throws on an empty or overflowing number, so "x960" ends in the catch below.
    const int pw = std::stoi(text.substr(0, x), &a);
    const int ph = std::stoi(text.substr(x + 1), &b);
    // Both numbers must use up their whole part: in "540x960x2" the second part is "960x2", of
    // which only 3 of 5 characters are read, so it is refused. Each side must lie in 16 to 16384.
    if (a != x || b != text.size() - x - 1 || pw < 16 || ph < 16 || pw > 16384 || ph > 16384) return false;
    w = pw;
    h = ph;
    return true;
  } catch (...) {
    return false;
  }
}

void AddSimCommand(CLI::App& app, int& exitCode) {
  // Held by shared pointer because the parser writes into these options, and the callback reads
  // them, after this function has returned.
  auto opts = std::make_shared<SimOptions>();
  CLI::App* cmd = app.add_subcommand("sim", "Play without a window at a fixed frame rate and print a JSON summary");
  AddGameOptions(*cmd, opts->game);
  cmd->add_option("--screen", opts->screen, "Screen size in pixels, WxH (default: the input script's, else 1080x1920)");
  cmd->add_option("--fps", opts->fps, "Frames per second of game time (default 60)");
  cmd->add_option("--input", opts->input, "Input script: JSON lines of touches and keys (a recording of `play --record` too)");
  // Zero is refused here, unlike in render, as the run has no other source for its length.
  cmd->add_option("--seconds", opts->seconds, "Longest run in game seconds (default 300)")->check(GameSeconds());
  cmd->add_option("--until", opts->until, "Stop at the first result, the next scene load, or only at --seconds");
  cmd->add_option("--trace", opts->tracePath, "Write the trace as JSON lines to this file");
  cmd->add_option("--trace-state", opts->traceState, "Also trace a digest of the scene every this many game seconds")
      ->check(CLI::Range(0.0, 3600.0));
  cmd->add_flag("--autopilot", opts->autopilot, "Let the built-in player play (it steers through the touch input)");
  cmd->callback([opts, &exitCode] { exitCode = RunSim(*opts); });
}

}  // namespace app
