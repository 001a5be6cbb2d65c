// Loading game data into a world: references of every kind, templates as prototypes that
// instantiate with their internal references, scenes replacing scenes, and bad pieces skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace {

using datatest::AwakeLog;
using datatest::DataDir;
using datatest::Marker;
using datatest::Probe;
using engine::GameObject;

// Gives each test its own folder, world and log. The folder is declared before the world, so it is
// destroyed after it and the files outlast the world that loads from them.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is a static shared by the whole test program, so names from an earlier test would
    // otherwise still be in it.
    AwakeLog().clear();
    world_ = std::make_unique<engine::World>();
    log_ = std::make_shared<engine::MemorySink>();
    // Leaves the memory sink as the only one, so log_ holds exactly the lines the tests compare.
    world_->log().ClearSinks();
    world_->log().AddSink(log_);
    datatest::RegisterTestComponents(world_->registry());
    resources().SetRoot(dir_.path());
    // Makes "StackMan" the only known tag, the same setting the checker tests use, so the loader
    // reports "Stackman" in the bad pieces test.
    resources().SetOptions(engine::CheckOptions{{"StackMan"}, true});
  }
  // Looked up from the world at each call. The root and options set in SetUp hold for the tests
  // because the same object comes back.
  engine::Resources& resources() { return engine::Resources::Of(*world_); }
  engine::World& world() { return *world_; }

  DataDir dir_;
  std::unique_ptr<engine::World> world_;
  std::shared_ptr<engine::MemorySink> log_;
};

// The references run both ways through the file: Menu points forward to Player, and Player points
// back into Menu. They can only be filled once the objects exist, and they must be filled before
// Awake, which reads the target's name.
TEST_F(LoaderTest, SceneSetsFieldsAndResolvesEveryKindOfReferenceBeforeAwake) {
  dir_.Write("materials/Stick.json", R"({"shader":"toony","color":[0,0,1,1]})");
  dir_.Write("scenes/Main.json", R"({"objects":[
    {"name":"Menu", "components":[{"type":"Probe","fields":{"target":{"ref":"Player"}}}],
     "children":[{"name":"Canvas","children":[
       {"name":"WinUI","id":"win","components":[{"type":"Marker","id":"winMarker","fields":{"value":7}}]}]}]},
    {"name":"Player","tag":"StackMan","position":[1,2,3],"rotation":[0,90,0],"scale":2,
     "components":[{"type":"Probe","fields":{
        "speed":4.25,"count":-2,"label":"hi","offset":[1,2,3],"tint":[1,0,0,0.5],"turn":[0,90,0],
        "target":{"ref":"Menu/Canvas/WinUI"},
        "buddy":{"ref":"Helper"},
        "marker":{"ref":"#winMarker"},
        "targets":[{"ref":"#win"},null,{"ref":"Helper","component":"Probe"}],
        "look":"asset:materials/Stick",
        "mat":{"asset":"materials/Stick"}}}]},
    {"name":"Helper","active":false,"components":[{"type":"Probe","enabled":false}]}
  ]})");

  ASSERT_TRUE(resources().BuildScene("Main"));
  // An empty log matters as much as the values below, since a bad field is skipped with a line and
  // its default kept.
  EXPECT_EQ(log_->lines(), std::vector<std::string>{});

  GameObject* player = world().Find("Player");
  GameObject* win = world().Find("Menu/Canvas/WinUI");
  ASSERT_TRUE(player && win);
  EXPECT_EQ(player->tag(), "StackMan");
  EXPECT_NEAR(glm::length(player->transform().localPosition() - engine::Vec3(1, 2, 3)), 0.0f, 1e-5f);
  // A single number in "scale" applies to the axes alike, so 2 gives y = 2.
  EXPECT_NEAR(player->transform().localScale().y, 2.0f, 1e-6f);
  // Checks the direction of the turn too: 90 degrees about y takes forward to the right, not to
  // the left.
  EXPECT_NEAR(glm::length(player->transform().forward() - engine::kRight), 0.0f, 1e-5f);

  const Probe* p = player->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->speed, 4.25f);
  EXPECT_EQ(p->count, -2);
  EXPECT_EQ(p->label, "hi");
  EXPECT_EQ(p->offset, engine::Vec3(1, 2, 3));
  EXPECT_TRUE(engine::ColorEquals(p->tint, engine::Color{1, 0, 0, 0.5f}));
  EXPECT_NEAR(engine::Angle(p->turn, engine::EulerDeg({0, 90, 0})), 0.0f, 1e-3f);
  EXPECT_EQ(p->target.Get(), win);
  // "#winMarker" is the id of the component and "#win" that of its object, so an id can name
  // either.
  EXPECT_EQ(p->marker.Get(), win->GetComponent<Marker>());
  EXPECT_EQ(p->marker->value, 7);

  // Inactive objects are not found by Find, but references reach them.
  ASSERT_NE(p->buddy.Get(), nullptr);
  GameObject& helper = p->buddy->gameObject();
  EXPECT_EQ(helper.name(), "Helper");
  EXPECT_FALSE(helper.activeSelf());
  EXPECT_FALSE(p->buddy->enabled());
  // The null entry keeps its place, so there are three elements. The check stops the test before
  // the indexing below could run past a shorter list.
  ASSERT_EQ(p->targets.size(), 3u);
  EXPECT_EQ(p->targets[0].Get(), win);
  EXPECT_EQ(p->targets[1].Get(), nullptr);
  // The entry names the Probe on Helper, but the list holds objects, so the handle leads to the
  // object that owns the component.
  EXPECT_EQ(p->targets[2].Get(), &helper);

  EXPECT_EQ(p->look.path, "materials/Stick");
  ASSERT_TRUE(p->mat);
  EXPECT_TRUE(engine::ColorEquals(p->mat->color(), engine::Color{0, 0, 1, 1}));
  EXPECT_EQ(p->mat.get(), resources().Get<engine::Material>("materials/Stick"));  // shared, not copied

  // File order, and Menu already saw Player, which comes later in the file; Helper sleeps.
  EXPECT_EQ(AwakeLog(), (std::vector<std::string>{"Menu>Player", "Player>WinUI"}));
}

// Uses references at two levels: those inside the level, by path and by id, and the one inside the
// nested prefab, which is written with the prefab's own root name.
TEST_F(LoaderTest, TemplateIsAPrototypeWhoseCopiesKeepTheirInternalReferences) {
  dir_.Write("prefabs/Figure.json", R"({"name":"Figure",
    "components":[{"type":"Probe","fields":{"count":1,"target":{"ref":"Figure/Head"}}}],
    "children":[{"name":"Head"}]})");
  dir_.Write("LevelData/Level4.json", R"({"name":"Level4","children":[
    {"name":"Gate","components":[{"type":"Probe","fields":{"target":{"ref":"Level4/Ring"},"buddy":{"ref":"#ring"}}}]},
    {"name":"Ring","components":[{"type":"Probe","id":"ring"}]},
    {"prefab":"prefabs/Figure","name":"Leader","position":[0,0,5],
     "components":[{"type":"Probe","fields":{"count":9}}]}]})");

  GameObject* proto = resources().Load("LevelData/Level4");
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(log_->lines(), std::vector<std::string>{});
  EXPECT_TRUE(proto->isPrefab());
  // The prototype lives outside the scene: it can't be found by name and its probes have not run
  // Awake.
  EXPECT_EQ(world().Find("Level4"), nullptr);
  EXPECT_TRUE(AwakeLog().empty());
  EXPECT_EQ(resources().Load("LevelData/Level4"), proto);  // cached

  // Two copies are needed, as a reference wrongly shared between copies could go unseen with one.
  GameObject* a = world().Instantiate(*proto);
  GameObject* b = world().Instantiate(*proto);
  ASSERT_TRUE(a && b);
  for (GameObject* copy : {a, b}) {
    SCOPED_TRACE(copy == a ? "first copy" : "second copy");
    EXPECT_FALSE(copy->isPrefab());
    engine::Transform* gate = copy->transform().Find("Gate");
    engine::Transform* ring = copy->transform().Find("Ring");
    engine::Transform* leader = copy->transform().Find("Leader");
    ASSERT_TRUE(gate && ring && leader);
    const Probe* g = gate->gameObject().GetComponent<Probe>();
    // Must be the Ring of this copy, not that of the prototype or of the other copy.
    EXPECT_EQ(g->target.Get(), &ring->gameObject());
    EXPECT_EQ(g->buddy.Get(), ring->gameObject().GetComponent<Probe>());
    const Probe* l = leader->gameObject().GetComponent<Probe>();
    EXPECT_EQ(l->count, 9);  // the instance's override over the prefab's 1
    // The prefab says "Figure/Head", yet it still reaches the head under the renamed Leader. The
    // override gave only count, so target is kept from the prefab.
    EXPECT_EQ(l->target.Get(), &leader->Find("Head")->gameObject());
    EXPECT_FLOAT_EQ(leader->localPosition().z, 5.0f);
  }
  EXPECT_NE(a->transform().Find("Ring"), b->transform().Find("Ring"));
  // Three probes in file order for each of two copies, six entries in all. The prototype adds
  // none.
  EXPECT_EQ(AwakeLog(), (std::vector<std::string>{"Gate>Ring", "Ring", "Leader>Head", "Gate>Ring", "Ring",
                                                  "Leader>Head"}));
}

// A reload from the same root reuses what was read only while every file of it is unchanged, and a
// faulty file is reported again on every load.
TEST_F(LoaderTest, ReloadSeesEveryChangedPrefabAndReportsFaultsAgain) {
  dir_.Write("prefabs/Figure.json", R"({"name":"Figure","components":[{"type":"Probe","fields":{"count":1}}]})");
  dir_.Write("LevelData/L.json", R"({"name":"L","children":[{"prefab":"prefabs/Figure"}]})");
  // Loads the level and returns the count on its figure, 0 if the figure has no probe, or -1 if
  // nothing was loaded. It then destroys the prototype and sets the root again, so the next call
  // has to load anew and not hand back the cached object.
  auto countOf = [&] {
    GameObject* proto = resources().Load("LevelData/L");
    if (proto == nullptr) return -1;
    engine::Transform* figure = proto->transform().Find("Figure");
    const Probe* probe = figure != nullptr ? figure->gameObject().GetComponent<Probe>() : nullptr;
    const int count = probe != nullptr ? probe->count : 0;
    // The count is copied out first, because the probe goes away with the prototype.
    world().DestroyImmediate(proto);
    resources().SetRoot(dir_.path());
    return count;
  };
  EXPECT_EQ(countOf(), 1);
  EXPECT_EQ(countOf(), 1);
  // Same size, so only the modification time and the content tell it apart.
  dir_.Write("prefabs/Figure.json", R"({"name":"Figure","components":[{"type":"Probe","fields":{"count":2}}]})");
  // Two quick writes may get the same time on a coarse file clock, so the time is moved 5 seconds
  // ahead to make the change certain to show.
  std::filesystem::last_write_time(dir_.path() / "prefabs/Figure.json",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(countOf(), 2);
  std::filesystem::remove(dir_.path() / "prefabs/Figure.json");
  EXPECT_EQ(countOf(), 0);  // the instance keeps its node, without the prefab's component
  const std::vector<std::string> missing = {"LevelData/L.json: L/Figure: missing prefab \"prefabs/Figure\""};
  EXPECT_EQ(log_->lines(), missing);
  EXPECT_EQ(countOf(), 0);
  // The file is still gone and the line comes a second time, so the fault was not forgotten with
  // the reused data.
  EXPECT_EQ(log_->lines(), std::vector<std::string>(2, missing[0]));
}

// Goes through the world's own scene loading and not through BuildScene, so the loader has to be
// installed before the first scene is asked for.
TEST_F(LoaderTest, LoadedSceneReplacesThePreviousOneExceptDontDestroyOnLoad) {
  dir_.Write("scenes/Startup.json", R"({"objects":[{"name":"Services"},{"name":"Splash"}]})");
  dir_.Write("scenes/Game.json", R"({"objects":[{"name":"Level","components":[{"type":"Probe"}]}]})");
  resources().InstallSceneLoader();

  world().LoadSceneNow("Startup");
  ASSERT_NE(world().Find("Splash"), nullptr);
  GameObject* services = world().Find("Services");
  world().DontDestroyOnLoad(services);
  // A handle turns false once its object is destroyed. A plain pointer would dangle and could not
  // be tested after the change of scene.
  const engine::Handle<GameObject> splash = engine::Handle<GameObject>::From(world().Find("Splash"));

  world().LoadScene("Game");
  // The new scene is looked for only after a frame has run, unlike LoadSceneNow above, whose
  // objects are used at once.
  world().Frame(1.0f / 60.0f);
  EXPECT_EQ(world().activeSceneName(), "Game");
  EXPECT_FALSE(splash);
  // Comparing the pointer shows that the object itself was carried over and not built again under
  // the same name.
  EXPECT_EQ(world().Find("Services"), services);
  GameObject* level = world().Find("Level");
  ASSERT_NE(level, nullptr);

  // Reloading the same scene builds it afresh.
  const auto firstLevel = engine::Handle<GameObject>::From(level);
  world().LoadScene("Game");
  world().Frame(1.0f / 60.0f);
  // Both builds contain an object named Level, so only the handle to the first one shows that it
  // was replaced.
  EXPECT_FALSE(firstLevel);
  EXPECT_NE(world().Find("Level"), nullptr);
  EXPECT_EQ(world().Find("Services"), services);
  EXPECT_EQ(log_->lines(), std::vector<std::string>{});
}

TEST_F(LoaderTest, BadPiecesAreReportedOnceAndSkippedWithDefaults) {
  dir_.Write("scenes/Game.json", R"({"objects":[
    {"name":"A","tag":"Stackman","components":[
      {"type":"Nope"},
      {"type":"Probe","fields":{"speed":"fast","count":12,"target":{"ref":"Gone"},"look":"asset:materials/Nope"}}]},
    {"name":"B"}]})");
  ASSERT_TRUE(resources().BuildScene("Game"));
  // The faults come in file order: the tag, the unknown component, then the fields of the next
  // component. The good field count and the object B add no line.
  EXPECT_EQ(log_->lines(), (std::vector<std::string>{
                               "scenes/Game.json: A: unknown tag \"Stackman\"",
                               "scenes/Game.json: A: unknown component class \"Nope\"",
                               "scenes/Game.json: A: Probe.speed: expected float, got string",
                               "scenes/Game.json: A: Probe.target: dangling reference \"Gone\"",
                               "scenes/Game.json: A: Probe.look: missing asset \"materials/Nope\"",
                           }));
  GameObject* a = world().Find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag(), "Untagged");
  const Probe* p = a->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->speed, 1.5f);
  // A bad field costs only itself: speed stays at its default 1.5 while count, next to it, is set.
  EXPECT_EQ(p->count, 12);
  EXPECT_FALSE(p->target);
  EXPECT_TRUE(p->look.empty());
  EXPECT_NE(world().Find("B"), nullptr);
}

TEST_F(LoaderTest, MissingOrBrokenFilesAreReportedOnceAndYieldNothing) {
  dir_.Write("LevelData/Level2.json", "{\"name\": \"L\",\n \"children\": [}\n");
  dir_.Write("materials/Bad.json", R"({"shader": 5})");
  // The second round adds nothing to the log: five faults in two rounds give five lines, and the
  // scene below makes six. The root is not set again between the rounds, as it is in the reload
  // test, where the line does come back.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(resources().Load("LevelData/Level2"), nullptr);
    EXPECT_EQ(resources().Load("LevelData/Level9"), nullptr);
    EXPECT_EQ(resources().Load("../outside"), nullptr);
    EXPECT_EQ(resources().Get<engine::Material>("materials/Bad"), nullptr);
    EXPECT_EQ(resources().Get<engine::Material>("materials/None"), nullptr);
  }
  EXPECT_FALSE(resources().BuildScene("Nowhere"));
  const std::vector<std::string>& lines = log_->lines();
  ASSERT_EQ(lines.size(), 6u);
  // Checks the place and leaves the parser's wording open. In the second line the stray brace
  // follows a space, "children", a colon, a space and a bracket, so it is column 15.
  EXPECT_EQ(lines[0].rfind("LevelData/Level2.json:2:15: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "LevelData/Level9.json: no such data file");
  EXPECT_EQ(lines[2], "../outside: path escapes the data root: \"../outside\"");
  EXPECT_EQ(lines[3], "materials/Bad.json: \"shader\" must be a string");
  EXPECT_EQ(lines[4], "materials/None.json: no such data file");
  EXPECT_EQ(lines[5], "scenes/Nowhere.json: no such data file");
}

}  // namespace
