// A whole chain level that ends on the end blocks: run by the command line, checked with
// `stackmen state`, then played again in-process from the same save.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/save_manager.h"
#include "engine/prefs.h"
#include "game/levelend/diamond_collect.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;

// The game's data with every level template replaced by the short runway level.
void MakeDataRoot(const fs::path& dir) {
  fs::copy(STACKMEN_DATA_DIR, dir, fs::copy_options::recursive);
  const fs::path level = fs::path(STACKMEN_TEST_DIR) / "game/levelend/fixtures/RunwayLevel.json";
  for (const auto& e : fs::directory_iterator(dir / "LevelData"))
    fs::copy_file(level, e.path(), fs::copy_options::overwrite_existing);
}

// Runs the game binary with these arguments (no shell); returns its exit code and stdout.
int RunBinary(const std::vector<std::string>& args, std::string& out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    std::string bin = STACKMEN_BINARY;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

nlohmann::json LastJsonLine(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  const size_t start = text.rfind('\n', end);
  return nlohmann::json::parse(text.substr(start == std::string::npos ? 0 : start + 1, end + 1));
}

TEST(RunwayRun, TowerEndsOnTheBlocksPaysAndTheNextRunStartsFromTheMoney) {
  testing_support::TempDir data;
  testing_support::TempDir save;
  MakeDataRoot(data.path());
  const std::string input = (fs::path(STACKMEN_TEST_DIR) / "game/levelend/fixtures/runway_input.jsonl").string();

  std::string simOut;
  ASSERT_EQ(RunBinary({"sim", "--data", data.path().string(), "--save-dir", save.path().string(), "--level", "3", "--input",
                 input, "--seconds", "30"},
                simOut),
            0)
      << simOut;
  const nlohmann::json summary = LastJsonLine(simOut);
  EXPECT_EQ(summary["result"], "won");
  // The stack starts with 6 figures (the leader and 5 from the starting-stack upgrade): the tower
  // reaches block 6X, which pays 6 × earnings level 1 and becomes the first best.
  EXPECT_EQ(summary["stackSize"], 6);
  EXPECT_EQ(summary["money"], 6);

  std::string stateOut;
  ASSERT_EQ(RunBinary({"state", "--save-dir", save.path().string()}, stateOut), 0);
  const nlohmann::json state = LastJsonLine(stateOut);
  EXPECT_EQ(state["record"]["money"], 6);
  EXPECT_EQ(state["prefs"]["highscore"], 6);

  app::GameOptions options;
  options.dataDir = data.path();
  options.saveDir = save.path();
  testing_support::GameFixture again(options);
  again.Boot();
  again.Frames(3);
  game::DiamondCollect* counter = game::DiamondCollect::instance.Get();
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->diamondCount, 6);
  ASSERT_NE(counter->diamondCountTxt.Get(), nullptr);
  EXPECT_EQ(counter->diamondCountTxt->text, "6");
}

TEST(RunwayRun, TowerPausesWithoutAFingerAndEndsOnce) {
  testing_support::TempDir data;
  MakeDataRoot(data.path());
  app::GameOptions options;
  options.dataDir = data.path();
  options.level = 3;
  testing_support::GameFixture g(options);
  g.Boot();
  g.Frames(5);
  g.input().Down({540.0f, 600.0f});
  g.Seconds(5.5f);  // the leader has reached the finish line; the figures line up for the climb
  engine::World& w = g.runtime().world();
  auto dummyY = [&] { return w.Find("LevelEndCamTarget")->transform().position().y; };
  const float top = dummyY();
  g.input().Up({540.0f, 600.0f});
  g.Seconds(3.5f);
  EXPECT_FLOAT_EQ(dummyY(), top) << "the climb waits for a finger";
  // The counter above the stack keeps the figures during the tower (the city balance would read 0).
  game::StackingManager* sm = game::StackingManager::instance.Get();
  ASSERT_TRUE(sm && sm->isEnded && sm->countText.Get());
  EXPECT_EQ(sm->countText->text, "6");
  // The tap-and-hold hint stays up while the climb waits for the finger.
  game::CameraFollow* cam = game::CameraFollow::instance.Get();
  ASSERT_TRUE(cam && cam->tapHoldUI.Get());
  EXPECT_TRUE(cam->tapHoldUI->activeInHierarchy());
  EXPECT_EQ(g.CountLog("Dummy collided :Block2"), 0u);
  EXPECT_EQ(g.CountLog("daskalşdsasdsagksadjgk"), 0u);
  g.input().Down({540.0f, 600.0f});
  g.Seconds(3.0f);
  EXPECT_FALSE(cam->tapHoldUI->activeInHierarchy());
  EXPECT_EQ(g.CountLog("daskalşdsasdsagksadjgk"), 1u);
  EXPECT_EQ(g.CountLog("Dummy collided :Block6"), 1u);
  // A second finish does nothing: the stack has ended.
  auto* figure = w.FindWithTag("StackMan");
  ASSERT_NE(figure, nullptr);
  figure->GetComponent<game::PlacementBehaviour>()->TriggerTheFinish();
  g.Seconds(4.0f);
  EXPECT_EQ(g.CountLog("daskalşdsasdsagksadjgk"), 1u);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("highscore", 0), 6);
}

TEST(RunwayRun, BankedMoneySurvivesAReloadRightAfterThePayment) {
  testing_support::GameFixture g;
  g.Boot();
  g.Frames(3);
  game::DiamondCollect* counter = game::DiamondCollect::instance.Get();
  ASSERT_NE(counter, nullptr);
  const int32_t before = game::SaveManager::instance->money;
  counter->LevelEndDiamond(75);
  g.runtime().world().LoadScene("Game");
  g.Frames(3);
  ASSERT_NE(game::SaveManager::instance.Get(), nullptr);
  EXPECT_EQ(game::SaveManager::instance->money, before + 75);
  EXPECT_EQ(game::DiamondCollect::instance->diamondCountTxt->text, std::to_string(before + 75));
}

}  // namespace
