// The command line's own contract: the version line and the usage when no subcommand is given.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// The start-up scene loads the level during the first frame: a picture at time 0 shows the level
// (its template is known, and the picture holds far more than a plain sky).
TEST(Cli, RenderAtTimeZeroShowsTheLoadedLevel) {
  namespace fs = std::filesystem;
  std::string dirTemplate = (fs::temp_directory_path() / "stackmen-first-XXXXXX").string();
  ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
  const fs::path dir = dirTemplate;
  const Ran r = Stackmen("render --at 0 --level 1 --size 180x320 --data " + std::string(STACKMEN_DATA_DIR) +
                         " --save-dir " + (dir / "save").string() + " --out " + (dir / "pics").string());
  ASSERT_EQ(r.status, 0) << r.out;
  const auto summary = nlohmann::json::parse(r.out.substr(r.out.rfind('{')));
  EXPECT_EQ(summary["template"], 1);
  ASSERT_EQ(summary["pictures"].size(), 1u);
  // A sky-only picture of this size packs into about 6 KB; the level with its screen into about 19 KB.
  EXPECT_GT(fs::file_size(summary["pictures"][0].get<std::string>()), 12000u);
  fs::remove_all(dir);
}

// Printing the save only reads it: a save of the older layout comes out whole and is left as it was
// (the game upgrades it when it opens it), and a missing folder is not made.
TEST(Cli, StatePrintsASaveWithoutChangingIt) {
  namespace fs = std::filesystem;
  std::string dirTemplate = (fs::temp_directory_path() / "stackmen-state-XXXXXX").string();
  ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
  const fs::path dir = dirTemplate;
  const fs::path save = dir / "stackmen.db";
  fs::copy_file(fs::path(STACKMEN_TEST_DIR) / "fuzz" / "corpus" / "store" / "save.db", save);
  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes(save);
  const Ran r = Stackmen("state --save-dir " + dir.string());
  ASSERT_EQ(r.status, 0) << r.out;
  const auto dump = nlohmann::json::parse(r.out.substr(r.out.rfind("{\"prefs\"")));
  EXPECT_EQ(dump["record"]["money"], 1250) << r.out;
  EXPECT_EQ(dump["prefs"]["SceneSaved"], 4) << r.out;
  EXPECT_EQ(bytes(save), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  const fs::path empty = dir / "empty";
  const Ran none = Stackmen("state --save-dir " + empty.string());
  EXPECT_EQ(none.status, 0) << none.out;
  EXPECT_EQ(none.out, "{\"prefs\":{},\"record\":{}}\n");
  EXPECT_FALSE(fs::exists(empty));
  fs::remove_all(dir);
}

}  // namespace
