// `stackmen check` prints the checker's lines and exits 0, 1 or 2; data that cannot be played is a
// finding too.
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include "runtime/commands.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Runs `stackmen check ARGS...` in-process; returns the exit code and what went to stdout.
std::pair<int, std::string> RunCli(std::vector<std::string> args) {
  CLI::App cli{"stackmen"};
  cli.require_subcommand(1);
  int exitCode = 0;
  // Handed over before parsing and read after it, so exitCode has to live as long as cli.
  app::AddCheckCommand(cli, exitCode);
  args.insert(args.begin(), "check");
  // The pointers lead into the strings of args, so args must not change from here on; that is why
  // "check" is inserted first.
  std::vector<const char*> argv{"stackmen"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  // Whatever the command prints to std::cout lands in out. The old buffer has to be put back
  // before out is destroyed, or std::cout would keep a dangling one.
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  try {
    cli.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError&) {
    // Any parse error becomes 2, in place of the library's own exit codes.
    exitCode = 2;
  }
  std::cout.rdbuf(old);
  return {exitCode, out.str()};
}

TEST(CheckCommandTest, PrintsFaultLinesAndExitsZeroOneOrTwo) {
  TempDir dir;
  // A material and a Game scene make a folder without findings, so the next three runs must print
  // nothing and return 0, whether the folder comes bare, through --data or with a single file
  // named.
  dir.Write("materials/Stick.json", R"({"shader":"toony"})");
  dir.Write("scenes/Game.json", R"({"objects":[{"name":"Menu","tag":"StackMan","children":[{"name":"WinUI"}]}]})");
  EXPECT_EQ(RunCli({dir.path().string()}), std::make_pair(0, std::string()));
  EXPECT_EQ(RunCli({"--data", dir.path().string()}), std::make_pair(0, std::string()));
  EXPECT_EQ(RunCli({"--data", dir.path().string(), (dir.path() / "scenes/Game.json").string()}),
            std::make_pair(0, std::string()));

  // Both components a level needs are present, so the unknown class is the only finding and the
  // output can be compared whole.
  dir.Write("LevelData/Level1.json",
            R"({"name":"L","components":[{"type":"NoSuchComponent"},{"type":"StackingManager"},{"type":"PlayerMovement"}]})");
  EXPECT_EQ(RunCli({dir.path().string()}),
            std::make_pair(1, std::string("LevelData/Level1.json: L: unknown component class \"NoSuchComponent\"\n")));
  // Only the file asked for.
  EXPECT_EQ(RunCli({"--data", dir.path().string(), (dir.path() / "scenes").string()}),
            std::make_pair(0, std::string()));

  // Missing folders, a file outside the data folder and an unknown option give 2, which keeps bad
  // arguments apart from findings, which give 1.
  EXPECT_EQ(RunCli({(dir.path() / "nothing-here").string()}).first, 2);
  EXPECT_EQ(RunCli({"--data", (dir.path() / "nothing-here").string()}).first, 2);
  TempDir other;
  other.Write("a.json", "{}");
  EXPECT_EQ(RunCli({"--data", dir.path().string(), (other.path() / "a.json").string()}).first, 2);
  EXPECT_EQ(RunCli({"--no-such-option"}).first, 2);
}

// Data that loads cleanly but cannot be played is a finding too.
TEST(CheckCommandTest, AFolderThatCannotBePlayedIsAFinding) {
  // Each make puts one fault into a fresh folder, and fault is the text that must appear somewhere
  // in the output.
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> make;
    const char* fault;
  };
  const std::vector<Case> cases = {
      {"no Game scene", [](const TempDir& d) { d.Write("materials/Stick.json", R"({"shader":"toony"})"); },
       "scenes/Game.json: missing"},
      {"a template that is a folder",
       [](const TempDir& d) { std::filesystem::create_directories(d.path() / "LevelData" / "Level2.json"); },
       "Level2.json: a folder where a data file belongs"},
      {"no stack manager",
       [](const TempDir& d) { d.Write("LevelData/Level1.json", R"({"name":"L","components":[{"type":"PlayerMovement"}]})"); },
       "LevelData/Level1.json: no StackingManager component"},
      {"no player",
       [](const TempDir& d) { d.Write("LevelData/Level1.json", R"({"name":"L","components":[{"type":"StackingManager"}]})"); },
       "LevelData/Level1.json: no PlayerMovement component"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The label decides, so renaming that case means changing this line too. The others get an
    // empty scene, as otherwise the missing scene alone would give exit code 1.
    if (std::string(c.label) != "no Game scene") dir.Write("scenes/Game.json", R"({"objects":[]})");
    c.make(dir);
    const auto [code, out] = RunCli({dir.path().string()});
    EXPECT_EQ(code, 1);
    // A substring is enough, so further findings or a longer path before the file name do no harm.
    EXPECT_NE(out.find(c.fault), std::string::npos) << out;
  }
}

}  // namespace
