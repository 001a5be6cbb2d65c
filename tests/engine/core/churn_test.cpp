// Objects that create, destroy, reparent, deactivate and instantiate each other from every callback;
// run under the sanitizers this shows iteration and lifetime faults.
#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using engine::GameObject;
using engine::Handle;

// All three per-frame passes run Act, which picks one change at random. The friend link lets a
// change hit another object, possibly one whose own callback is still running.
class Churner : public engine::Component {
 public:
  ENGINE_COMPONENT(Churner)
  static void Describe(engine::TypeBuilder<Churner>& t) {
    t.Field("friendObj", &Churner::friendObj);
    t.Operation("Act", &Churner::Act);
  }
  Handle<GameObject> friendObj;
  static int alive;
  // Set by Awake, so OnDestroy takes off the count only what Awake put on. A component destroyed
  // before it ever woke leaves alive untouched.
  bool counted = false;

  void Awake() override {
    ++alive;
    counted = true;
  }
  void OnDestroy() override {
    if (counted) --alive;
    if (world().random().Range(0, 4) == 0) Spawn();  // a last callback may create things
  }
  void FixedUpdate() override { Act(); }
  void Update() override {
    // Act may destroy this component or its object, yet Update goes on to use world() and start
    // routines. The memory must therefore outlive the running callback.
    Act();
    if (world().random().Range(0, 6) == 0) StartRoutine(Wander());
    if (world().random().Range(0, 8) == 0) Invoke("Act", world().random().Range(0.0f, 0.05f));
  }
  void LateUpdate() override { Act(); }

  engine::Routine Nested() {
    co_await Wander();
    // The lambda holds this, so it must not be polled once the component is gone. With Wander, a
    // routine can be cut off in a frame wait, a timed wait or a condition.
    co_await engine::WaitUntil([this] { return world().random().Range(0, 3) == 0; });
    Act();
  }
  engine::Routine Wander() {
    co_await engine::NextFrame();
    Act();
    co_await engine::WaitSeconds(0.01f);
    Act();
  }

  void Spawn() {
    if (alive > 300) return;
    GameObject* g = world().CreateObject("c");
    g->AddComponent<Churner>()->friendObj = Handle<GameObject>::From(&gameObject());
  }

  void Act() {
    engine::Random& r = world().random();
    switch (r.Range(0, 13)) {
      case 0: Spawn(); break;
      case 1: world().Destroy(&gameObject()); break;
      case 2:
        if (GameObject* f = friendObj.Get()) world().Destroy(f, r.Range(0.0f, 0.05f));
        break;
      case 3:
        // Skips a friend already below this object. A friend above it still gets through, so
        // SetParent itself has to refuse the cycle.
        if (GameObject* f = friendObj.Get(); f && !f->transform().IsChildOf(transform()))
          f->transform().SetParent(r.Range(0, 2) ? &transform() : nullptr, r.Range(0, 2) == 0);
        break;
      case 4:
        if (GameObject* f = friendObj.Get(); f && alive < 300) world().Instantiate(*f);
        break;
      case 5:
        if (GameObject* f = friendObj.Get()) f->SetActive(!f->activeSelf());
        break;
      case 6: SetEnabled(!enabled()); break;
      case 7:
        for (GameObject* g : world().FindGameObjectsWithTag("Untagged"))
          if (r.Range(0, 50) == 0) friendObj = Handle<GameObject>::From(g);
        break;
      case 8:
        if (r.Range(0, 3) == 0) world().Destroy(this);
        break;
      case 9:
        if (r.Range(0, 10) == 0) world().DontDestroyOnLoad(&gameObject());
        break;
      case 10: StopAllRoutines(); break;
      case 11:
        if (GameObject* f = friendObj.Get(); f && alive < 300) {
          engine::CreationBatch batch(world());
          GameObject* copy = world().Instantiate(*f, {1, 2, 3}, engine::Quat(1, 0, 0, 0), &transform());
          copy->AddComponent<Churner>()->friendObj = Handle<GameObject>::From(&gameObject());
        }
        break;
      case 12: StartRoutine(Nested()); break;
      default: break;
    }
  }
};
int Churner::alive = 0;

class Churn : public ::testing::TestWithParam<uint64_t> {};

TEST_P(Churn, ThousandsOfMutationsDuringEveryPassStaySound) {
  coretest::WorldFixture f;
  // The count is static and shared by all seeds, so each run starts it from zero.
  Churner::alive = 0;
  f.world.random().Seed(GetParam());
  for (int i = 0; i < 50; ++i) f.world.CreateObject("seed")->AddComponent<Churner>();
  for (int frame = 0; frame < 250; ++frame) {
    // Frames 0, 7, 14 and so on last 0.05 s, long enough for several short delays to fall due in
    // one frame.
    f.world.Frame(frame % 7 == 0 ? 0.05f : 1.0f / 60.0f);
    // Keep the population awake and growing so every frame has work.
    if (f.world.objectCount() < 20) f.world.CreateObject("refill")->AddComponent<Churner>();
    // Passing true includes inactive objects, which the two calls below are there to wake again.
    for (Churner* c : f.world.FindObjectsOfType<Churner>(true))
      if (f.world.random().Range(0, 3) == 0) {
        c->SetEnabled(true);
        c->gameObject().SetActive(true);
      }
    // Loads at frames 79, 159 and 239, leaving ten more frames to run on what the last load left.
    if (frame % 80 == 79) f.world.LoadScene("Game");
  }
  // Every Awake was matched by exactly one OnDestroy for the ones that are gone.
  int awake = 0;
  // Sums the survivors that woke. A missed OnDestroy would leave alive above this sum, a doubled
  // one below it.
  for (Churner* c : f.world.FindObjectsOfType<Churner>(true)) awake += c->counted;
  EXPECT_EQ(awake, Churner::alive);
  EXPECT_GT(f.world.objectCount(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Churn, ::testing::Values(2024u, 7u, 99u));

}  // namespace
