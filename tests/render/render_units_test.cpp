// Figure poses, procedural meshes, camera mapping and PNG output, without a GL context.

#include "render/camera.h"
#include "render/figure.h"
#include "render/png.h"
#include "render/src/figure_pose.h"
#include "render/src/font.h"
#include "render/src/mesh_library.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using namespace render;
using namespace render::detail;

// With w set to 1 the matrix's translation applies. Dropping w afterwards needs no divide as long
// as the matrix is affine, as part transforms are.
Vec3 Point(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1)); }

// A shin's own space has its joint at the origin and the foot end at -y, so the lower of the two
// transformed ends is the supporting foot. Taking the leg radius straight off the height treats
// that end as round, whatever the tilt of the shin.
float SoleHeight(const FigurePartTransforms& t) {
  const float l = Point(t.local[static_cast<std::size_t>(FigurePart::ShinL)], {0, -FigureDims::shin, 0}).y;
  const float r = Point(t.local[static_cast<std::size_t>(FigurePart::ShinR)], {0, -FigureDims::shin, 0}).y;
  return std::min(l, r) - FigureDims::legRadius;
}

// The forearm's far end stands for the hand. The length is fixed to the lower arm's, so pass only
// LowerArmL or LowerArmR; another part would give a meaningless point.
Vec3 Hand(const FigurePartTransforms& t, FigurePart lowerArm) {
  return Point(t.local[static_cast<std::size_t>(lowerArm)], {0, -FigureDims::lowerArm, 0});
}

// The head part's origin is taken as the centre of the head, so callers add headRadius to reach
// the crown.
Vec3 HeadCentre(const FigurePartTransforms& t) { return Point(t.local[static_cast<std::size_t>(FigurePart::Head)], {0, 0, 0}); }

TEST(FigurePose, StandingStatesKeepTheFeetOnTheGround) {
  const FigureState states[] = {FigureState::Idle, FigureState::WaitIdle, FigureState::Run, FigureState::Hide,
                                FigureState::Sneak, FigureState::Dance, FigureState::Attack};
  for (FigureState s : states) {
    // Run repeats every 0.5 s, so these times fall at 0, 0.13, 0.37 and 0.4 s of its stride and
    // cover more than one phase.
    for (float t : {0.0f, 0.13f, 0.37f, 1.9f}) {
      const auto pose = PoseFigure({s, t});
      // Run may leave the ground a little at mid-stride, never sink into it.
      EXPECT_GE(SoleHeight(pose), -0.005f) << static_cast<int>(s) << " t=" << t;
      // Only the lower foot is measured, so a raised leg passes. Run may lift that foot by 5% of a
      // one-unit figure, the other states by a tenth of that.
      EXPECT_LE(SoleHeight(pose), s == FigureState::Run ? 0.05f : 0.005f) << static_cast<int>(s) << " t=" << t;
    }
  }
}

TEST(FigurePose, ShapesThatMustReadAtAGlance) {
  const auto idle = PoseFigure({FigureState::Idle, 0});
  EXPECT_NEAR(HeadCentre(idle).y + FigureDims::headRadius, 1.0f, 0.03f) << "a figure is 1 unit tall";

  for (FigureState s : {FigureState::Hang, FigureState::Victory}) {
    const auto p = PoseFigure({s, 0.2f});
    EXPECT_GT(Hand(p, FigurePart::LowerArmL).y, HeadCentre(p).y) << "arms up in state " << static_cast<int>(s);
    EXPECT_GT(Hand(p, FigurePart::LowerArmR).y, HeadCentre(p).y) << "arms up in state " << static_cast<int>(s);
  }

  const auto hide = PoseFigure({FigureState::Hide, 0.5f});
  // The bound is relative to the idle head height, so a change of proportions moves both sides
  // together.
  EXPECT_LT(HeadCentre(hide).y, 0.7f * HeadCentre(idle).y) << "hiding crouches";

  const auto fly = PoseFigure({FigureState::Fly, 0.3f});
  // Left and right hands lie on opposite sides of x = 0, so the absolute value lets both share one
  // bound.
  EXPECT_GT(std::abs(Hand(fly, FigurePart::LowerArmL).x), 0.3f) << "flying spreads the arms";
  EXPECT_GT(std::abs(Hand(fly, FigurePart::LowerArmR).x), 0.3f);

  const auto dead = PoseFigure({FigureState::Die, 2.0f});
  // Each part's origin is checked, not just the head's, so a limb left standing after two seconds
  // fails. At time 0 below, the same state must still have its head high.
  for (const Mat4& m : dead.local) EXPECT_LT(Point(m, {0, 0, 0}).y, 0.35f) << "the dead lie down";
  const auto falling = PoseFigure({FigureState::Die, 0.0f});
  EXPECT_GT(HeadCentre(falling).y, 0.8f) << "the fall starts standing";
}

// A quarter of the way into the stride the feet must be well apart, and one full period later the
// whole pose must repeat.
TEST(FigurePose, RunSwingsTheLegsInOppositionAndLoops) {
  const float period = 0.5f;
  const auto a = PoseFigure({FigureState::Run, 0.125f});
  const float left = Point(a.local[static_cast<std::size_t>(FigurePart::ShinL)], {0, -FigureDims::shin, 0}).z;
  const float right = Point(a.local[static_cast<std::size_t>(FigurePart::ShinR)], {0, -FigureDims::shin, 0}).z;
  // The product is negative only when the feet are on opposite sides of z = 0, and the margin
  // demands real distance: +0.1 and -0.1 give -0.01 and pass, +0.05 and -0.05 give -0.0025 and
  // fail.
  EXPECT_LT(left * right, -0.005f) << "one foot ahead, the other behind";
  const auto b = PoseFigure({FigureState::Run, 0.125f + period});
  for (std::size_t p = 0; p < kFigurePartCount; ++p) {
    // A point off the joint, so a part turned differently would show too.
    const Vec3 off{0.03f, -0.1f, 0.02f};
    EXPECT_NEAR(glm::distance(Point(a.local[p], off), Point(b.local[p], off)), 0.0f, 1e-4f) << "part " << p;
  }
}

// Sockets are computed from the pose separately from the parts, so their positions are compared
// with the points found through PoseFigure; a held item would otherwise drift off the hand.
TEST(FigurePose, HandSocketsFollowTheForearm) {
  const FigurePose pose{FigureState::Victory, 0.2f};
  const auto parts = PoseFigure(pose);
  const Mat4 right = FigureSocketTransform(pose, FigureSocket::RightHand);
  EXPECT_NEAR(glm::distance(Point(right, {0, 0, 0}), Hand(parts, FigurePart::LowerArmR)), 0.0f, 1e-5f);
  // Arms are raised, so something held upright points to the sky, beyond the fist.
  EXPECT_GT(Point(right, {0, 0.3f, 0}).y, Point(right, {0, 0, 0}).y + 0.2f);
  const Mat4 left = FigureSocketTransform(pose, FigureSocket::LeftHand);
  EXPECT_LT(Point(left, {0, 0, 0}).x, 0) << "the left hand is on the -x side";
  EXPECT_NEAR(glm::distance(Point(FigureSocketTransform(pose, FigureSocket::Head), {0, 0, 0}), HeadCentre(parts)), 0.0f, 1e-5f);
}

TEST(MeshLibrary, EveryMeshIsValidAndFacesOutward) {
  const auto lib = BuildMeshLibrary();
  std::map<std::string, const MeshData*> byName;
  // The map points into lib, so lib must stay alive and unchanged while byName is used.
  for (const NamedMesh& m : lib) byName[m.name] = &m.data;
  for (const char* name : {"box", "rounded_box", "cylinder", "capsule", "sphere", "ring", "ramp", "gate_frame", "plane", "quad",
                           "turret", "drone", "coin", "arrow", "diamond", "sword", "shield", "figure_head", "figure_torso"}) {
    ASSERT_EQ(byName.count(name), 1u) << name;
  }
  for (const NamedMesh& m : lib) {
    ASSERT_FALSE(m.data.indices.empty()) << m.name;
    ASSERT_EQ(m.data.indices.size() % 3, 0u) << m.name;
    // These are ASSERTs because the winding loop below indexes vertices directly, three at a time;
    // a stray index or an incomplete triangle would read out of bounds.
    for (std::uint32_t i : m.data.indices) ASSERT_LT(i, m.data.vertices.size()) << m.name;
    // Front faces wind counter-clockwise about their vertex normals; a flipped face would be culled away.
    int wrong = 0, faces = 0;
    for (std::size_t i = 0; i < m.data.indices.size(); i += 3) {
      const Vertex& a = m.data.vertices[m.data.indices[i]];
      const Vertex& b = m.data.vertices[m.data.indices[i + 1]];
      const Vertex& c = m.data.vertices[m.data.indices[i + 2]];
      // The cross product points towards the viewer who sees a, b, c counter-clockwise: (0,0,0),
      // (1,0,0), (0,1,0) gives (0,0,1).
      const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
      // A triangle squeezed to a line or point has no direction to compare, so it is left out of
      // both counts.
      if (glm::length(n) < 1e-9f) continue;
      ++faces;
      // Only the sign matters, so the summed normals need no normalising. A face at right angles
      // to its normals counts as wrong too.
      if (glm::dot(n, a.normal + b.normal + c.normal) <= 0) ++wrong;
    }
    // Without this, a mesh of nothing but degenerate triangles would pass with zero wrong faces.
    EXPECT_GT(faces, 0) << m.name;
    EXPECT_EQ(wrong, 0) << m.name;
  }
}

TEST(MeshLibrary, SizesMatchTheDocumentedUnits) {
  // Expected bounds in model units. Cylinder and capsule are two units tall about their centre,
  // while gate_frame starts at y = 0 and so stands on its origin.
  const struct {
    const char* name;
    Vec3 min, max;
  } cases[] = {
      {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},      {"rounded_box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},   {"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
      {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},        {"plane", {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
      {"ring", {-0.5f, -0.5f, -0.1f}, {0.5f, 0.5f, 0.1f}},     {"ramp", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"gate_frame", {-0.5f, 0, -0.08f}, {0.5f, 1.005f, 0.08f}}, {"coin", {-0.5f, -0.5f, -0.05f}, {0.5f, 0.5f, 0.05f}},
  };
  const auto lib = BuildMeshLibrary();
  for (const auto& c : cases) {
    const auto it = std::find_if(lib.begin(), lib.end(), [&](const NamedMesh& m) { return m.name == c.name; });
    ASSERT_NE(it, lib.end()) << c.name;
    // The box starts inside out, so the first vertex replaces both corners.
    Vec3 lo(1e9f), hi(-1e9f);
    for (const Vertex& v : it->data.vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], c.min[k], 0.02f) << c.name << " axis " << k;
      EXPECT_NEAR(hi[k], c.max[k], 0.02f) << c.name << " axis " << k;
    }
  }
}

TEST(Camera, WorldToScreenKeepsTheGameAxes) {
  CameraDesc cam;
  cam.position = {0, 0, 0};
  // The quaternion takes w first, so this is no rotation: the camera looks along +z, and a point
  // straight ahead lands at half of 540 by 960.
  cam.rotation = Quat(1, 0, 0, 0);
  Vec2 px;
  ASSERT_TRUE(WorldToScreen(cam, {0, 0, 10}, 540, 960, &px));
  EXPECT_NEAR(px.x, 270, 0.01f);
  EXPECT_NEAR(px.y, 480, 0.01f);
  ASSERT_TRUE(WorldToScreen(cam, {2, 3, 10}, 540, 960, &px));
  EXPECT_GT(px.x, 270) << "+x is to the right";
  EXPECT_LT(px.y, 480) << "+y is up, pixels count down";
  // Dividing by a negative depth would still give the screen centre here, so the return value is
  // what tells the caller to discard the point.
  EXPECT_FALSE(WorldToScreen(cam, {0, 0, -10}, 540, 960, &px)) << "behind the camera";
  // Turned to look along +x, a point further along +x is straight ahead.
  cam.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
  // A quarter turn about +y carries +z onto +x, which fixes the sign of the rotation as well as
  // its axis.
  ASSERT_TRUE(WorldToScreen(cam, {10, 0, 0}, 540, 960, &px));
  EXPECT_NEAR(px.x, 270, 0.01f);
}

TEST(Png, RowsAreFlippedFromGlOrder) {
  // Two rows: the first (GL's bottom row) red, the second green; the file must start with green.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  const std::string path = ::testing::TempDir() + "stackmen_png_test.png";
  ASSERT_TRUE(WritePng(path, 2, 2, rgba));
  int w = 0, h = 0, n = 0;
  // Four channels are requested whatever the file holds, so the byte offsets below are sure; n
  // only reports the file's own count.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(data[1], 255) << "top row is green";
  // A row is 2 pixels of 4 bytes, so byte 8 is the red channel of the second row's first pixel. It
  // would be 0 if the rows had not been flipped.
  EXPECT_EQ(data[8], 255) << "bottom row is red";
  stbi_image_free(data);
  std::remove(path.c_str());
}

TEST(Png, RefusesBadInput) {
  // Twelve bytes, where a 2 by 2 RGBA image needs sixteen.
  const std::vector<std::uint8_t> short_(4 * 3, 0);
  EXPECT_FALSE(WritePng(::testing::TempDir() + "short.png", 2, 2, short_));
  EXPECT_FALSE(WritePng(::testing::TempDir() + "empty.png", 0, 2, short_));
  // The buffer fits a 1 by 1 image exactly, so the path is the sole reason to refuse.
  EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", 1, 1, std::vector<std::uint8_t>(4, 0)));
}

TEST(TextDecode, Utf8WithBrokenBytes) {
  // Valid pairs combine their payload bits: C4 9F gives 4 * 64 + 31 = 287, which is U+011F. Each
  // undecodable byte becomes its own U+FFFD, so a three-byte sequence cut after two yields two.
  // The literal is split after \xFF because the escape would otherwise take in the b as a hex
  // digit.
  const struct {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"+10", U"+10"},
      {"\xC4\x9F\xC3\xBC", U"\u011F\u00FC"},  // Turkish letters
      {"a\xFF" "b", U"a\uFFFDb"},
      {"\xE2\x82", U"\uFFFD\uFFFD"},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

}  // namespace
