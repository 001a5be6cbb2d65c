#include "runtime/commands.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  // A file-size limit would otherwise kill the game mid-save; the write fails instead and the store
  // reports it like any failed save.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App cli{"stackmen: a one-finger 3D runner"};
  cli.set_version_flag("--version", std::string("stackmen ") + STACKMEN_VERSION);
  // At most one subcommand; none at all is handled below so it gets the usage, not a parse error.
  cli.require_subcommand(0, 1);
  int exitCode = 0;
  app::AddSimCommand(cli, exitCode);
  app::AddRenderCommand(cli, exitCode);
  app::AddPlayCommand(cli, exitCode);
  app::AddStateCommand(cli, exitCode);
  app::AddCheckCommand(cli, exitCode);
  app::AddSoakCommand(cli, exitCode);
  try {
    cli.parse(argc, argv);
    if (cli.get_subcommands().empty()) {
      std::cerr << cli.help();
      return 2;
    }
  } catch (const CLI::ParseError& e) {
    const int rc = cli.exit(e);
    return rc == 0 ? 0 : 2;
  } catch (const std::exception& e) {
    std::cerr << "stackmen: " << e.what() << "\n";
    return 2;
  }
  return exitCode;
}
