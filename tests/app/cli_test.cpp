// The command line's own contract: the version line and the usage when no subcommand is given.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Ran {
  int status = -1;
  std::string out;
};

Ran Stackmen(const std::string& args) {
  Ran r;
  const std::string command = std::string(STACKMEN_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

TEST(Cli, VersionIsOneLineAndExitsZero) {
  const Ran r = Stackmen("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("stackmen ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

TEST(Cli, NoSubcommandPrintsTheUsageAndExitsTwo) {
  const Ran r = Stackmen("");
  EXPECT_EQ(r.status, 2);
  for (const char* sub : {"sim", "play", "render", "check", "state", "soak"})
    EXPECT_NE(r.out.find(sub), std::string::npos) << sub << " missing from the usage:\n" << r.out;
}

TEST(Cli, AnUnknownSubcommandIsABadArgument) { EXPECT_EQ(Stackmen("fly").status, 2); }

}  // namespace
