/*
 * Checks calls scheduled by operation name on a component. Tests schedule on the fixture's
 * Recorder, advance the world in frames of known length and count the entries left in the shared
 * Journal, whose counts keep growing within a test.
 */
#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::CountOf;
using coretest::Journal;
using coretest::Recorder;
using coretest::WorldFixture;

// The base class, and so the world, is built before r. The zero-length frame gets Start over with
// without spending time, and the clear drops the entries made so far.
struct InvokeFixture : WorldFixture {
  Recorder* r = WithRecorder("r")->GetComponent<Recorder>();
  InvokeFixture() {
    world.Frame(0.0f);
    Journal().clear();
  }
};

TEST(Invoke, FiresOnceAfterTheDelay) {
  InvokeFixture f;
  f.r->Invoke("Ping", 0.25f);
  EXPECT_TRUE(f.r->IsInvoking("Ping"));
  // 0.2 s is short of the 0.25 s delay; the third frame reaches 0.3 s.
  f.world.RunFrames(2, 0.1f);
  EXPECT_EQ(CountOf("r.Ping"), 0u);
  f.world.Frame(0.1f);
  EXPECT_EQ(CountOf("r.Ping"), 1u);
  EXPECT_FALSE(f.r->IsInvoking("Ping"));
  f.world.RunFrames(10, 0.1f);
  EXPECT_EQ(CountOf("r.Ping"), 1u);
}

TEST(Invoke, RepeatingFiresAtTheRate) {
  InvokeFixture f;
  f.r->InvokeRepeating("Ping", 0.1f, 0.2f);
  f.world.RunFrames(20, 0.05f);  // t = 1.0: fires at 0.1, 0.3, 0.5, 0.7, 0.9
  EXPECT_EQ(CountOf("r.Ping"), 5u);
}

TEST(Invoke, CancelStopsOneNameOrAll) {
  InvokeFixture f;
  f.r->Invoke("Ping", 0.1f);
  f.r->CancelInvoke("Ping");
  EXPECT_FALSE(f.r->IsInvoking("Ping"));
  f.r->InvokeRepeating("Ping", 0.1f, 0.1f);
  f.world.RunFrames(3, 0.1f);
  const size_t fired = CountOf("r.Ping");
  EXPECT_EQ(fired, 3u);
  f.r->CancelInvoke();
  f.world.RunFrames(3, 0.1f);
  EXPECT_EQ(CountOf("r.Ping"), fired);
}

TEST(Invoke, UnknownOperationIsLoggedAndNotScheduled) {
  InvokeFixture f;
  f.r->Invoke("NoSuchThing", 0.0f);
  EXPECT_FALSE(f.r->IsInvoking("NoSuchThing"));
  // Counted before CallOperation, so the one line comes from Invoke.
  EXPECT_EQ(f.logs->lines().size(), 1u);
  EXPECT_FALSE(f.r->CallOperation("NoSuchThing"));
  EXPECT_TRUE(f.r->CallOperation("Ping"));
  EXPECT_EQ(CountOf("r.Ping"), 1u);
}

TEST(Invoke, EndsWithTheComponentButNotWithDeactivation) {
  InvokeFixture f;
  f.r->InvokeRepeating("Ping", 0.1f, 0.1f);
  f.r->gameObject().SetActive(false);
  f.world.RunFrames(2, 0.1f);
  EXPECT_EQ(CountOf("r.Ping"), 2u) << "invokes keep firing on an inactive object";
  // The next call would be due at 0.3 s, in the very frame that follows.
  f.world.Destroy(&f.r->gameObject());
  f.world.RunFrames(3, 0.1f);
  EXPECT_EQ(CountOf("r.Ping"), 2u);
}

}  // namespace
