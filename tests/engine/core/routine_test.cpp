/*
 * Checks coroutine routines that components start: when they resume, how they nest, and what ends
 * them. StartRoutine runs a body at once up to its first wait, and later frames resume it after
 * Update. Runner's bodies leave their trace in the shared journal or in a step counter, and the
 * tests advance the world by known frame times and compare. The last tests cover exceptions and
 * which world is current.
 */
#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::Journal;
using coretest::WorldFixture;
using engine::GameObject;
using engine::Routine;
using engine::RoutineStatus;

class Runner : public engine::Component {
 public:
  int steps = 0;
  bool flag = false;

  Routine Timed() {
    Journal().push_back("timed.begin");
    co_await engine::WaitSeconds(0.3f);
    Journal().push_back("timed.after");
  }
  // Each pass counts before it waits, so the first step falls inside StartRoutine. With n = 3 the
  // steps are 1 at the start, 2 and 3 in the next two frames, and the third frame just leaves the
  // loop.
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ++steps;
      co_await engine::NextFrame();
    }
  }
  Routine Until() {
    // The condition reads flag through this, so the wait depends on the Runner staying alive while
    // it is pending.
    co_await engine::WaitUntil([this] { return flag; });
    Journal().push_back("until.done");
    co_await engine::WaitWhile([this] { return flag; });
    Journal().push_back("while.done");
  }
  // The name is taken by value so that the coroutine frame owns a copy; it is read again after the
  // wait.
  Routine Child(std::string name) {
    Journal().push_back(name + ".begin");
    co_await engine::NextFrame();
    Journal().push_back(name + ".end");
  }
  Routine Parent() {
    Journal().push_back("parent.begin");
    co_await Child("a");
    co_await Child("b");
    Journal().push_back("parent.end");
  }
  Routine Forever() {
    for (;;) {
      ++steps;
      co_await engine::NextFrame();
    }
  }
  void Update() override { Journal().push_back("update"); }
};

struct RoutineFixture : WorldFixture {
  // The base fixture is built first, so world is ready here, and runner needs obj to be declared
  // before it.
  GameObject* obj = world.CreateObject("runner");
  Runner* runner = obj->AddComponent<Runner>();
  // Runs one frame of zero length, so each test starts with a runner that has been through a frame
  // while no game time has passed.
  RoutineFixture() { world.Frame(0.0f); }
  // Returns what the routines wrote since the last call. The "update" entries are left out but
  // cleared as well, so a test that wants them reads Journal() itself.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (auto& e : Journal())
      if (e != "update") out.push_back(e);
    Journal().clear();
    return out;
  }
};

TEST(Routines, WaitSecondsCountsScaledTime) {
  RoutineFixture f;
  auto h = f.runner->StartRoutine(f.runner->Timed());
  EXPECT_EQ(f.Take(), (std::vector<std::string>{"timed.begin"})) << "runs at once to its first wait";
  // Half speed makes each 0.1 s frame count as 0.05 s. Six frames would land right on the 0.3 s
  // wait, where rounding decides, so the test looks after five and after seven.
  f.world.time().timeScale = 0.5f;
  f.world.RunFrames(5, 0.1f);  // 0.25 s of game time
  EXPECT_TRUE(f.Take().empty());
  EXPECT_TRUE(h.running());
  f.world.RunFrames(2, 0.1f);  // 0.35 s
  EXPECT_EQ(f.Take(), (std::vector<std::string>{"timed.after"}));
  EXPECT_EQ(h.status(), RoutineStatus::Succeeded);
}

TEST(Routines, ResumeAfterUpdateOncePerFrame) {
  RoutineFixture f;
  f.runner->StartRoutine(f.runner->Frames(3));
  EXPECT_EQ(f.runner->steps, 1);
  Journal().clear();
  f.world.Frame(0.01f);
  EXPECT_EQ(f.runner->steps, 2);
  ASSERT_FALSE(Journal().empty());
  EXPECT_EQ(Journal().front(), "update") << "routines resume after Update";
  // More frames than the routine needs: steps reaches 3 and must stay there once the loop has
  // ended.
  f.world.RunFrames(5, 0.01f);
  EXPECT_EQ(f.runner->steps, 3);
}

TEST(Routines, WaitUntilAndWhileCheckEveryFrame) {
  RoutineFixture f;
  f.runner->StartRoutine(f.runner->Until());
  f.world.RunFrames(3, 0.01f);
  EXPECT_TRUE(f.Take().empty());
  f.runner->flag = true;
  f.world.Frame(0.01f);
  EXPECT_EQ(f.Take(), (std::vector<std::string>{"until.done"}));
  // The flag is still true, so the routine now sits in WaitWhile and stays silent until the flag
  // drops.
  f.world.RunFrames(3, 0.01f);
  EXPECT_TRUE(f.Take().empty());
  f.runner->flag = false;
  f.world.Frame(0.01f);
  EXPECT_EQ(f.Take(), (std::vector<std::string>{"while.done"}));
}

TEST(Routines, NestedRoutinesRunInOrder) {
  RoutineFixture f;
  auto h = f.runner->StartRoutine(f.runner->Parent());
  EXPECT_EQ(f.Take(), (std::vector<std::string>{"parent.begin", "a.begin"}));
  f.world.Frame(0.01f);
  // A finished child resumes its parent in the same frame, and the next child runs on to its own
  // first wait. Going from a to b therefore costs no extra frame.
  EXPECT_EQ(f.Take(), (std::vector<std::string>{"a.end", "b.begin"}));
  f.world.Frame(0.01f);
  EXPECT_EQ(f.Take(), (std::vector<std::string>{"b.end", "parent.end"}));
  EXPECT_EQ(h.status(), RoutineStatus::Succeeded);
}

// One way to end a routine. stop is a plain function pointer, so its lambdas cannot capture and
// get what they need as arguments.
struct StopCase {
  const char* name;
  void (*stop)(RoutineFixture&, const engine::RoutineHandle&);
};

class RoutineStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(RoutineStops, RoutineEndsWithItsOwner) {
  RoutineFixture f;
  auto h = f.runner->StartRoutine(f.runner->Forever());
  auto nested = f.runner->StartRoutine(f.runner->Parent());
  // After this frame steps is 2 and the nested routine waits inside child b. Left alone it would
  // succeed in the next frame, so finding it Aborted later shows that the stop reached it.
  f.world.Frame(0.01f);
  const int before = f.runner->steps;
  // The destroy cases end the Runner itself, so it is looked up through a handle afterwards
  // instead of through f.runner.
  const auto alive = engine::Handle<Runner>::From(f.runner);
  GetParam().stop(f, h);
  f.world.RunFrames(3, 0.01f);
  EXPECT_EQ(h.status(), RoutineStatus::Aborted);
  // StopRoutine ends just the routine whose handle it gets; the other ways end both.
  if (std::string(GetParam().name) != "StopRoutine") {
    EXPECT_EQ(nested.status(), RoutineStatus::Aborted);
  }
  if (Runner* r = alive.Get()) {
    EXPECT_EQ(r->steps, before) << "a stopped routine never steps again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RoutineStops,
    ::testing::Values(
        StopCase{"StopRoutine", [](RoutineFixture& f, const engine::RoutineHandle& h) { f.runner->StopRoutine(h); }},
        StopCase{"StopAllRoutines", [](RoutineFixture& f, const engine::RoutineHandle&) { f.runner->StopAllRoutines(); }},
        StopCase{"DestroyObject", [](RoutineFixture& f, const engine::RoutineHandle&) { f.world.Destroy(f.obj); }},
        StopCase{"DestroyComponent", [](RoutineFixture& f, const engine::RoutineHandle&) { f.world.Destroy(f.runner); }},
        StopCase{"DeactivateObject", [](RoutineFixture& f, const engine::RoutineHandle&) { f.obj->SetActive(false); }},
        StopCase{"DeactivateParent",
                 [](RoutineFixture& f, const engine::RoutineHandle&) {
                   // The object's own active flag is not touched here; it becomes inactive through
                   // its new parent.
                   GameObject* p = f.world.CreateObject("p");
                   f.obj->transform().SetParent(&p->transform());
                   p->SetActive(false);
                 }}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

TEST(Routines, DisablingTheComponentKeepsRoutinesRunning) {
  RoutineFixture f;
  f.runner->StartRoutine(f.runner->Forever());
  f.runner->SetEnabled(false);
  f.world.RunFrames(2, 0.01f);
  // One step at the start and one in each of the two frames, although the component is disabled.
  EXPECT_EQ(f.runner->steps, 3);
}

TEST(Routines, CannotStartOnInactiveObject) {
  RoutineFixture f;
  f.obj->SetActive(false);
  auto h = f.runner->StartRoutine(f.runner->Forever());
  // A refused start gives an empty handle, and the body does not run even to its first wait, so
  // steps stays 0.
  EXPECT_FALSE(h);
  EXPECT_EQ(f.runner->steps, 0);
}

class SelfStopper : public engine::Component {
 public:
  bool after = false;
  Routine Body() {
    co_await engine::NextFrame();
    world().Destroy(&gameObject());  // stops this very routine while it runs
    co_await engine::NextFrame();
    after = true;
  }
};

TEST(Routines, RoutineThatDestroysItsOwnerEndsSafely) {
  WorldFixture f;
  auto* s = f.world.CreateObject("s")->AddComponent<SelfStopper>();
  auto h = s->StartRoutine(s->Body());
  f.world.RunFrames(3, 0.01f);
  EXPECT_EQ(h.status(), RoutineStatus::Aborted);
  EXPECT_EQ(f.world.objectCount(), 0u);
}

}  // namespace

namespace {
// The child throws after a wait, so the exception arises while a frame resumes it, not inside
// StartRoutine. It must end the awaiting parent as well.
class Thrower : public engine::Component {
 public:
  bool parentGoesOn = false;
  engine::Routine Child() {
    co_await engine::NextFrame();
    throw std::runtime_error("boom");
  }
  engine::Routine Parent() {
    co_await Child();
    parentGoesOn = true;
  }
};

TEST(Routines, ExceptionAbortsTheWholeRoutine) {
  coretest::WorldFixture f;
  auto* t = f.world.CreateObject("t")->AddComponent<Thrower>();
  auto h = t->StartRoutine(t->Parent());
  f.world.RunFrames(3, 0.01f);
  EXPECT_EQ(h.status(), engine::RoutineStatus::Aborted);
  EXPECT_FALSE(t->parentGoesOn);
  EXPECT_TRUE(f.logs->Contains("Routine aborted by exception: boom"));
}

TEST(Worlds, EndingInAnyOrderKeepsTheNewestLiveWorldCurrent) {
  auto a = std::make_unique<engine::World>();
  auto b = std::make_unique<engine::World>();
  EXPECT_EQ(&engine::World::Current(), b.get());
  // Ending an older world must not change the current one; ending the newest, as with c below,
  // hands the role back to b.
  a.reset();
  EXPECT_EQ(&engine::World::Current(), b.get());
  auto c = std::make_unique<engine::World>();
  c.reset();
  EXPECT_EQ(&engine::World::Current(), b.get());
}
}  // namespace
