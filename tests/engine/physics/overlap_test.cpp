// Exact volume tests and the grid broadphase, checked against hand-worked cases, dense sampling and
// an all-pairs scan.
#include <ostream>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/src/physics/narrow_phase.h"
#include "engine/src/physics/trigger_layer.h"

namespace {

using engine::physics_detail::Overlap;
using engine::physics_detail::ProxyDesc;
using engine::physics_detail::ProxyId;
using engine::physics_detail::SegmentBoxDistanceSq;
using engine::physics_detail::ShapeKind;
using engine::physics_detail::TriggerLayer;
using engine::physics_detail::WorldShape;
using glm::vec3;

WorldShape Box(vec3 c, vec3 half, float yawDeg = 0.0f) {
  WorldShape s;
  s.kind = ShapeKind::Box;
  s.center = c;
  s.halfExtents = half;
  float a = glm::radians(yawDeg);
  s.axis[0] = {std::cos(a), 0.0f, -std::sin(a)};
  s.axis[1] = {0.0f, 1.0f, 0.0f};
  s.axis[2] = {std::sin(a), 0.0f, std::cos(a)};
  return s;
}
WorldShape Sphere(vec3 c, float r) {
  WorldShape s;
  s.kind = ShapeKind::Sphere;
  s.center = c;
  s.radius = r;
  return s;
}
WorldShape Capsule(vec3 p0, vec3 p1, float r) {
  WorldShape s;
  s.kind = ShapeKind::Capsule;
  s.p0 = p0;
  s.p1 = p1;
  s.center = (p0 + p1) * 0.5f;
  s.radius = r;
  return s;
}

struct OverlapCase {
  const char* name;
  WorldShape a;
  WorldShape b;
  bool overlap;
};
// Printed by its name, so test names stay readable and the same from run to run.
[[maybe_unused]] void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }


class VolumeOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(VolumeOverlap, MatchesGeometry) {
  const OverlapCase& c = GetParam();
  EXPECT_EQ(Overlap(c.a, c.b), c.overlap) << c.name;
  EXPECT_EQ(Overlap(c.b, c.a), c.overlap) << c.name << " (swapped)";
}

const float kDiag = std::sqrt(0.5f);  // corner reach of a unit box turned 45 degrees
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeOverlap,
    ::testing::Values(
        OverlapCase{"turned box corner just inside", Box({0, 0, 0}, vec3(0.5f)), Box({0.5f + kDiag - 0.01f, 0, 0}, vec3(0.5f), 45), true},
        OverlapCase{"turned box corner just outside", Box({0, 0, 0}, vec3(0.5f)), Box({0.5f + kDiag + 0.01f, 0, 0}, vec3(0.5f), 45), false},
        OverlapCase{"turned boxes apart", Box({0, 0, 0}, vec3(0.5f), 45), Box({1.43f, 0, 0}, vec3(0.5f), 45), false},
        OverlapCase{"capsule lying above box top, touching", Box({0, 0, 0}, vec3(0.5f)), Capsule({-2, 0.59f, 0}, {2, 0.59f, 0}, 0.1f), true},
        OverlapCase{"capsule lying above box top, clear", Box({0, 0, 0}, vec3(0.5f)), Capsule({-2, 0.61f, 0}, {2, 0.61f, 0}, 0.1f), false},
        OverlapCase{"capsule along an edge, diagonal gap below radius", Box({0, 0, 0}, vec3(0.5f)), Capsule({0.57f, 0.57f, -3}, {0.57f, 0.57f, 3}, 0.1f), true},
        OverlapCase{"capsule along an edge, diagonal gap above radius", Box({0, 0, 0}, vec3(0.5f)), Capsule({0.572f, 0.572f, -3}, {0.572f, 0.572f, 3}, 0.1f), false},
        OverlapCase{"capsule end cap near a corner", Box({0, 0, 0}, vec3(0.5f)), Capsule({0.55f, 0.55f, 0.55f}, {2, 2, 2}, 0.09f), true},
        OverlapCase{"capsule segment passing through box", Box({0, 0, 0}, vec3(0.5f), 30), Capsule({-3, 0.2f, 0.1f}, {3, -0.2f, 0}, 0.01f), true},
        OverlapCase{"sphere near turned box face", Box({0, 0, 0}, {1, 0.5f, 0.1f}, 90), Sphere({0.15f, 0, 0}, 0.06f), true},
        OverlapCase{"sphere clear of turned box", Box({0, 0, 0}, {1, 0.5f, 0.1f}, 90), Sphere({0.17f, 0, 0}, 0.06f), false},
        OverlapCase{"crossing capsules", Capsule({-1, 0, 0}, {1, 0, 0}, 0.1f), Capsule({0, 0.19f, -1}, {0, 0.19f, 1}, 0.1f), true},
        OverlapCase{"skew capsules apart", Capsule({-1, 0, 0}, {1, 0, 0}, 0.1f), Capsule({0, 0.21f, -1}, {0, 0.21f, 1}, 0.1f), false},
        OverlapCase{"sphere by capsule side", Sphere({0, 0.28f, 0.5f}, 0.15f), Capsule({0, 0, -1}, {0, 0, 1}, 0.14f), true},
        OverlapCase{"spheres apart", Sphere({0, 0, 0}, 0.5f), Sphere({1.01f, 0, 0}, 0.5f), false}),
    [](const ::testing::TestParamInfo<OverlapCase>& param) {
      std::string n = param.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(SegmentBoxDistance, AgreesWithDenseSampling) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  for (int trial = 0; trial < 300; ++trial) {
    vec3 h(std::fabs(u(rng)) * 0.5f + 0.05f, std::fabs(u(rng)) * 0.5f + 0.05f, std::fabs(u(rng)) * 0.5f + 0.05f);
    vec3 p0(u(rng), u(rng), u(rng));
    vec3 p1(u(rng), u(rng), u(rng));
    float exact = SegmentBoxDistanceSq(p0, p1, h);
    float sampled = 1e30f;
    for (int k = 0; k <= 4000; ++k) {
      vec3 p = p0 + (p1 - p0) * (static_cast<float>(k) / 4000.0f);
      vec3 e = glm::max(glm::abs(p) - h, vec3(0.0f));
      sampled = std::min(sampled, glm::dot(e, e));
    }
    // The exact minimum is never above a sample and never far below the sampled minimum.
    EXPECT_LE(exact, sampled + 1e-5f) << trial;
    EXPECT_GE(std::sqrt(exact), std::sqrt(sampled) - 2e-3f) << trial;
  }
}

// The broadphase (a sweep for a few proxies, the grid for many, a crowd of one group apart with the
// others beside it gridded or, when few, swept) must find exactly the pairs an all-pairs scan finds, with huge and tiny proxies mixed in and volumes
// that only just touch.
TEST(TriggerLayerBroadphase, FindsTheSamePairsAsAllPairs) {
  struct Scene {
    int count;
    vec3 along;  // the line the touching volumes lie on: across the sweep and along it
    bool crowd;  // three in four are small triggers of one group, packed together
  };
  for (const Scene& scene : {Scene{400, {1, 0, 0}, false}, Scene{60, {1, 0, 0}, false}, Scene{60, {0, 0, 1}, false},
                             Scene{600, {1, 0, 0}, true}, Scene{240, {1, 0, 0}, true}, Scene{240, {0, 0, 1}, true}}) {
    const int count = scene.count;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<ProxyDesc> descs;
    const float length = 30.0f * static_cast<float>(count) / 400.0f;  // the same density for each count
    for (int i = 0; i < count; ++i) {
      ProxyDesc d;
      vec3 c((u(rng) - 0.5f) * 8.0f, (u(rng) - 0.5f) * 2.0f, u(rng) * length);
      float size = i % 50 == 0 ? 20.0f : (i % 7 == 0 ? 2.0f : 0.15f);  // a few span the whole track
      switch (i % 3) {
        case 0: d.shape = Box(c, vec3(size * u(rng) + 0.01f, 0.5f, size * u(rng) + 0.01f), u(rng) * 90.0f); break;
        case 1: d.shape = Sphere(c, size * 0.5f * u(rng) + 0.01f); break;
        default: d.shape = Capsule(c - vec3(0, 0, size * 0.5f), c + vec3(0, 0, size * 0.5f), 0.1f); break;
      }
      d.trigger = u(rng) < 0.4f;
      d.body = u(rng) < 0.5f ? static_cast<uint32_t>(1 + i % 40) : 0u;  // some share a body
      d.user = static_cast<uint64_t>(i);
      d.group = u(rng) < 0.3f ? static_cast<uint32_t>(1 + i % 3) : 0u;  // a few groups that skip each other
      if (scene.crowd && i % 4 != 0) {
        const vec3 at((u(rng) - 0.5f) * 2.0f, 0.0f, u(rng) * 2.0f + 5.0f);
        d.shape = i % 2 ? Box(at, vec3(0.16f, 0.35f, 0.16f), u(rng) * 90.0f) : Sphere(at, 0.08f + 0.04f * u(rng));
        d.trigger = i % 5 != 0;
        d.body = static_cast<uint32_t>(100 + i);
        d.group = 9;
      }
      descs.push_back(d);
    }
    if (scene.crowd) {
      // Doors across the crowd, solid and trigger, one of another group, and a ball over it all.
      for (int k = 0; k < 6; ++k) {
        ProxyDesc d;
        d.shape = Box(vec3(k % 2 ? -0.4f : 0.4f, 0.0f, 5.2f + 0.3f * static_cast<float>(k)), vec3(1.0f, 1.0f, 0.05f),
                      static_cast<float>(k) * 10.0f);
        d.trigger = k % 3 != 0;
        d.body = k % 2 ? 0u : static_cast<uint32_t>(50 + k);
        d.group = k == 4 ? 2u : 0u;
        d.user = descs.size();
        descs.push_back(d);
      }
      descs.push_back({Sphere(vec3(0.0f, 0.0f, 6.0f), 40.0f), true, 0, descs.size(), 0});
    }
    // Faces touching exactly, and a third volume starting where the second starts.
    const vec3 at = scene.along * 100.0f;
    const auto first = static_cast<uint64_t>(descs.size());
    descs.push_back({Box(at, vec3(1.0f)), true, 0, first, 0});
    descs.push_back({Box(at + scene.along * 2.0f, vec3(1.0f)), false, 90, first + 1, 0});
    descs.push_back({Sphere(at + scene.along * 1.5f + vec3(0, 0.5f, 0), 0.5f), true, 91, first + 2, 0});
    auto reports = [](const ProxyDesc& a, const ProxyDesc& b) {
      return (a.trigger || b.trigger) && (a.body || b.body) && a.body != b.body && (a.group == 0 || a.group != b.group);
    };
    std::set<std::pair<uint64_t, uint64_t>> expected;
    for (size_t i = 0; i < descs.size(); ++i)
      for (size_t j = i + 1; j < descs.size(); ++j)
        if (reports(descs[i], descs[j]) && Overlap(descs[i].shape, descs[j].shape)) expected.insert({i, j});
    ASSERT_GT(expected.size(), static_cast<size_t>(count / (scene.crowd ? 16 : 8))) << count << " proxies";
    if (scene.crowd) {
      const auto member = [&](uint64_t i) { return i < static_cast<uint64_t>(count) && i % 4 != 0; };
      ASSERT_GT(std::count_if(expected.begin(), expected.end(),
                              [&](const auto& p) { return member(p.first) != member(p.second); }),
                10)
          << "the crowd meets the others";
    }
    ASSERT_TRUE(expected.count({first, first + 1})) << "touching faces count as contact";

    for (float cell : {0.0f, 0.05f, 1.0f, 7.0f}) {
      TriggerLayer layer;
      layer.SetCellSize(cell);
      for (const ProxyDesc& d : descs) layer.Add(d);
      layer.Step();
      std::set<std::pair<uint64_t, uint64_t>> found;
      for (const auto& e : layer.entered()) found.insert({std::min(e.userA, e.userB), std::max(e.userA, e.userB)});
      EXPECT_EQ(found.size(), layer.entered().size()) << "a pair reported twice, " << count << " proxies, cell " << cell;
      EXPECT_EQ(found, expected) << count << " proxies, cell " << cell;
    }
  }
}

TEST(TriggerLayerEvents, EnterStayExitAndRemoval) {
  TriggerLayer layer;
  ProxyId zone = layer.Add({Box({0, 0, 0}, vec3(1.0f)), true, 0, 100});
  ProxyId fig = layer.Add({Sphere({0.5f, 0, 0}, 0.1f), false, 1, 200});
  layer.Step();
  ASSERT_EQ(layer.entered().size(), 1u);
  layer.Step();
  EXPECT_EQ(layer.entered().size(), 0u);
  EXPECT_EQ(layer.stayed().size(), 1u);
  layer.SetShape(fig, Sphere({5, 0, 0}, 0.1f));
  layer.Step();
  ASSERT_EQ(layer.exited().size(), 1u);
  layer.SetShape(fig, Sphere({0, 0, 0}, 0.1f));
  layer.Step();
  ASSERT_EQ(layer.entered().size(), 1u);
  // A removed proxy reports its exit once, with its own user value, and its slot is not reused before.
  layer.Remove(zone);
  ProxyId again = layer.Add({Box({0, 0, 0}, vec3(1.0f)), true, 0, 300});
  EXPECT_NE(again.index, zone.index);
  layer.Step();
  ASSERT_EQ(layer.exited().size(), 1u);
  EXPECT_EQ(std::min(layer.exited()[0].userA, layer.exited()[0].userB), 100u);
  ASSERT_EQ(layer.entered().size(), 1u);
  EXPECT_EQ(std::max(layer.entered()[0].userA, layer.entered()[0].userB), 300u);
  layer.Step();
  EXPECT_TRUE(layer.exited().empty());
}

TEST(TriggerLayerEvents, NonFiniteShapesNeverPair) {
  TriggerLayer layer;
  layer.Add({Box({0, 0, 0}, vec3(1.0f)), true, 0, 1});
  layer.Add({Sphere({std::nanf(""), 0, 0}, 0.5f), false, 1, 2});
  layer.Add({Sphere({1e30f, 0, 1e30f}, 0.5f), false, 2, 3});
  layer.Step();
  EXPECT_TRUE(layer.entered().empty());
}

// Whether a proxy's bounds are finite is kept with them: each new shape, also a box that only moved
// (which keeps its extent), decides again whether the proxy pairs.
TEST(TriggerLayerEvents, ShapesTurningFiniteAndBackJoinAndLeave) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    WorldShape fine;
    WorldShape bad;
  };
  for (const Case& c : {Case{"box moved to a nan centre", Box({0.2f, 0, 0}, vec3(0.2f)), Box({nan, 0, 0}, vec3(0.2f))},
                        Case{"box moved to an infinite centre", Box({0.2f, 0, 0}, vec3(0.2f)), Box({0, 0, inf}, vec3(0.2f))},
                        Case{"box resized to nan", Box({0.2f, 0, 0}, vec3(0.2f)), Box({0.2f, 0, 0}, vec3(nan))},
                        Case{"sphere moved to nan", Sphere({0.2f, 0, 0}, 0.2f), Sphere({0, nan, 0}, 0.2f)},
                        Case{"box to a sphere of infinite radius", Box({0.2f, 0, 0}, vec3(0.2f)), Sphere({0, 0, 0}, inf)}}) {
    TriggerLayer layer;
    layer.Add({Box({0, 0, 0}, vec3(1.0f)), true, 0, 1});
    ProxyId fig = layer.Add({c.bad, false, 1, 2});
    layer.Step();
    EXPECT_TRUE(layer.entered().empty()) << c.name;
    layer.SetShape(fig, c.fine);
    layer.Step();
    EXPECT_EQ(layer.entered().size(), 1u) << c.name;
    layer.SetShape(fig, c.bad);
    layer.Step();
    EXPECT_EQ(layer.exited().size(), 1u) << c.name;
    EXPECT_TRUE(layer.stayed().empty()) << c.name;
    layer.SetShape(fig, c.fine);
    layer.Step();
    EXPECT_EQ(layer.entered().size(), 1u) << c.name;
  }
}

}  // namespace
