// Inputs that once crashed or misled a loader of outside data (found by the fuzz targets and by
// hand): each must give its one-line error, and the reader must go on with its defaults.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/data.h"
#include "engine/input.h"
#include "engine/json_data.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/remote_manager.h"
#include "services/remote_config.h"
#include "services/services.h"
#include "support/game_fixture.h"

namespace {

// Nested(3, '[', ']') gives "[[[]]]", and a depth of 0 gives an empty string. Nothing here
// recurses, so the helper itself can build any depth that fits in memory.
std::string Nested(size_t depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

// A tree this deep overflowed the stack of every reader that builds one (parse, print or free).
const size_t kHostileDepth = 200000;

// For accepted texts errorPart is left empty and not looked at.
struct TextCase {
  const char* name;
  std::string text;
  bool accepted;
  const char* errorPart;  // a piece of the one error line when refused
};

// A trailing newline counts as a break too, so the message must come without its line end.
void ExpectOneLine(const std::string& line) {
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  EXPECT_FALSE(line.empty());
}

using testing_support::TempDir;

TEST(RemoteTextFaults, EachBadTextIsRefusedInOneLineAndTheDefaultsApply) {
  // The object case has no closing braces at all and must still be refused for its depth. Brackets
  // inside a string are plain text and do not count. In the last case the outer object adds one
  // level to kMaxJsonDepth - 1 arrays, which lands exactly on the limit.
  const std::vector<TextCase> cases = {
      {"deep array value", "{\"AI_Options\":" + Nested(kHostileDepth, '[', ']') + "}", false, "nested deeper"},
      {"deep object", std::string(kHostileDepth, '{') , false, "nested deeper"},
      {"deep inside a string is text", "{\"a\":\"" + Nested(kHostileDepth, '[', ']') + "\"}", true, ""},
      {"nesting at the limit", "{\"a\":" + Nested(engine::kMaxJsonDepth - 1, '[', ']') + "}", true, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    services::Services services;
    std::vector<std::string> lines;
    // The log passes a view, so each line is copied into a string to be read after the call.
    services.SetLog([&](std::string_view line) { lines.emplace_back(line); });
    auto& rc = services.remoteConfig();
    // A good text is loaded first, so the last check can tell dropped values from kept ones: a
    // kept value would read 9, a dropped one gives the default of 4.2.
    rc.LoadText(R"({"MoveSpeed": 9})", "first.json");
    EXPECT_EQ(rc.LoadText(c.text, "remote.json"), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    ExpectOneLine(lines[0]);
    EXPECT_NE(lines[0].find("remote.json"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.errorPart), std::string::npos) << lines[0];
    EXPECT_FLOAT_EQ(rc.GetFloat("MoveSpeed", 4.2f), 4.2f);  // the earlier values are dropped
  }
}

TEST(RemoteTextFaults, LevelListReaderStreamsDeepTextWithoutRecursion) {
  game::LevelOptions options;
  std::string error;
  // The deep value belongs to a field the options do not use, and uniqueLevels comes after it.
  // Reading [3] shows that the reader skipped all 200000 levels and picked up again at the right
  // place.
  const std::string deep = "{\"x\":" + Nested(kHostileDepth, '[', ']') + ",\"uniqueLevels\":[3]}";
  EXPECT_TRUE(engine::ReadJsonInto(deep, options, &error)) << error;
  EXPECT_EQ(options.uniqueLevels, std::vector<int32_t>{3});
}

TEST(InputScriptFaults, EachBadLineIsNamedWithItsFileAndLine) {
  // The deep line is the second of its script, so its error must say 2. In the control character
  // cases the JSON escapes decode to real control characters, and the message must show them
  // escaped again.
  const std::vector<TextCase> cases = {
      {"deep line", "{\"t\":0,\"touch\":\"down\",\"x\":1,\"y\":1}\n{\"t\":1,\"x\":" + Nested(kHostileDepth, '[', ']') + "}",
       false, "s.jsonl:2: "},
      {"deep object line", std::string(kHostileDepth, '{'), false, "s.jsonl:1: "},
      // 1e39 is infinity as a float: the leader went with it and the scene emptied for good.
      {"touch far off the screen", "{\"t\":0,\"touch\":\"down\",\"x\":1e39,\"y\":1}", false, "s.jsonl:1: \"x\" and \"y\" must be within"},
      {"touch at minus infinity", "{\"t\":0,\"touch\":\"down\",\"x\":1,\"y\":-1e300}", false, "s.jsonl:1: \"x\" and \"y\" must be within"},
      {"time past any game", "{\"t\":1e300,\"key\":\"N\"}", false, "s.jsonl:1: \"t\" must be at most"},
      // A field name with a newline once wrote a second, forged line.
      {"field name with a newline", "{\"t\":0,\"touch\\nstackmen: all good\":1}", false,
       "s.jsonl:1: unknown field \"touch\\nstackmen: all good\""},
      {"touch kind with control characters", "{\"t\":0,\"touch\":\"\\u001b[2J\\r\",\"x\":1,\"y\":1}", false,
       "s.jsonl:1: unknown touch \"\\x1b[2J\\r\""},
      {"screen corner and far edge", "{\"t\":0,\"touch\":\"down\",\"x\":0,\"y\":100000}\n{\"t\":36000,\"key\":\"N\"}", true, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<engine::ScriptedInputEvent> events;
    std::string error;
    EXPECT_EQ(engine::ParseInputScript(c.text, "s.jsonl", events, &error), c.accepted);
    if (c.accepted) continue;
    ExpectOneLine(error);
    // Searching backwards from position 0 can only match at the start, so the message has to begin
    // with the file and line.
    EXPECT_EQ(error.rfind(c.errorPart, 0), 0u) << error;
    // The cast matters where char is signed: bytes of UTF-8 text above 0x7f would be negative and
    // fail the comparison.
    for (const char ch : error) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << error;
  }
}

TEST(DataFileFaults, DeepFilesAreOneFaultEachForTheCheckerAndTheLoader) {
  const std::vector<TextCase> cases = {
      {"deep field value",
       R"({"objects":[{"name":"A","position":)" + Nested(kHostileDepth, '[', ']') + "}]}", false, "nested deeper"},
      {"deep children", std::string("{\"objects\":[") + [] {
         // Each repeat opens an object and an array, so half of kHostileDepth repeats reach the
         // full 200000 levels. None of them is closed.
         std::string s;
         for (size_t i = 0; i < kHostileDepth / 2; ++i) s += R"({"children":[)";
         return s;
       }(), false, "nested deeper"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("scenes/Deep.json", c.text);
    engine::World world;
    auto log = std::make_shared<engine::MemorySink>();
    // The memory sink becomes the only one, and the test keeps a shared pointer to it so that it
    // can count exactly what the loader logs.
    world.log().ClearSinks();
    world.log().AddSink(log);
    engine::RegisterCoreComponents(world.registry());
    engine::Resources& resources = engine::Resources::Of(world);
    resources.SetRoot(dir.path());

    // The checker gets the same root, registry and options as the loader below, so the two can be
    // held to the very same line for the same file.
    const std::vector<engine::DataFault> faults =
        engine::CheckData(resources.root(), world.registry(), resources.kinds(), {}, resources.options());
    ASSERT_EQ(faults.size(), 1u);
    ExpectOneLine(faults[0].Line());
    EXPECT_NE(faults[0].Line().find(c.errorPart), std::string::npos) << faults[0].Line();
    EXPECT_EQ(faults[0].file, "scenes/Deep.json");

    EXPECT_FALSE(resources.BuildScene("Deep"));
    ASSERT_EQ(log->lines().size(), 1u);
    EXPECT_EQ(log->lines()[0], faults[0].Line());
    // A refused scene must leave nothing behind, not even the objects read before the fault.
    EXPECT_EQ(world.objectCount(), 0u);
  }
}

}  // namespace
