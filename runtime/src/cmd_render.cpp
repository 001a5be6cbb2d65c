// `stackmen render`: plays like `sim` (same runtime, 60 frames per game second) and writes PNG
// pictures of the frames at the asked game times, without any display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "runtime/autopilot.h"
#include "runtime/commands.h"
#include "engine/text.h"
#include "runtime/recording.h"
#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "engine/input.h"
#include "pictures.h"

namespace app {

namespace {
struct RenderOptions {
  GameOptions game;
  std::string input;
  bool autopilot = false;
  std::string at;
  // 0 means no interval pictures, so the --at times alone decide what is taken.
  double every = 0.0;
  std::string out;
  std::string size;  // empty: the input script's screen, else 540x960
  double seconds = 0.0;  // 0: until the last picture
  std::string tracePath;  // the sim's trace, sounds included; empty: none
  int maxPictures = 1000;
};

// Reads a comma-separated list and appends the times in the order given. An empty item, trailing
// characters or a number outside 0 to 36000 fails the whole list, as does an empty text; items
// read before the failure stay in out.
bool ParseTimes(const std::string& text, std::vector<double>& out) {
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    try {
      size_t used = 0;
      const double t = std::stod(item, &used);
      // stod stops at the first character it cannot use, so "3s" gives 3 with used 1 of 2 and is
      // refused. The negated comparison also refuses NaN, which t < 0.0 would let through.
      if (used != item.size() || !(t >= 0.0) || t > 36000.0) return false;
      out.push_back(t);
    } catch (...) {
      return false;
    }
  }
  return !out.empty();
}

std::string FileName(double t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "frame_%07.2f.png", t);
  return buf;
}

// Returns 2 for bad options or a failed set-up, 1 when there is no offscreen picture or no picture
// was written, and 0 once at least one was. The options are checked before the output folder is
// created, so a refused command leaves nothing behind.
int RunRender(const RenderOptions& o) {
  int w = 0;
  int h = 0;
  std::shared_ptr<engine::ScriptedInputSource> script;
  ScriptExtras extras;
  if (!LoadInputScript(o.input, script, extras)) return 2;
  if (o.size.empty() && extras.screen) {
    w = extras.screen->first;
    h = extras.screen->second;
  } else if (!ParseSize(o.size.empty() ? "540x960" : o.size, w, h)) {
    std::cerr << "stackmen render: --size must be WxH, not \"" << engine::EscapeControls(o.size) << "\"\n";
    return 2;
  }
  std::vector<double> times;
  if (!o.at.empty() && !ParseTimes(o.at, times)) {
    std::cerr << "stackmen render: --at must be game times in seconds, like 0.5,3,10\n";
    return 2;
  }
  // The finite test is needed because NaN is false in each of the comparisons after it. 0 passes,
  // as it means the option is not used.
  if (!std::isfinite(o.every) || o.every > kMaxGameSeconds || o.every < 0.0 || (o.every > 0.0 && o.every < 1.0 / 60.0)) {
    std::cerr << "stackmen render: --every must be at least one frame (1/60 s)\n";
    return 2;
  }
  if (times.empty() && o.every <= 0.0) {
    std::cerr << "stackmen render: give --at T1,T2,... or --every SECONDS\n";
    return 2;
  }
  // With --at also given, the latest of its times can serve as the end, so --seconds is not needed
  // then.
  if (o.every > 0.0 && o.seconds <= 0.0 && times.empty()) {
    std::cerr << "stackmen render: --every needs --seconds to know when to stop\n";
    return 2;
  }
  {
    // Each picture is a file: a long run at a short interval would fill the disk unasked.
    const double last = o.seconds > 0.0 ? o.seconds : (times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
    // The extra 1 is the interval picture at time 0: 10 seconds at 0.5 gives 20 + 1 = 21. An --at
    // time that falls on an interval picture is counted twice here, though the loop takes one
    // picture for both.
    const double count = static_cast<double>(times.size()) + (o.every > 0.0 ? std::floor(last / o.every) + 1.0 : 0.0);
    if (count > o.maxPictures) {
      std::cerr << "stackmen render: this run would write " << static_cast<int64_t>(count) << " pictures, more than "
                << o.maxPictures << " (raise --max-pictures to allow it)\n";
      return 2;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(o.out, ec);
  if (ec || !std::filesystem::is_directory(o.out)) {
    std::cerr << "stackmen render: " << engine::EscapeControls(o.out) << ": cannot create the output folder\n";
    return 2;
  }
  std::string error;
  auto pictures = Pictures::Create(w, h, ModelDirFor(o.game.dataDir), &error);
  if (!pictures) {
    std::cerr << "stackmen render: no offscreen OpenGL picture: " << error << "\n";
    return 1;
  }

  // The stream, the trace and the runtime are declared in this order so that they are destroyed in
  // reverse: the runtime holds a plain pointer to the trace and must go first.
  std::ofstream traceFile;
  std::unique_ptr<Trace> trace;
  if (!o.tracePath.empty()) {
    traceFile.open(o.tracePath, std::ios::out | std::ios::trunc);
    if (!traceFile) {
      std::cerr << "stackmen render: " << engine::EscapeControls(o.tracePath) << ": cannot write the trace\n";
      return 2;
    }
    trace = std::make_unique<Trace>(traceFile);
  }

  GameOptions game = o.game;
  game.screenWidth = w;
  game.screenHeight = h;
  GameRuntime runtime;
  // Attached before Boot so that the trace is already in place during start-up. The pointer is
  // null without --trace.
  runtime.AttachTrace(trace.get());
  if (!runtime.Boot(game, &error)) {
    std::cerr << "stackmen render: " << error << "\n";
    return 2;
  }
  runtime.PlayScript(script, extras);
  if (o.autopilot) runtime.AddInputSource(std::make_shared<Autopilot>());

  // The loop walks the times once with nextAt and never goes back, and times.back() below must be
  // the largest, so both need sorted times.
  std::sort(times.begin(), times.end());
  double end = o.seconds > 0.0 ? o.seconds : (times.empty() ? 0.0 : times.back());
  if (o.seconds <= 0.0 && o.every > 0.0 && !times.empty()) end = times.back();
  const double dt = 1.0 / 60.0;
  size_t nextAt = 0;
  // -1 switches interval pictures off, while 0 makes the first one due at the start.
  double nextEvery = o.every > 0.0 ? 0.0 : -1.0;
  std::vector<std::string> written;
  // A failed picture is reported but does not stop the run. Only paths that were really written
  // reach the summary and decide the exit code.
  auto shoot = [&](double t) {
    const std::string path = (std::filesystem::path(o.out) / FileName(t)).string();
    if (pictures->Shoot(runtime.world(), path)) written.push_back(path);
    else std::cerr << "stackmen render: " << path << ": cannot write the picture\n";
  };
  // Each picture is the first frame at or past its time whose scene has run a frame: the start-up
  // scene loads the level during the first frame, and a scene built at a frame's end has not started.
  uint64_t loads = runtime.sceneLoads();
  bool fresh = true;
  for (uint64_t frame = 0;; ++frame) {
    const double t = runtime.world().time().timeAsDouble;
    // While the scene is fresh, the pass runs a frame without consuming any asked time or testing
    // for the end, so a time that comes due meanwhile stays pending for the first frame that may
    // be shown. Another load during that frame keeps the flag set.
    if (fresh) {
      runtime.Frame(static_cast<float>(dt));
      fresh = runtime.sceneLoads() != loads;
      loads = runtime.sceneLoads();
      continue;
    }
    bool due = false;
    // The small tolerance keeps a frame whose summed time lands just under the asked one from
    // being missed. The loop uses up each time that is due, so 0.501 and 0.51 share one picture at
    // the frame near 0.517.
    while (nextAt < times.size() && times[nextAt] <= t + 1e-9) {
      due = true;
      ++nextAt;
    }
    if (nextEvery >= 0.0 && nextEvery <= t + 1e-9) {
      due = true;
      // Stepping from the planned time and not from t keeps the rounding to frames from adding up:
      // at 0.025 the plan stays 0, 0.025, 0.05, whichever frames show them.
      nextEvery += o.every;
    }
    if (due) shoot(t);
    // Tested after the shot, so a picture due exactly at the end is still taken.
    if (t >= end - 1e-9) break;
    runtime.Frame(static_cast<float>(dt));
    fresh = runtime.sceneLoads() != loads;
    loads = runtime.sceneLoads();
  }
  nlohmann::ordered_json summary;
  summary["result"] = runtime.result();
  summary["level"] = runtime.level();
  summary["template"] = runtime.templateNumber();
  summary["pictures"] = written;
  std::cout << summary.dump() << std::endl;
  return written.empty() ? 1 : 0;
}
}  // namespace

void AddRenderCommand(CLI::App& app, int& exitCode) {
  // The callback shares ownership of the options, because parsing fills them and runs the callback
  // after this function has returned. exitCode is held by reference and must outlive the parsing.
  auto opts = std::make_shared<RenderOptions>();
  CLI::App* cmd = app.add_subcommand("render", "Play without a display and write PNG pictures at chosen game times");
  AddGameOptions(*cmd, opts->game);
  cmd->add_option("--input", opts->input, "Input script: JSON lines of touches and keys");
  cmd->add_flag("--autopilot", opts->autopilot, "Let the built-in player play");
  cmd->add_option("--at", opts->at, "Game times of the pictures, in seconds: T1,T2,...");
  cmd->add_option("--every", opts->every, "A picture every this many game seconds");
  // Zero is allowed here because RunRender reads it as "stop at the last --at time".
  cmd->add_option("--seconds", opts->seconds, "Play this long (default: up to the last picture)")
      ->check(GameSeconds(true));
  cmd->add_option("--max-pictures", opts->maxPictures, "Refuse runs that would write more pictures (default 1000)")
      ->check(CLI::Range(1, 1000000));
  cmd->add_option("--out", opts->out, "Folder for the pictures")->required();
  cmd->add_option("--size", opts->size, "Picture and screen size in pixels, WxH (default: the input script's screen, else 540x960)");
  cmd->add_option("--trace", opts->tracePath, "Write the trace as JSON lines to this file, as sim does");
  cmd->callback([opts, &exitCode] { exitCode = RunRender(*opts); });
}

}  // namespace app
