#pragma once
// Each subcommand of `stackmen` lives in its own file and adds itself to the CLI here.
// exitCode is set by the subcommand's callback: 0 success, 1 a finding (check), 2 bad arguments or input.
#include <CLI/CLI.hpp>

namespace app {
// (subcommands are declared here as they are added)
}  // namespace app
