// The desk key A in a city visit, end to end through the command line: one pet claimed, and the
// saved record says so.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace {

std::string Stackmen(const std::string& args) {
  std::string out;
  FILE* p = popen((std::string(STACKMEN_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PetKey, KeyAInTheCityClaimsOnePetThatTheStateShows) {
  testing_support::TempDir dir;
  const std::string input = (dir.path() / "keys.jsonl").string();
  std::ofstream(input) << "{\"t\":18.0,\"key\":\"A\"}\n";
  const std::string save = (dir.path() / "save").string();
  const std::string trace = (dir.path() / "trace.jsonl").string();
  Stackmen("sim --level 6 --seed 1 --autopilot --ads not-ready --input " + input + " --save-dir " + save + " --trace " + trace);
  std::ifstream in(trace);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Count(lines, "\"name\":\"idle_level_start\""), 1u);
  EXPECT_EQ(Count(lines, "_claimed\""), 1u);
  EXPECT_EQ(Count(lines, "\"name\":\"pet_dog_claimed\""), 1u);
  const std::string state = Stackmen("state --save-dir " + save);
  EXPECT_NE(state.find("\"petClaimOrder\":1"), std::string::npos) << state;
  EXPECT_EQ(Count(state, "Claim\":true"), 1u) << state;  // one pet owned, no mount
  EXPECT_NE(state.find("\"isDog\":true"), std::string::npos) << state;
  EXPECT_EQ(Count(state, "\":true"), 3u) << state;  // isDog, isDogClaim and the vibration switch
}

}  // namespace
