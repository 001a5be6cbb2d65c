#pragma once
// Each subcommand of `stackmen` lives in its own file and adds itself to the CLI here.
// exitCode is set by the subcommand's callback: 0 success, 1 a finding (check), 2 bad arguments or input.
#include <cstdint>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace engine {
class ScriptedInputSource;
}

namespace app {

struct GameOptions;
struct ScriptExtras;
class GameRuntime;
// The options every game-running subcommand shares (--save-dir, --level, --remote, --seed...).
void AddGameOptions(CLI::App& cmd, GameOptions& options);
// A path option that must not be given as "" (where empty would mean a default).
CLI::Validator NonEmptyPath();
// Game seconds given on the command line: finite, above 0 (or 0 when allowed), at most kMaxGameSeconds.
constexpr double kMaxGameSeconds = 36000.0;
CLI::Validator GameSeconds(bool allowZero = false);
// "WxH" in pixels.
bool ParseSize(const std::string& text, int& w, int& h);
// The one-line JSON summary a game-running subcommand prints when it ends.
std::string RunSummary(const GameRuntime& runtime, uint64_t frames);
// The input script of --input and its extras; false after printing its one-line error (empty path: none, ok).
bool LoadInputScript(const std::string& path, std::shared_ptr<engine::ScriptedInputSource>& out, ScriptExtras& extras);

void AddSimCommand(CLI::App& app, int& exitCode);
void AddRenderCommand(CLI::App& app, int& exitCode);
void AddPlayCommand(CLI::App& app, int& exitCode);
void AddStateCommand(CLI::App& app, int& exitCode);
void AddCheckCommand(CLI::App& app, int& exitCode);
void AddSoakCommand(CLI::App& app, int& exitCode);
}  // namespace app
