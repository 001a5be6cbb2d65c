// Sound through the command line: `stackmen play` under Xvfb with SDL's disk audio driver, whose
// file holds what the device was given; a window without an audio device plays on silently; and
// `render`, which opens no audio, writes the sounds into its trace.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

using testing_support::Slurp;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const fs::path dir = rest.substr(0, colon);
    if (!dir.empty() && access((dir / program).c_str(), X_OK) == 0) return true;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

// Runs args with extra environment variables; stdout and stderr go to files. The exit status.
int RunWithEnv(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
        const fs::path& out, const fs::path& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Window {
  int16_t peak = 0;
  double rms = 0.0;
};

// The disk driver writes the device's stream raw: 16-bit stereo at 44.1 kHz, as the game opens it.
std::vector<Window> Windows(const std::string& raw, double seconds) {
  std::vector<int16_t> s(raw.size() / 2);
  std::copy_n(raw.data(), s.size() * 2, reinterpret_cast<char*>(s.data()));
  const auto per = static_cast<size_t>(seconds * 44100.0 * 2.0);
  std::vector<Window> out;
  for (size_t i = 0; i + per <= s.size(); i += per) {
    Window w;
    double sum = 0.0;
    for (size_t k = i; k < i + per; ++k) {
      w.peak = std::max<int16_t>(w.peak, static_cast<int16_t>(std::abs(static_cast<int>(s[k]))));
      sum += static_cast<double>(s[k]) * s[k];
    }
    w.rms = std::sqrt(sum / static_cast<double>(per));
    out.push_back(w);
  }
  return out;
}

std::vector<std::string> PlayLevel1(const TempDir& dir, double seconds) {
  return {"xvfb-run", "-a", STACKMEN_BINARY, "play", "--level", "1", "--autopilot", "--quit-after",
          std::to_string(seconds), "--data", STACKMEN_DATA_DIR, "--save-dir", (dir.path() / "save").string()};
}

TEST(DiskAudio, PlayWritesTheMusicAndTheGateSoundsOfLevel1) {
  ASSERT_TRUE(OnPath("xvfb-run")) << "xvfb-run is not on PATH: install xvfb (scripts/install-deps.sh); this check needs a window";
  TempDir dir;
  const fs::path raw = dir.path() / "audio.raw";
  const int status = RunWithEnv(PlayLevel1(dir, 6.0), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw.string()}},
                         dir.path() / "out.txt", dir.path() / "err.txt");
  const std::string err = Slurp(dir.path() / "err.txt");
  ASSERT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("no audio device"), std::string::npos) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;

  // The device opens before the scene has loaded, and a loaded machine takes a while to load it: the
  // run's sound starts at the first sample that is not silence.
  std::string audio = Slurp(raw);
  size_t start = 0;
  while (start + 1 < audio.size() &&
         std::abs(static_cast<int>(static_cast<int16_t>(static_cast<uint8_t>(audio[start]) |
                                                        static_cast<uint8_t>(audio[start + 1]) << 8))) < 64)
    start += 2;
  audio.erase(0, start - start % 4);  // whole stereo frames
  const std::vector<Window> seconds = Windows(audio, 1.0);
  ASSERT_GE(seconds.size(), 4u) << "the device got less than 4 s of audio after the music began";
  // The music loop sounds through every second of the run.
  for (size_t i = 0; i < seconds.size(); ++i) EXPECT_GT(seconds[i].rms, 200.0) << "second " << i << " is silent";
  // The plus gates (about 3 s and 5 s in) stand out well above the quiet music.
  std::vector<int16_t> peaks;
  for (const Window& w : Windows(audio, 0.05)) peaks.push_back(w.peak);
  std::vector<int16_t> sorted = peaks;
  std::sort(sorted.begin(), sorted.end());
  const int16_t musicPeak = sorted[sorted.size() / 2];
  const int16_t loudest = sorted.back();
  EXPECT_GT(loudest, 2 * musicPeak) << "no effect rose above the music (median peak " << musicPeak << ")";
}

TEST(DiskAudio, AWindowWithoutAnAudioDeviceSaysSoOnceAndPlaysOn) {
  ASSERT_TRUE(OnPath("xvfb-run")) << "xvfb-run is not on PATH: install xvfb (scripts/install-deps.sh); this check needs a window";
  TempDir dir;
  const int status = RunWithEnv(PlayLevel1(dir, 1.0), {{"SDL_AUDIODRIVER", "no-such-driver"}}, dir.path() / "out.txt",
                         dir.path() / "err.txt");
  const std::string err = Slurp(dir.path() / "err.txt");
  ASSERT_EQ(status, 0) << err;
  const std::string line = "stackmen play: no audio device (";
  const size_t first = err.find(line);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("no audio device", first + line.size()), std::string::npos) << "said more than once: " << err;
  EXPECT_NE(Slurp(dir.path() / "out.txt").find("\"frames\":"), std::string::npos) << "no run summary";
}

TEST(RenderTrace, HoldsTheSoundsTheGameStartsWithoutAnyDevice) {
  TempDir dir;
  const fs::path trace = dir.path() / "trace.jsonl";
  // A driver that does not exist: render must not even try to open audio.
  const int status = RunWithEnv({STACKMEN_BINARY, "render", "--out", (dir.path() / "pics").string(), "--at", "3.5",
                                 "--level", "1", "--autopilot", "--size", "180x320", "--data", STACKMEN_DATA_DIR,
                                 "--save-dir", (dir.path() / "save").string(), "--trace", trace.string()},
                                {{"SDL_AUDIODRIVER", "no-such-driver"}}, dir.path() / "out.txt", dir.path() / "err.txt");
  const std::string err = Slurp(dir.path() / "err.txt");
  ASSERT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("audio"), std::string::npos) << err;
  std::vector<std::string> names;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const auto j = nlohmann::json::parse(line);
    if (j["type"] == "sound") names.push_back(j["name"]);
  }
  // The run's music from the start screen, then the first plus gate at about 2.9 s.
  EXPECT_EQ(names, (std::vector<std::string>{"music_run", "gate_plus"}));
}

}  // namespace
