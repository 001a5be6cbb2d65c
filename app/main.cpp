#include "app/src/commands.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  CLI::App cli{"stackmen: a one-finger 3D runner"};
  cli.require_subcommand(1);
  int exitCode = 0;
  app::AddSimCommand(cli, exitCode);
  app::AddRenderCommand(cli, exitCode);
  app::AddPlayCommand(cli, exitCode);
  app::AddStateCommand(cli, exitCode);
  app::AddCheckCommand(cli, exitCode);
  app::AddSoakCommand(cli, exitCode);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = cli.exit(e);
    return rc == 0 ? 0 : 2;
  } catch (const std::exception& e) {
    std::cerr << "stackmen: " << e.what() << "\n";
    return 2;
  }
  return exitCode;
}
