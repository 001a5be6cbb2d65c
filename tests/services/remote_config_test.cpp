/*
 * Checks how RemoteConfig loads JSON from a file or a text and answers typed reads with either the
 * stored value or the default given by the caller. The fixture keeps a Services alive, gathers its
 * log lines and gets the config through GetInstance(), so that reports can be counted and matched.
 * A test loads first and reads afterwards. A refused load returns false and logs one line, while a
 * value of the wrong type or outside its range is reported when it is read, once per key.
 */
#include <ostream>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/services.h"

namespace {

using services::RemoteConfig;
using services::Services;

constexpr const char* kLevelOptionsDefault =
    R"({"uniqueLevels":[1,2,3,4,5,6,7,8,9,10,11,12],"recurringLevels":[4,5,6,7,8,9,10,11,12]})";

// Members are built in the order they are declared, and that order matters: config_ is fetched by
// GetInstance(), which dies when no Services exists, so services_ must come before it.
class RemoteConfigTest : public testing::Test {
 protected:
  RemoteConfigTest() {
    // The callback holds this fixture's address and copies each line, since a string_view does not
    // own its text.
    services_.SetLog([this](std::string_view line) { lines_.emplace_back(line); });
  }

  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before a test loads it. An existing file of the same name is overwritten.
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::path(testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  Services services_;
  std::vector<std::string> lines_;
  RemoteConfig& config_ = RemoteConfig::GetInstance();
};

// LevelOptions_V6 is a JSON string with escaped JSON inside, and Get returns it unescaped. The
// last two keys are absent from the file: they give their defaults and log nothing, because
// absence is not a fault.
TEST_F(RemoteConfigTest, GoodFileGivesItsValuesAndDefaultsForTheRest) {
  const auto path = Write("remote_good.json", R"({
    "InterstitialFrequency": 45.5, "InterstitialStartLevel": 3, "MoveSpeed": 5,
    "OribelInput": true, "LevelOptions_V6": "{\"uniqueLevels\":[1,2]}"})");
  ASSERT_TRUE(config_.LoadFile(path));
  EXPECT_FLOAT_EQ(config_.GetFloat("InterstitialFrequency", 30.0f), 45.5f);
  EXPECT_EQ(config_.GetInt("InterstitialStartLevel", 2), 3);
  EXPECT_FLOAT_EQ(config_.GetFloat("MoveSpeed", 4.2f), 5.0f);  // an integer serves as a float
  EXPECT_TRUE(config_.GetBool("OribelInput", false));
  EXPECT_EQ(config_.Get("LevelOptions_V6", kLevelOptionsDefault), R"({"uniqueLevels":[1,2]})");
  EXPECT_EQ(config_.Get("AI_Options", "dflt"), "dflt");
  EXPECT_EQ(config_.GetInt("ArcadeExtraStackAmount", 100), 100);
  EXPECT_TRUE(lines_.empty());
}

// A value written as a nested object or array comes back from Get as compact text. The blanks are
// gone but the keys keep the order of the file: uniqueLevels stays ahead of recurringLevels, which
// sorting would reverse.
TEST_F(RemoteConfigTest, JsonKeyAsNestedObjectBecomesItsText) {
  ASSERT_TRUE(config_.LoadText(R"({"LevelOptions_V6": {"uniqueLevels":[3,1],"recurringLevels":[2]},
                                   "AI_Options": [1, 2]})",
                               "remote.json"));
  EXPECT_EQ(config_.Get("LevelOptions_V6", ""), R"({"uniqueLevels":[3,1],"recurringLevels":[2]})");
  EXPECT_EQ(config_.Get("AI_Options", ""), "[1,2]");
}

// One way for a load to fail: label names the test, name is the file under the temp folder, and
// fault is a piece of text the log line must contain.
struct BadFile {
  const char* label;
  const char* name;
  const char* text;  // nullptr: the file does not exist; "/": it is a folder
  const char* fault;
};
// Printed by its label, so test names stay readable and the same from run to run.
[[maybe_unused]] void PrintTo(const BadFile& c, std::ostream* os) { *os << c.label; }


class RemoteConfigBadFileTest : public RemoteConfigTest, public testing::WithParamInterface<BadFile> {};

TEST_P(RemoteConfigBadFileTest, OneLineNamingFileAndFaultThenDefaults) {
  // Values from an earlier good load must not survive a failed one.
  ASSERT_TRUE(config_.LoadText(R"({"MoveSpeed": 9})", "earlier.json"));
  const BadFile& bad = GetParam();
  // A std::string must not be built from a null pointer, so nullptr becomes an empty text here;
  // the branches below still test bad.text itself.
  const std::string text = bad.text != nullptr ? bad.text : "";
  auto path = std::filesystem::path(testing::TempDir()) / bad.name;
  if (bad.text == nullptr) {
    // A file left by an earlier run would turn this case into another one. Removing a path that
    // does not exist is not an error.
    std::filesystem::remove(path);
  } else if (text == "/") {
    std::filesystem::create_directories(path);
  } else {
    path = Write(bad.name, text);
  }
  EXPECT_FALSE(config_.LoadFile(path));
  // The earlier good load logged nothing, so the single line belongs to the failed one.
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find(path.string()), std::string::npos) << lines_[0];
  EXPECT_NE(lines_[0].find(bad.fault), std::string::npos) << lines_[0];
  EXPECT_EQ(lines_[0].find('\n'), std::string::npos);
  // Reading 4.2 and not 9 shows that the failed load dropped the values of the earlier one.
  EXPECT_FLOAT_EQ(config_.GetFloat("MoveSpeed", 4.2f), 4.2f);
  EXPECT_EQ(config_.Get("LevelOptions_V6", kLevelOptionsDefault), kLevelOptionsDefault);
}

// The array case is valid JSON and is refused only because the top level must be an object. The
// lambda makes the label the end of each test name, as in ".../Missing".
INSTANTIATE_TEST_SUITE_P(Files, RemoteConfigBadFileTest,
                         testing::Values(BadFile{"Missing", "remote_missing.json", nullptr, "cannot read"},
                                         BadFile{"Malformed", "remote_malformed.json", "{\"MoveSpeed\": 5,\n", "cannot parse"},
                                         BadFile{"NotAnObject", "remote_array.json", "[1, 2]", "not a JSON object"},
                                         BadFile{"Folder", "remote_folder.json", "/", "cannot read"}),
                         [](const auto& param) { return std::string(param.param.label); });

// Nothing is converted to fit: "3" is no integer, 1 is no bool and 2.5 is not cut to 2. 5000000000
// is too big for 32 bits and 1e300 for a float. A null counts as a wrong type, not as an absent
// key, so it is reported too.
TEST_F(RemoteConfigTest, WrongTypesYieldDefaultsReportedOncePerKey) {
  ASSERT_TRUE(config_.LoadText(R"({"InterstitialStartLevel": "3", "MoveSpeed": "fast", "OribelInput": 1,
                                   "ArcadeExtraStackAmount": 2.5, "DoubleTripleColorAreaStartingLevel": 5000000000,
                                   "SwerveSpeed": 1e300, "NextLevelButtonDelay": null})",
                               "remote.json"));
  // Two passes make 14 reads of 7 keys, yet 7 lines are expected, as the second pass must add
  // none.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(config_.GetInt("InterstitialStartLevel", 2), 2);
    EXPECT_FLOAT_EQ(config_.GetFloat("MoveSpeed", 4.2f), 4.2f);
    EXPECT_FALSE(config_.GetBool("OribelInput", false));
    EXPECT_EQ(config_.GetInt("ArcadeExtraStackAmount", 100), 100);
    EXPECT_EQ(config_.GetInt("DoubleTripleColorAreaStartingLevel", 15), 15);
    EXPECT_FLOAT_EQ(config_.GetFloat("SwerveSpeed", 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(config_.GetFloat("NextLevelButtonDelay", 5.0f), 5.0f);
  }
  ASSERT_EQ(lines_.size(), 7u);
  // Lines come in the order of the reads, so index 4 belongs to the fifth key,
  // DoubleTripleColorAreaStartingLevel. The default is printed as 4.2 and not with the extra
  // digits of the nearest float.
  EXPECT_EQ(lines_[0], "RemoteConfig: \"InterstitialStartLevel\" is string, not an integer; the default 2 applies");
  EXPECT_EQ(lines_[1], "RemoteConfig: \"MoveSpeed\" is string, not a number; the default 4.2 applies");
  EXPECT_NE(lines_[4].find("out of range"), std::string::npos) << lines_[4];
}

TEST_F(RemoteConfigTest, IntegerLimits) {
  ASSERT_TRUE(config_.LoadText(R"({"max": 2147483647, "min": -2147483648, "over": 2147483648})", "remote.json"));
  EXPECT_EQ(config_.GetInt("max", 0), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would be an
  // expression of a wider type.
  EXPECT_EQ(config_.GetInt("min", 0), -2147483647 - 1);
  // One above the limit gives the default 7 instead of wrapping round to a negative number.
  EXPECT_EQ(config_.GetInt("over", 7), 7);
}

// The last two arguments are the lowest and highest values accepted. 1e30 fits a float, so it is
// the range and not the type that refuses it.
TEST_F(RemoteConfigTest, NumbersOutsideTheirRangeYieldTheDefaultReportedOnceNamingTheKey) {
  ASSERT_TRUE(config_.LoadText(R"({"speed": 0, "negative": -3, "huge": 1e30, "inside": 2.5, "count": 100000000,
                                   "fine": 7})",
                               "remote.json"));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_FLOAT_EQ(config_.GetFloat("speed", 4.2f, 0.5f, 20.0f), 4.2f);
    EXPECT_FLOAT_EQ(config_.GetFloat("negative", 4.2f, 0.5f, 20.0f), 4.2f);
    EXPECT_FLOAT_EQ(config_.GetFloat("huge", 0.25f, 0.01f, 2.0f), 0.25f);
    EXPECT_FLOAT_EQ(config_.GetFloat("inside", 4.2f, 0.5f, 20.0f), 2.5f);
    EXPECT_EQ(config_.GetInt("count", 100, 0, 500), 100);
    EXPECT_EQ(config_.GetInt("fine", 100, 0, 500), 7);
    EXPECT_EQ(config_.GetInt("absent", 100, 0, 500), 100);
  }
  // Four lines for speed, negative, huge and count. The values in range and the absent key log
  // nothing, which puts count at index 3.
  ASSERT_EQ(lines_.size(), 4u);
  EXPECT_EQ(lines_[0], "RemoteConfig: \"speed\" = 0 is outside [0.5, 20]; the default 4.2 applies");
  EXPECT_NE(lines_[3].find("\"count\" = 100000000 is outside [0, 500]"), std::string::npos) << lines_[3];
}

TEST_F(RemoteConfigTest, AFileOverTheSizeLimitIsRefusedInOneLine) {
  // The padding alone is kMaxBytes long, so the text around it takes the file over the limit. The
  // JSON is otherwise well formed, which leaves size as the only reason to refuse it.
  const std::string big = "{\"MoveSpeed\": 5, \"pad\": \"" + std::string(RemoteConfig::kMaxBytes, 'x') + "\"}";
  const auto path = Write("remote_big.json", big);
  EXPECT_FALSE(config_.LoadFile(path));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("larger than"), std::string::npos) << lines_[0];
  EXPECT_FLOAT_EQ(config_.GetFloat("MoveSpeed", 4.2f), 4.2f);
}

TEST_F(RemoteConfigTest, ManyKeysAllLoadAndNestedTextKeepsItsOrder) {
  // Tens of thousands of keys near the size limit: each one must come back (loading them used to
  // cost the square of their number).
  std::string text = "\xEF\xBB\xBF{ \"LevelOptions_V6\" : { \"uniqueLevels\" : [3, 1], \"recurringLevels\":[2] },\n";
  constexpr int kKeys = 50000;
  // Every entry ends with a comma, so the literal added after the loop must go on with another
  // key.
  for (int i = 0; i < kKeys; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("AI_Options": "first", "AI_Options": [1, "a \"b\" ]"], "esc\u0041pe": true})";
  // Guards the test itself: a text over the limit would be refused for its size and say nothing
  // about many keys.
  ASSERT_LE(text.size(), RemoteConfig::kMaxBytes);
  // The text opens with a UTF-8 byte order mark and has blanks around its colons; neither may stop
  // the load.
  ASSERT_TRUE(config_.LoadText(text, "remote.json"));
  EXPECT_EQ(config_.Get("LevelOptions_V6", ""), R"({"uniqueLevels":[3,1],"recurringLevels":[2]})");
  // The bracket and the escaped quotes inside the string must not end the array early, and the
  // blank inside the string stays while the one after the comma goes.
  EXPECT_EQ(config_.Get("AI_Options", ""), R"([1,"a \"b\" ]"])");  // the last of a repeated key
  EXPECT_TRUE(config_.GetBool("escApe", false));
  EXPECT_EQ(config_.GetInt("k0", -1), 0);
  EXPECT_EQ(config_.GetInt("k49999", -1), 49999);
  EXPECT_TRUE(lines_.empty());
}

}  // namespace

