/*
 * Checks scene loading, object handles and per-world systems. SceneFixture installs a loader that
 * builds one manager object and counts its runs. LoadSceneNow builds at once, while LoadScene
 * queues a request for the end of the frame, so tests using it run a frame before they look. The
 * system tests then cover hook order and which components receive events.
 */
#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::CountOf;
using coretest::Journal;
using coretest::WorldFixture;
using engine::GameObject;
using engine::Handle;

class Manager : public engine::Component {
 public:
  ENGINE_COMPONENT(Manager)
  static Handle<Manager> instance;
  int generation = 0;
  // The slot is filled when it is empty or its manager is gone; a live manager keeps it, as the
  // first test checks.
  void Awake() override { engine::RegisterInstance(instance, this); }
};
Handle<Manager> Manager::instance;

class Loader : public engine::Component {
 public:
  int asked = 0;
  void Update() override {
    // Asks in its first update only, so a later rise in the build count could not come from this
    // component.
    if (asked++ == 0) {
      world().LoadScene("Game");
      world().LoadScene("Game");  // twice in one frame: still one load
    }
  }
};

struct SceneFixture : WorldFixture {
  int builds = 0;
  SceneFixture() {
    // The slot is static and shared by these tests, so it is emptied before each world is used.
    Manager::instance.Reset();
    world.SetSceneLoader([this](engine::World& w, const std::string& name) {
      ++builds;
      // Without the batch the Recorder could wake before its label is set, and the journal would
      // lack the "Game.Awake" entry that the unload test counts.
      engine::CreationBatch batch(w);  // fields first, then Awake, as the data loader does
      GameObject* g = w.CreateObject("SceneManager");
      g->AddComponent<Manager>()->generation = builds;
      g->AddComponent<coretest::Recorder>()->label = name;
    });
  }
};

TEST(Scene, InstanceRegistersAgainAfterEachReload) {
  SceneFixture f;
  f.world.LoadSceneNow("Game");
  Manager* first = Manager::instance.Get();
  ASSERT_NE(first, nullptr);
  // A second manager in the same scene leaves the slot alone.
  GameObject* extra = f.world.CreateObject("extra");
  extra->AddComponent<Manager>();
  EXPECT_EQ(Manager::instance.Get(), first);

  f.world.LoadScene("Game");
  EXPECT_EQ(Manager::instance.Get(), first) << "the load waits for the end of the frame";
  f.world.Frame(0.01f);
  Manager* second = Manager::instance.Get();
  ASSERT_NE(second, nullptr);
  // generation holds the build count at creation, so 2 proves that this manager comes from the
  // second load.
  EXPECT_EQ(second->generation, 2);
  EXPECT_EQ(f.world.activeSceneName(), "Game");
  // The extra object and the old manager went with the old scene, leaving the newly built one.
  EXPECT_EQ(f.world.objectCount(), 1u);
}

TEST(Scene, TwoLoadRequestsInOneFrameLoadOnce) {
  SceneFixture f;
  f.world.LoadSceneNow("Game");
  f.world.CreateObject("loader")->AddComponent<Loader>();
  f.world.Frame(0.01f);
  // One build from LoadSceneNow and one from the two requests together. The further frames show
  // that no second request was left over.
  EXPECT_EQ(f.builds, 2);
  f.world.RunFrames(3, 0.01f);
  EXPECT_EQ(f.builds, 2);
}

TEST(Scene, DontDestroyOnLoadSurvivesWithItsChildren) {
  SceneFixture f;
  GameObject* keep = f.world.CreateObject("Remote");
  GameObject* keepChild = f.world.CreateObject("child", keep);
  f.world.DontDestroyOnLoad(keepChild);  // marks the root
  GameObject* prefab = f.world.CreatePrefab("LevelData/Level1");
  GameObject* gone = f.world.CreateObject("gone");
  auto hGone = Handle<GameObject>::From(gone);
  f.world.LoadScene("Game");
  f.world.Frame(0.01f);
  EXPECT_FALSE(hGone);
  // The path still leads to the same child pointer, so the tree was kept and not rebuilt.
  EXPECT_EQ(f.world.Find("Remote/child"), keepChild);
  EXPECT_TRUE(Handle<GameObject>::From(prefab)) << "prefabs outlive scenes";
}

TEST(Scene, UnloadRunsDestroyCallbacksOfTheOldScene) {
  SceneFixture f;
  f.world.LoadSceneNow("Game");
  f.world.Frame(0.01f);
  // Drops the callbacks of the first load. Both scenes use the label "Game", so the counts below
  // would otherwise mix them.
  Journal().clear();
  f.world.LoadScene("Game");
  f.world.Frame(0.01f);
  EXPECT_EQ(CountOf("Game.OnDestroy"), 1u);
  EXPECT_EQ(CountOf("Game.Awake"), 1u);
}

TEST(Scene, HandleFromAnEndedWorldReadsEmpty) {
  Handle<GameObject> h;
  {
    engine::World w;
    w.log().ClearSinks();
    // The handle is declared outside the block so that it outlives the world its object belongs
    // to.
    h = Handle<GameObject>::From(w.CreateObject("x"));
    EXPECT_TRUE(h);
  }
  EXPECT_FALSE(h);
  engine::World next;
  next.CreateObject("y");  // likely reuses the slot with a new generation
  EXPECT_FALSE(h);
}

class Counter : public engine::System {
 public:
  std::vector<std::string> calls;
  void BeginFrame() override { calls.push_back("begin"); }
  void Step(float) override { calls.push_back("step"); }
  void PostStep() override { calls.push_back("post"); }
  void Update() override { calls.push_back("update"); }
  void LateUpdate() override { calls.push_back("late"); }
  void EndFrame() override { calls.push_back("end"); }
};

TEST(Systems, HooksRunAtTheirPointsOfTheFrame) {
  WorldFixture f;
  Counter& c = f.world.system<Counter>();
  EXPECT_EQ(&f.world.system<Counter>(), &c) << "one instance per type";
  f.world.Frame(0.045f);  // two fixed steps
  // Every fixed step is followed by its own PostStep before the next begins, and Update comes
  // once, after both pairs.
  EXPECT_EQ(c.calls, (std::vector<std::string>{"begin", "step", "post", "step", "post", "update", "late", "end"}));
}

}  // namespace

namespace {
TEST(Systems, ReceiversSkipDestroyedInactiveAndOptionallyDisabled) {
  coretest::WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  auto* on = g->AddComponent<coretest::Recorder>();
  auto* off = g->AddComponent<coretest::Recorder>();
  auto* dying = g->AddComponent<coretest::Recorder>();
  on->label = "on";
  off->label = "off";
  dying->label = "dying";
  off->SetEnabled(false);
  // No frame runs after this, so the component is still waiting to be freed, yet it must already
  // be skipped.
  f.world.Destroy(dying);
  auto names = [&](bool includeDisabled) {
    std::vector<std::string> out;
    // The static_cast relies on g's receivers being Recorders, so a component of another class
    // must not be added to g here.
    f.world.ForEachReceiver(*g, [&](engine::Component& c) { out.push_back(static_cast<coretest::Recorder&>(c).label); },
                            includeDisabled);
    return out;
  };
  EXPECT_EQ(names(true), (std::vector<std::string>{"on", "off"}));
  EXPECT_EQ(names(false), (std::vector<std::string>{"on"}));
  g->SetActive(false);
  // Asking for disabled components does not override an inactive object.
  EXPECT_TRUE(names(true).empty());
}
}  // namespace
