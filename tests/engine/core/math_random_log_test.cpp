/*
 * Checks the engine's scalar and rotation helpers, its random generator, its log sinks and its
 * UTF-8 repair. Expected results are worked numbers, or the same value reached by a second route,
 * as with Euler angles against axis rotations. The log test alone needs a world, because
 * engine::Log names none and writes to the current one.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>

#include "engine/text.h"
#include "recorder.h"

namespace {
using engine::Quat;
using engine::Vec3;

// q and -q are the same rotation, hence the absolute value; both arguments must be unit length.
bool SameRotation(Quat a, Quat b) { return std::fabs(glm::dot(a, b)) > 1.0f - 1e-5f; }

TEST(Math, EulerOrderIsZThenXThenY) {
  const Quat q = engine::EulerDeg({30, 40, 50});
  // A product applies its rightmost factor first: 50 about forward, then 30 about right, then 40
  // about up.
  const Quat manual = engine::AngleAxisDeg(40, engine::kUp) * engine::AngleAxisDeg(30, engine::kRight) *
                      engine::AngleAxisDeg(50, engine::kForward);
  EXPECT_TRUE(SameRotation(q, manual));
  const Vec3 f = engine::EulerDeg({0, 90, 0}) * engine::kForward;
  EXPECT_NEAR(f.x, 1.0f, 1e-6f);
}

// Unturned angles take a shortcut: it must give the very bits of the full product, for any zeros.
TEST(Math, EulerOfZeroAnglesIsTheFullProductBitForBit) {
  const auto full = [](Vec3 d) {
    return engine::AngleAxisDeg(d.y, engine::kUp) * engine::AngleAxisDeg(d.x, engine::kRight) *
           engine::AngleAxisDeg(d.z, engine::kForward);
  };
  // Compares bits because == takes -0.0 and 0.0 as equal, which would hide a wrong sign.
  const auto bits = [](Quat q) {
    return std::array<uint32_t, 4>{std::bit_cast<uint32_t>(q.w), std::bit_cast<uint32_t>(q.x),
                                   std::bit_cast<uint32_t>(q.y), std::bit_cast<uint32_t>(q.z)};
  };
  // A negative zero in each place, then in all three. 1e-45f becomes the smallest positive float,
  // an angle that is almost but not quite zero.
  for (Vec3 e : {Vec3{0, 0, 0}, Vec3{-0.0f, 0, 0}, Vec3{0, -0.0f, 0}, Vec3{0, 0, -0.0f}, Vec3{-0.0f},
                 Vec3{1e-45f, 0, 0}}) {
    EXPECT_EQ(bits(engine::EulerDeg(e)), bits(full(e))) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(Math, EulerRoundTrips) {
  const Vec3 cases[] = {{0, 0, 0},     {10, 20, 30},   {-45, 90, 0},  {89, 0, 179}, {0, 270, 0},
                        {30, -120, 45}, {-80, 359, 1}, {0, 0, 180},   {60, 180, 90}};
  for (Vec3 e : cases) {
    const Quat q = engine::EulerDeg(e);
    // The angles come back in [0, 360), so -45 returns as 315; DeltaAngle then sees a difference
    // of 0 where plain subtraction would give 360.
    const Vec3 back = engine::ToEulerDeg(q);
    EXPECT_TRUE(SameRotation(engine::EulerDeg(back), q)) << e.x << " " << e.y << " " << e.z;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
      // Within pitch (-90, 90) the angles themselves come back.
      EXPECT_NEAR(engine::DeltaAngle(back[i], e[i]), 0.0f, 1e-3f) << i;
    }
  }
  // At the poles the rotation survives even though the angles cannot.
  for (Vec3 e : {Vec3{90, 30, 20}, Vec3{-90, 10, 50}}) {
    // With pitch at 90 or -90, yaw and roll turn about the same axis, so only their combination
    // can be recovered.
    const Quat q = engine::EulerDeg(e);
    EXPECT_TRUE(SameRotation(engine::EulerDeg(engine::ToEulerDeg(q)), q));
  }
}

TEST(Math, ColorEqualityThreshold) {
  struct Case {
    engine::Color a, b;
    bool equal;
  };
  // The squared differences of all four channels are added and compared with 1e-10, so two
  // channels off by d still pass while three do not.
  const float d = 0.7e-5f;   // one channel off: 4.9e-11 < 1e-10
  const float d2 = 1.1e-5f;  // one channel off: 1.21e-10
  const Case cases[] = {
      {{1, 0, 0, 1}, {1, 0, 0, 1}, true},
      {{1, 0, 0, 1}, {1 - d, 0, 0, 1}, true},
      {{1, 0, 0, 1}, {1 - d2, 0, 0, 1}, false},
      {{0, 0, 0, 0}, {d, d, 0, 0}, true},     // 9.8e-11
      {{0, 0, 0, 0}, {d, d, d, 0}, false},    // 1.47e-10
      {{1, 1, 1, 1}, {1, 1, 1, 0}, false},    // alpha counts
  };
  for (const Case& c : cases) EXPECT_EQ(engine::ColorEquals(c.a, c.b), c.equal) << c.b.r << " " << c.b.g;
}

TEST(Math, ScalarHelpers) {
  EXPECT_FLOAT_EQ(engine::Repeat(370.0f, 360.0f), 10.0f);
  // Negative input wraps upward into the range, unlike std::fmod, which would give -10.
  EXPECT_FLOAT_EQ(engine::Repeat(-10.0f, 360.0f), 350.0f);
  EXPECT_FLOAT_EQ(engine::DeltaAngle(350.0f, 10.0f), 20.0f);
  EXPECT_FLOAT_EQ(engine::DeltaAngle(10.0f, 350.0f), -20.0f);
  // The result is not wrapped: 350 plus half of the 20 degree turn gives 360, not 0.
  EXPECT_FLOAT_EQ(engine::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
  EXPECT_FLOAT_EQ(engine::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f);
  EXPECT_FLOAT_EQ(engine::MoveTowards(0.0f, 1.0f, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(engine::MoveTowards(0.9f, 1.0f, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(engine::Lerp(0.0f, 10.0f, 2.0f), 10.0f);
  EXPECT_FLOAT_EQ(engine::LerpUnclamped(0.0f, 10.0f, 2.0f), 20.0f);
  // Equal bounds give 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(engine::InverseLerp(2.0f, 2.0f, 5.0f), 0.0f);
  EXPECT_FLOAT_EQ(engine::InverseLerp(0.0f, 4.0f, 1.0f), 0.25f);
  const Vec3 towards = engine::MoveTowards(Vec3(0), Vec3(10, 0, 0), 4.0f);
  EXPECT_FLOAT_EQ(towards.x, 4.0f);
}

TEST(Math, SmoothDampReachesTargetWithoutOvershoot) {
  // v carries the speed from call to call, so one motion must keep using the same variable.
  // highest catches an overshoot that the final value would hide.
  float v = 0.0f, x = 0.0f;
  float highest = 0.0f;
  for (int i = 0; i < 300; ++i) {
    x = engine::SmoothDamp(x, 10.0f, v, 0.3f, 1.0f / 60.0f);
    highest = std::max(highest, x);
  }
  EXPECT_NEAR(x, 10.0f, 1e-3f);
  EXPECT_LE(highest, 10.0f);
  Vec3 vv(0), p(0);
  for (int i = 0; i < 300; ++i) p = engine::SmoothDamp(p, Vec3(0, 0, 5), vv, 0.2f, 1.0f / 60.0f);
  EXPECT_NEAR(p.z, 5.0f, 1e-3f);
  EXPECT_EQ(engine::SmoothDamp(1.0f, 5.0f, v, 0.3f, 0.0f), 1.0f) << "no time, no motion";
}

TEST(Math, LookRotationPointsForwardAlongTheDirection) {
  // The last two run along the up axis, where up gives no sideways direction to build from; (1, 1,
  // 1) is not unit length.
  const Vec3 dirs[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0, 1, 0}, {0, -1, 0}};
  for (Vec3 d : dirs) {
    const Vec3 f = engine::LookRotation(d) * engine::kForward;
    const Vec3 n = glm::normalize(d);
    EXPECT_NEAR(glm::dot(f, n), 1.0f, 1e-5f) << d.x << d.y << d.z;
  }
}

TEST(Random, SameSeedSameSequenceOnEveryMachine) {
  engine::Random a(42), b(42);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
    EXPECT_EQ(a.Range(-1.0f, 1.0f), b.Range(-1.0f, 1.0f));
  }
  // Pinned: a change in our distribution code shows up here.
  engine::Random r(12345);
  std::vector<int> first;
  for (int i = 0; i < 6; ++i) first.push_back(r.Range(0, 100));
  // Begins with another seed, so Seed must replace the whole state, leaving nothing of the old
  // one.
  engine::Random again(0);
  again.Seed(12345);
  std::vector<int> second;
  for (int i = 0; i < 6; ++i) second.push_back(again.Range(0, 100));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, (std::vector<int>{46, 21, 85, 54, 96, 45}));
  // The raw engine is the standard one: its 10000th output is fixed by the language standard.
  engine::Random std5489(5489u);
  uint64_t x = 0;
  for (int i = 0; i < 10000; ++i) x = std5489.NextBits();
  EXPECT_EQ(x, 9981545732273789042ull);
}

TEST(Random, IntegerRangeExcludesTheTopFloatRangeIncludesIt) {
  engine::Random r(7);
  std::set<int> seen;
  for (int i = 0; i < 20000; ++i) {
    const int v = r.Range(-2, 3);
    ASSERT_GE(v, -2);
    ASSERT_LT(v, 3);
    seen.insert(v);
    const float f = r.Range(0.5f, 1.5f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 1.5f);
    const float u = r.Value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
  EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
  struct Case {
    int lo, hi, expected;
  };
  // An empty or reversed range returns lo.
  for (const Case& c : {Case{5, 5, 5}, Case{5, 4, 5}, Case{0, 1, 0}}) EXPECT_EQ(r.Range(c.lo, c.hi), c.expected);
  EXPECT_EQ(r.Range(2.0f, 2.0f), 2.0f);
  // The span, 2^32 - 1, does not fit an int, so it cannot be computed as a plain int difference.
  const int wide = r.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  EXPECT_LT(wide, std::numeric_limits<int>::max());
}

TEST(Log, LinesReachEverySinkOfTheCurrentWorld) {
  coretest::WorldFixture f;
  const std::string path = ::testing::TempDir() + "core_log_test.txt";
  std::remove(path.c_str());
  auto file = std::make_shared<engine::FileSink>(path, false);
  ASSERT_TRUE(file->ok());
  f.world.log().AddSink(file);
  engine::Log("finish");
  engine::Log("Level 7");
  EXPECT_TRUE(f.logs->Contains("finish"));
  EXPECT_EQ(f.logs->Count("Level 7"), 1u);
  // Matching is by whole line, so part of one is not found.
  EXPECT_FALSE(f.logs->Contains("fin"));
  // The sink is removed but still alive through file, so nothing has closed it: the lines read
  // below must already have been flushed.
  f.world.log().RemoveSink(file.get());
  engine::Log("after");
  std::ifstream in(path);
  std::string l1, l2, l3;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_EQ(l1, "finish");
  EXPECT_EQ(l2, "Level 7");
  EXPECT_FALSE(std::getline(in, l3)) << "removed sink got nothing";
}

}  // namespace

namespace {
// Each case: bytes in, the text that must come out.
TEST(Text, ValidUtf8ReplacesEveryMalformedByteAndKeepsGoodText) {
  // Each malformed byte becomes its own EF BF BD (U+FFFD), so the two bytes of the overlong slash
  // give two. Literals are split after \xFF because a hex escape would swallow the following b;
  // the NUL case passes its length because a bare literal would end there.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                  // two-byte letters
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                    // four bytes
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                          // a byte that never starts UTF-8
      {"\x80", "\xEF\xBF\xBD"},                                    // a stray continuation byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // an overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},                // cut at the end
      {std::string("a\0b", 3), std::string("a\0b", 3)},           // NUL is valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(engine::ValidUtf8(c.in), c.out) << c.in;
}
}  // namespace
