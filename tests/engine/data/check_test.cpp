// The data checker: each kind of fault in a small data folder yields exactly its one line, a clean
// folder none; data paths stay inside the data root.
#include <ostream>
#include <gtest/gtest.h>

#include <functional>

#include <iostream>
#include <map>
#include <sstream>

#include "data_fixture.h"
#include "engine/data.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace {

namespace fs = std::filesystem;
using datatest::DataDir;

// A small clean game: a scene with a prefab instance, a template, a material.
const std::map<std::string, std::string>& CleanFiles() {
  // Built once on first use and shared by the tests that call this, so it is const: a case changes
  // its own folder, never this map. The names matter to the references: inside the prefab the head
  // is "Figure/Head", but in the scene, where the instance is renamed, it is "Leader/Head".
  static const std::map<std::string, std::string> files = {
      {"materials/Stick.json", R"({"shader":"toony","color":[0.2,0.4,1]})"},
      {"prefabs/Figure.json", R"({"name":"Figure","tag":"StackMan","children":[{"name":"Head"}],
          "components":[{"type":"Probe","fields":{"target":{"ref":"Figure/Head"},"mat":"asset:materials/Stick"}}]})"},
      {"scenes/Game.json", R"({"objects":[
          {"name":"Menu","children":[{"name":"WinUI","id":"win","components":[{"type":"Marker"}]}]},
          {"prefab":"prefabs/Figure","name":"Leader","components":[{"type":"Probe","fields":{
             "marker":{"ref":"#win"},"targets":[{"ref":"Menu/WinUI"},{"ref":"Leader/Head"}]}}]}]})"},
      {"LevelData/Level1.json", R"({"name":"Level1","scale":1.5,"children":[{"prefab":"prefabs/Figure"}]})"},
  };
  return files;
}

// The pointers must not be null, because the test reads the first character of file and expected
// to see whether they are empty. The name becomes part of the gtest name, so it must be unique in
// the suite and hold only letters, digits and underscores.
struct FaultCase {
  const char* name;
  const char* file;     // added to (or replacing one of) the clean files
  const char* content;
  const char* expected;  // the one line, or "" for none
};
// Printed by its name, so test names stay readable and the same from run to run.
[[maybe_unused]] void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }


// Needs no state of its own: each row gets its folder inside the test body, so rows can run alone
// or in any order.
class CheckCaseTest : public ::testing::TestWithParam<FaultCase> {};

// Runs the checker over a whole folder and returns the text of its faults in the order they are
// reported. Callers compare the full list, so both an extra line and a changed order fail a test.
// The registry knows just Marker and Probe as test components, which is why "Nope" is a fault.
std::vector<std::string> CheckFolder(const fs::path& root) {
  engine::Registry registry;
  datatest::RegisterTestComponents(registry);
  engine::AssetKinds kinds;
  engine::RegisterEngineAssetKinds(kinds);
  std::vector<std::string> lines;
  // "StackMan" is the one tag allowed here. The match minds case, so the UnknownTag row with
  // "Stackman" is reported while the clean prefab's tag is not.
  for (const engine::DataFault& f :
       engine::CheckData(engine::DataRoot(root), registry, kinds, {}, engine::CheckOptions{{"StackMan"}, true}))
    lines.push_back(f.Line());
  return lines;
}

// The clean files go in first and the row's file second, since a later write truncates an earlier
// one. A row for LevelData/Level1.json therefore replaces the clean level, while
// PrefabIncludingItself adds prefabs/Loop.json beside the others.
TEST_P(CheckCaseTest, YieldsExactlyItsOneLine) {
  const FaultCase& c = GetParam();
  DataDir dir;
  for (const auto& [file, text] : CleanFiles()) dir.Write(file, text);
  // The Clean row has no file. Without this test the write would aim at the folder itself.
  if (*c.file) dir.Write(c.file, c.content);
  // An empty text has to become an empty list. A list holding one empty string would not equal the
  // empty result of a clean folder.
  const std::vector<std::string> expected = *c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{};
  EXPECT_EQ(CheckFolder(dir.path()), expected);
}

// A line gives file, object path, then component and field. List places count from 0: in [null,5]
// the null is allowed, so targets[1] is the 5. An instance without a name takes the last part of
// its prefab path, hence L/Nope. 3000000000 is over the int32_t limit of 2147483647, and 1e39 fits
// a double but not a float, whose limit is about 3.4e38. Malformed text is placed by line and
// column from 1: in the third line the brace follows two spaces, "children", a colon, a space and
// a bracket, so it stands at 3:16.
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckCaseTest,
    ::testing::Values(
        FaultCase{"Clean", "", "", ""},
        FaultCase{"UnknownComponent", "LevelData/Level1.json",
                  R"({"name":"L","children":[{"name":"A","components":[{"type":"Nope"}]}]})",
                  "LevelData/Level1.json: L/A: unknown component class \"Nope\""},
        FaultCase{"UnknownField", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"sped":1}}]})",
                  "LevelData/Level1.json: L: Probe: unknown field \"sped\""},
        FaultCase{"WrongFieldType", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"speed":"fast"}}]})",
                  "LevelData/Level1.json: L: Probe.speed: expected float, got string"},
        FaultCase{"IntOutOfRange", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"count":3000000000}}]})",
                  "LevelData/Level1.json: L: Probe.count: expected a 32-bit int, got integer"},
        FaultCase{"WrongListElement", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"targets":[null,5]}}]})",
                  "LevelData/Level1.json: L: Probe.targets[1]: expected a reference ({\"ref\": path or \"#id\"} or null), got integer"},
        FaultCase{"DanglingReference", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"target":{"ref":"L/Nope"}}}]})",
                  "LevelData/Level1.json: L: Probe.target: dangling reference \"L/Nope\""},
        FaultCase{"ReferenceWithAnEmptyPart", "LevelData/Level1.json",
                  R"({"name":"L","children":[{"name":"A"}],"components":[{"type":"Probe","fields":{"target":{"ref":"L//A"}}}]})",
                  "LevelData/Level1.json: L: Probe.target: dangling reference \"L//A\""},
        FaultCase{"ReferenceEndingInASlash", "LevelData/Level1.json",
                  R"({"name":"L","children":[{"name":"A"}],"components":[{"type":"Probe","fields":{"target":{"ref":"L/A/"}}}]})",
                  ""},
        FaultCase{"FloatPastTheFloatRange", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"speed":1e39}}]})",
                  "LevelData/Level1.json: L: Probe.speed: expected float, got number"},
        FaultCase{"ScalePastTheFloatRange", "LevelData/Level1.json", R"({"name":"L","scale":-1e39})",
                  "LevelData/Level1.json: L: \"scale\" must be [x, y, z] or a number, got number"},
        FaultCase{"DanglingId", "scenes/Game.json",
                  R"({"objects":[{"name":"A","components":[{"type":"Probe","fields":{"buddy":{"ref":"#who"}}}]}]})",
                  "scenes/Game.json: A: Probe.buddy: dangling reference \"#who\""},
        FaultCase{"ReferenceWithoutTheComponent", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"marker":{"ref":"L"}}}]})",
                  "LevelData/Level1.json: L: Probe.marker: \"L\" has no component \"Marker\""},
        FaultCase{"UnknownTag", "LevelData/Level1.json", R"({"name":"L","children":[{"name":"C","tag":"Stackman"}]})",
                  "LevelData/Level1.json: L/C: unknown tag \"Stackman\""},
        FaultCase{"MissingAsset", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"look":"asset:materials/Nope"}}]})",
                  "LevelData/Level1.json: L: Probe.look: missing asset \"materials/Nope\""},
        FaultCase{"MissingPrefab", "LevelData/Level1.json", R"({"name":"L","children":[{"prefab":"prefabs/Nope"}]})",
                  "LevelData/Level1.json: L/Nope: missing prefab \"prefabs/Nope\""},
        FaultCase{"PrefabIncludingItself", "prefabs/Loop.json",
                  R"({"name":"Loop","children":[{"prefab":"prefabs/Loop","name":"Again"}]})",
                  "prefabs/Loop.json: Loop/Again: prefab includes itself: \"prefabs/Loop\""},
        FaultCase{"MalformedJson", "LevelData/Level1.json", "{\n  \"name\": \"L\",\n  \"children\": [}\n}\n",
                  "LevelData/Level1.json:3:16: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
        FaultCase{"BadAsset", "materials/Stick.json", R"({"shader":"toony","color":"blue"})",
                  "materials/Stick.json: \"color\" must be [r,g,b] or [r,g,b,a]"},
        FaultCase{"BadTransform", "LevelData/Level1.json", R"({"name":"L","position":[1,2]})",
                  "LevelData/Level1.json: L: \"position\" must be [x, y, z], got array"},
        FaultCase{"AssetPathWithDotDot", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"look":"asset:materials/../../secret"}}]})",
                  "LevelData/Level1.json: L: Probe.look: path escapes the data root: \"materials/../../secret\""},
        FaultCase{"AbsoluteAssetPath", "LevelData/Level1.json",
                  R"({"name":"L","components":[{"type":"Probe","fields":{"mat":{"asset":"/etc/passwd"}}}]})",
                  "LevelData/Level1.json: L: Probe.mat: path escapes the data root: \"/etc/passwd\""},
        FaultCase{"PrefabPathEscaping", "scenes/Game.json", R"({"objects":[{"name":"X","prefab":"../outside"}]})",
                  "scenes/Game.json: X: path escapes the data root: \"../outside\""}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A link is judged by where it leads, not by where it lies. The link's own path looks like any
// other material, so a check of the path text alone would let it through.
TEST(CheckTest, SymlinkLeavingTheRootIsRefusedBothAsFileAndAsReference) {
  // A second folder beside the data root, not under it. The target really exists, so the refusal
  // comes from its place and not from a dangling link.
  DataDir outside;
  outside.Write("secret.json", R"({"shader":"toony"})");
  DataDir dir;
  for (const auto& [file, text] : CleanFiles()) dir.Write(file, text);
  // create_symlink makes no parent folders. The materials folder is there because the clean files
  // were written first.
  fs::create_symlink(outside.path() / "secret.json", dir.path() / "materials/Link.json");
  // Replaces the clean level with one whose material is the link, so the same link is met once as
  // a reference and once as a file of the folder.
  dir.Write("LevelData/Level1.json",
            R"({"name":"L","components":[{"type":"Probe","fields":{"mat":"asset:materials/Link"}}]})");
  // Two lines for one link: the level that refers to it is blamed by object and field, the link
  // itself by file name alone. No further fault may follow from either.
  EXPECT_EQ(CheckFolder(dir.path()), (std::vector<std::string>{
                                         "LevelData/Level1.json: L: Probe.mat: path escapes the data root: \"materials/Link\"",
                                         "materials/Link.json: path escapes the data root: \"materials/Link\"",
                                     }));
}

// Resolve is tried directly, without the checker. It answers where a path leads, not whether a
// file is there: sprites/coin.png is never written and still resolves.
TEST(CheckTest, DataPathsResolveOnlyInsideTheRoot) {
  DataDir dir;
  dir.Write("LevelData/Level4.json", "{}");
  // The parent must exist before the link is made in it, and LevelData exists already through the
  // write above.
  fs::create_directories(dir.path() / "inner");
  fs::create_directory_symlink(dir.path() / "LevelData", dir.path() / "inner/levels");  // inside: fine
  // The root is a folder of its own below the temp directory. Where that directory is /tmp, this
  // link leads to the root's own parent, which still counts as outside.
  fs::create_directory_symlink("/tmp", dir.path() / "tmp");
  const engine::DataRoot root(dir.path());
  // The flag tells how to read the last member: the resolved file relative to the root when ok,
  // otherwise the exact error text.
  struct Case {
    const char* path;
    bool ok;
    const char* fileOrError;
  };
  // A path without an extension gets .json, one with an extension keeps it. Links and dots are
  // worked out before the file is named, so inner/levels/Level4 comes back as
  // LevelData/Level4.json. LevelData/../../x goes one folder down and two up, which ends one above
  // the root.
  for (const Case& c : std::initializer_list<Case>{
           {"LevelData/Level4", true, "LevelData/Level4.json"},
           {"sprites/coin.png", true, "sprites/coin.png"},
           {"inner/levels/Level4", true, "LevelData/Level4.json"},
           {"LevelData/./Level4", true, "LevelData/Level4.json"},
           {"", false, "empty data path"},
           {"../x", false, "path escapes the data root: \"../x\""},
           {"LevelData/../../x", false, "path escapes the data root: \"LevelData/../../x\""},
           {"/etc/passwd", false, "path escapes the data root: \"/etc/passwd\""},
           {"tmp/anything", false, "path escapes the data root: \"tmp/anything\""},
       }) {
    // The rows share the same checks, so a failure is told apart only by this path.
    SCOPED_TRACE(c.path);
    std::string error;
    auto file = root.Resolve(c.path, &error);
    EXPECT_EQ(file.has_value(), c.ok);
    // Branches on what Resolve returned and not on the flag, so the optional is read only when it
    // holds a file.
    if (file) EXPECT_EQ(root.Relative(*file), c.fileOrError);
    else EXPECT_EQ(error, c.fileOrError);
  }
}

}  // namespace

namespace {

// Data of the wrong shape anywhere in a file is one line each, never a crash, and the checker and
// the loader agree on it.
TEST(CheckTest, WrongShapesAreOneLineEachForCheckerAndLoaderAlike) {
  // The expected list serves twice, once for the checker's faults and once for the loader's log,
  // which is how the two are held to the same words and order.
  struct Case {
    const char* file;
    const char* content;
    std::vector<std::string> expected;
  };
  // Several rows hold more than one fault, to show that the walk goes on after the first. The
  // number 3 among the children has no name, so its parent L is blamed, while its neighbour is
  // reported as L/C. An object whose name is unusable is called GameObject in the line. The turn
  // [0,0,0,0] has four numbers but length 0, so it is no unit quaternion.
  const std::vector<Case> cases = {
      {"LevelData/L.json", "[1, 2]", {"LevelData/L.json: an object must be a JSON object, got array"}},
      {"LevelData/L.json", R"({"name":5})", {"LevelData/L.json: GameObject: \"name\" must be a string, got integer"}},
      {"LevelData/L.json", R"({"name":"L","components":{}})", {"LevelData/L.json: L: \"components\" must be an array, got object"}},
      {"LevelData/L.json", R"({"name":"L","components":["Probe"]})",
       {"LevelData/L.json: L: a component must be a JSON object, got string"}},
      {"LevelData/L.json", R"({"name":"L","components":[{"fields":{}}]})",
       {"LevelData/L.json: L: a component needs a \"type\" string"}},
      {"LevelData/L.json", R"({"name":"L","components":[{"type":"Probe","fields":[]}]})",
       {"LevelData/L.json: L: Probe: \"fields\" must be an object, got array"}},
      {"LevelData/L.json", R"({"name":"L","components":[{"type":"Probe","enabled":1,"extra":2}]})",
       {"LevelData/L.json: L: Probe: \"enabled\" must be true or false, got integer",
        "LevelData/L.json: L: Probe: unknown key \"extra\""}},
      {"LevelData/L.json", R"({"name":"L","children":[3, {"name":"C","active":"yes"}]})",
       {"LevelData/L.json: L: an object must be a JSON object, got integer",
        "LevelData/L.json: L/C: \"active\" must be true or false, got string"}},
      {"LevelData/L.json", R"({"name":"L","id":"a","children":[{"name":"C","id":"a"}]})",
       {"LevelData/L.json: L/C: duplicate id \"a\""}},
      {"LevelData/L.json", R"({"name":"L","components":[{"type":"Probe","fields":{
          "target":{"ref":"L","extra":1},"offset":[1,"2",3],"tint":[1,1],"turn":[0,0,0,0],"look":"materials/x"}}]})",
       {"LevelData/L.json: L: Probe.target: expected a reference ({\"ref\": path or \"#id\"} or null), got object",
        "LevelData/L.json: L: Probe.offset: expected [x, y, z], got array",
        "LevelData/L.json: L: Probe.tint: expected a colour [r, g, b] or [r, g, b, a], got array",
        "LevelData/L.json: L: Probe.turn: expected Euler degrees [x, y, z] or a unit quaternion [x, y, z, w], got array",
        "LevelData/L.json: L: Probe.look: expected an asset (\"asset:path\", {\"asset\": path} or null), got string"}},
      {"scenes/S.json", R"({"objects":{}, "name":"S"})",
       {"scenes/S.json: \"objects\" must be an array, got object", "scenes/S.json: unknown key \"name\""}},
      {"scenes/S.json", "[]", {"scenes/S.json: a scene must be a JSON object {\"objects\": [...]}"}},
      {"scenes/S.json", "", {"scenes/S.json:1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // A new folder for each row. The checker reads the whole folder, so a file left from an
    // earlier row would add its faults to this one.
    DataDir dir;
    dir.Write(c.file, c.content);
    EXPECT_EQ(CheckFolder(dir.path()), c.expected);

    // A new world as well, so nothing loaded or logged for an earlier row, many of which use the
    // same path, can affect this one.
    engine::World world;
    auto log = std::make_shared<engine::MemorySink>();
    // Clearing has to come before adding, or it would drop the sink that collects the lines.
    world.log().ClearSinks();
    world.log().AddSink(log);
    datatest::RegisterTestComponents(world.registry());
    engine::Resources& resources = engine::Resources::Of(world);
    resources.SetRoot(dir.path());
    const std::string path = engine::DataRoot(dir.path()).DataPathOf(dir.path() / c.file);
    // Finding the prefix at position 0 means the path starts with it. The 7 is the length of
    // "scenes/", which is cut off because BuildScene takes the bare scene name. Both results are
    // ignored: some rows still yield an object, and the log is what counts.
    if (path.rfind("scenes/", 0) == 0) resources.BuildScene(path.substr(7));
    else resources.Load(path);
    EXPECT_EQ(log->lines(), c.expected);
  }
}

// Resolved paths are kept, but a link in a file's own place is followed again on each use.
TEST(CheckTest, FileLinkPointedOutOfTheRootAfterAFirstResolveIsRefused) {
  // One root object serves both calls, so the second meets whatever the first one kept. A new root
  // for the second call would prove nothing about that.
  DataDir outside;
  outside.Write("secret.json", "{}");
  DataDir dir;
  dir.Write("materials/Real.json", "{}");
  fs::create_symlink(dir.path() / "materials/Real.json", dir.path() / "materials/Link.json");
  const engine::DataRoot root(dir.path());
  std::string error;
  EXPECT_TRUE(root.Resolve("materials/Link", &error).has_value()) << error;
  // This removes the link and leaves Real.json alone. It must come before the next line, as
  // create_symlink fails when the name is taken.
  fs::remove(dir.path() / "materials/Link.json");
  fs::create_symlink(outside.path() / "secret.json", dir.path() / "materials/Link.json");
  // The path text is the same as before and only the link's target has changed, so an answer
  // repeated from the first call would fail here.
  EXPECT_FALSE(root.Resolve("materials/Link", &error).has_value());
  EXPECT_EQ(error, "path escapes the data root: \"materials/Link\"");
}

}  // namespace
