// The stackmen command on hostile arguments, remote values and level data, as a child process:
// each is refused with one line and exit 2 (1 for a checker finding), or played to a result
// with the faulty value replaced by its default.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process.h"
#include "support/game_fixture.h"

namespace {

using hardening::RunProcess;
using hardening::RunResult;
using testing_support::TempDir;

// Empty lines are dropped and a last line without a newline still counts: "a\n\nb" gives "a" and
// "b". The line counts checked below therefore ignore blank lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    if (nl > pos) out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

// The binary goes first, as a process expects. Each argument stays an element of its own, so an
// empty value such as the one after --save-dir is kept.
std::vector<std::string> Command(const std::vector<std::string>& args) {
  std::vector<std::string> full = {STACKMEN_BINARY};
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

// The errorPart must appear in the first line of the error output, not just somewhere in it.
struct Refusal {
  const char* label;
  std::vector<std::string> args;  // after the binary; "SAVE" and "DIR" stand for temporary folders
  int exitCode;
  const char* errorPart;
};

TEST(HostileArguments, EachIsRefusedWithOneLine) {
  TempDir dir;
  // The line is valid JSON and 1e39 fits a double, but it is above the largest float, about
  // 3.4e38. The temporary stream closes at the end of the statement, so the file is complete
  // before a child process reads it.
  std::ofstream(dir.path() / "far.jsonl") << "{\"t\":0,\"touch\":\"down\",\"x\":1e39,\"y\":5}\n";
  const std::string save = (dir.path() / "save").string();
  const std::string script = (dir.path() / "far.jsonl").string();
  // Opening /dev/full succeeds and writing to it fails as if the disk were full, so the trace
  // cases test the write and not the open. The render case asks for 3600 / 0.02 = 180000 pictures.
  const std::vector<Refusal> cases = {
      {"sim --seconds 1e20 (ran 0 frames and said nothing)", {"sim", "--seconds", "1e20"}, 2, "--seconds"},
      {"sim --seconds nan", {"sim", "--seconds", "nan"}, 2, "--seconds"},
      {"sim --seconds inf", {"sim", "--seconds", "inf"}, 2, "--seconds"},
      {"sim --fps nan", {"sim", "--fps", "nan"}, 2, "--fps"},
      {"soak --level-seconds inf", {"soak", "--level-seconds", "inf"}, 2, "--level-seconds"},
      {"soak --fps 1e300", {"soak", "--fps", "1e300"}, 2, "--fps"},
      {"render without a picture cap", {"render", "--out", "DIR/pics", "--every", "0.02", "--seconds", "3600"}, 2,
       "--max-pictures"},
      {"render --every nan", {"render", "--out", "DIR/pics", "--every", "nan", "--seconds", "2"}, 2, "--every"},
      {"--save-dir \"\" (the player's real save)", {"sim", "--save-dir", ""}, 2, "--save-dir"},
      {"state --save-dir \"\"", {"state", "--save-dir", ""}, 2, "--save-dir"},
      {"--input naming a folder", {"sim", "--input", "DIR"}, 2, "is a folder"},
      {"a touch at x = 1e39", {"sim", "--input", script}, 2, "must be within"},
      {"a trace that cannot be written", {"sim", "--seconds", "2", "--trace", "/dev/full"}, 2, "cannot write the trace"},
      {"a soak trace that cannot be written", {"soak", "--levels", "1", "--trace", "/dev/full"}, 2,
       "cannot write the trace"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args;
    for (std::string a : c.args) {
      // Only a leading DIR is replaced, so "DIR/pics" becomes the temporary folder followed by
      // "/pics".
      if (a.rfind("DIR", 0) == 0) a = dir.path().string() + a.substr(3);
      args.push_back(a);
    }
    // Cases that bring their own --save-dir keep it, since its empty value is what they test. The
    // other commands get a folder inside the temporary one, which keeps their saves out of the
    // way.
    const bool hasSave = std::find(args.begin(), args.end(), "--save-dir") != args.end();
    if (!hasSave && args[0] != "state") args.insert(args.end(), {"--save-dir", save});
    const RunResult r = RunProcess(Command(args));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::vector<std::string> err = Lines(r.err);
    // This has to stop the test when there is no output, because the next check reads the first
    // line.
    ASSERT_FALSE(err.empty());
    EXPECT_NE(err[0].find(c.errorPart), std::string::npos) << r.err;
    EXPECT_LE(err.size(), 2u) << r.err;  // the argument parser adds its "Run with --help" line
  }
}

TEST(HostileRemoteValues, EachOutOfRangeValueIsNamedAndTheLevelStillEnds) {
  TempDir dir;
  // 1e8 enemies ran the machine out of memory; zero, negative or huge speeds left every level
  // without a result.
  const std::string remote = (dir.path() / "remote.json").string();
  // The two raw strings join into one JSON object. All five AI_Count entries are out of range, yet
  // the test expects one line for the whole option, which gives three lines for three options.
  std::ofstream(remote) << R"({"AI_Options":{"AI_Count":[100000000,100000000,100000000,100000000,100000000]},)"
                        << R"("MoveSpeed":0,"SwerveSpeed":1e30})";
  for (const char* level : {"5", "1"}) {
    SCOPED_TRACE(std::string("level ") + level);
    // Each level gets a save folder named after it, so the second run does not start from progress
    // the first one saved.
    const RunResult r = RunProcess(Command({"sim", "--level", level, "--autopilot", "--seconds", "120", "--remote",
                                            remote, "--save-dir", (dir.path() / level).string()}));
    // Unlike a bad argument, a bad remote value does not stop the command: it must still exit with
    // 0 and print its summary.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With exceptions turned off, text that is not JSON gives a discarded value. The object check
    // then fails and prints the output, where a throw would hide it.
    const nlohmann::json summary = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << r.out;
    EXPECT_NE(summary.value("result", ""), "none") << r.out;
    const std::vector<std::string> err = Lines(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;
    // The lines are expected in this fixed order, so reporting the options in another order fails
    // the test even if each one is named.
    EXPECT_NE(err[0].find("\"AI_Options\" has 100000000 in AI_Count"), std::string::npos) << err[0];
    EXPECT_NE(err[1].find("\"MoveSpeed\" = 0 is outside"), std::string::npos) << err[1];
    EXPECT_NE(err[2].find("\"SwerveSpeed\" = 1e+30 is outside"), std::string::npos) << err[2];
  }
}

TEST(HostileLevelData, TheCheckerRefusesWhatCannotPlay) {
  TempDir dir;
  dir.Write("scenes/Game.json", R"({"objects":[]})");
  // A gate of two billion figures aborted with bad_alloc.
  dir.Write("LevelData/Level1.json", R"({"name":"L","components":[{"type":"StackingManager"},{"type":"PlayerMovement"}],
    "children":[{"name":"Gate","components":[{"type":"StageGateBehaviour","fields":{"MyNumber":2147483647}}]}]})");
  // Prefabs that each hold the next one twice: two to the sixteenth objects.
  for (int i = 0; i < 16; ++i) {
    // P0 to P15 each name the next prefab twice, so P0 alone unfolds into 65536 copies of P16.
    // Seventeen tiny files thus pass the limit of 20000 objects without any cycle.
    const std::string next = "prefabs/P" + std::to_string(i + 1);
    dir.Write("prefabs/P" + std::to_string(i) + ".json",
              R"({"name":"P","children":[{"prefab":")" + next + R"("},{"prefab":")" + next + R"("}]})");
  }
  // The leaf ends the chain, so no prefab is missing and the size is the only thing left to object
  // to in level 2.
  dir.Write("prefabs/P16.json", R"({"name":"Leaf"})");
  dir.Write("LevelData/Level2.json", R"({"name":"L","components":[{"type":"StackingManager"},{"type":"PlayerMovement"}],
    "children":[{"prefab":"prefabs/P0"}]})");
  // Both levels are checked in one run, so the finding in level 1 must not keep the checker from
  // reaching level 2.
  const RunResult r = RunProcess(Command({"check", dir.path().string()}), {});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // The finding names the file, the object path, the component and the field. The number is
  // printed with six significant digits, so 2147483647 appears as 2.14748e+09.
  EXPECT_NE(r.out.find("LevelData/Level1.json: L/Gate: StageGateBehaviour.MyNumber: 2.14748e+09 is outside [0, 1000]"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("more than 20000 objects"), std::string::npos) << r.out;
}

}  // namespace
