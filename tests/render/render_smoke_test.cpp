// Draws the hand-built runner frame offscreen and checks what reached the pixels.

#include "render/context.h"
#include "render/png.h"
#include "render/renderer.h"
#include "tests/render/fixtures/runner_scene.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace render;
using render_fixture::MakeRunnerScene;

constexpr int kW = 540, kH = 960;

struct Image {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;  // GL order: bottom row first
  // Pixel at (x, y) with y counted from the top of the screen.
  const std::uint8_t* At(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4u;
  }
};

// Written here from the camera's definition (looks along its +z, x right, y up), independent of the renderer.
bool ProjectToPixel(const CameraDesc& cam, Vec3 p, int w, int h, Vec2* out) {
  const Quat q = glm::normalize(cam.rotation);
  const Vec3 d = p - cam.position;
  const float x = glm::dot(d, q * Vec3(1, 0, 0)), y = glm::dot(d, q * Vec3(0, 1, 0)), z = glm::dot(d, q * Vec3(0, 0, 1));
  if (z <= cam.nearPlane) return false;
  const float t = std::tan(glm::radians(cam.fovDeg) * 0.5f);
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  *out = {(x / (z * t * aspect) * 0.5f + 0.5f) * static_cast<float>(w), (0.5f - y / (z * t) * 0.5f) * static_cast<float>(h)};
  return true;
}

float Hue(const std::uint8_t* p, float* saturation) {
  const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), c = mx - mn;
  *saturation = mx > 0 ? c / mx : 0;
  if (c <= 0) return 0;
  float h = mx == r ? std::fmod((g - b) / c, 6.0f) : mx == g ? (b - r) / c + 2 : (r - g) / c + 4;
  h *= 60;
  return h < 0 ? h + 360 : h;
}

// The figures' blue, whatever the light band: the hue of the material and a strong saturation.
bool IsFigureBlue(const std::uint8_t* p) {
  float s = 0;
  const float h = Hue(p, &s);
  return s > 0.7f && h > 214 && h < 234;
}

int CountNear(const Image& img, float cx, float cy, int radius, bool (*pred)(const std::uint8_t*)) {
  int n = 0;
  for (int y = static_cast<int>(cy) - radius; y <= static_cast<int>(cy) + radius; ++y) {
    for (int x = static_cast<int>(cx) - radius; x <= static_cast<int>(cx) + radius; ++x) {
      if (x >= 0 && y >= 0 && x < img.w && y < img.h && pred(img.At(x, y))) ++n;
    }
  }
  return n;
}

// The camera at z -4 looking along +z over a black sky without fog: only what a test adds shows.
FrameDesc FrontViewOnBlack() {
  FrameDesc f;
  f.camera.position = {0, 0, -4};
  f.camera.rotation = Quat(1, 0, 0, 0);
  f.sky.top = f.sky.bottom = {0, 0, 0, 1};
  f.sky.fog = false;
  return f;
}

// How many pixels with a red of at least 200 lie in the left and in the right half of the picture.
std::pair<int, int> BrightHalves(const Image& img) {
  int left = 0, right = 0;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if (img.At(x, y)[0] >= 200) (x < img.w / 2 ? left : right)++;
  return {left, right};
}

class RenderSmoke : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ctx_ = HeadlessContext::Create(kW, kH, &error);
    ASSERT_NE(ctx_, nullptr) << "cannot make any headless GL 3.3 context (EGL surfaceless, then OSMesa): " << error;
    std::string initError;
    ASSERT_TRUE(renderer_.Init(&initError)) << initError;
  }

  Image Render(const FrameDesc& frame, int w = kW, int h = kH) {
    if (ctx_->width() != w || ctx_->height() != h) ctx_->Resize(w, h);
    ctx_->Bind();
    renderer_.Draw(frame, w, h);
    return {w, h, ctx_->ReadPixels()};
  }

  std::unique_ptr<HeadlessContext> ctx_;
  Renderer renderer_;
};

TEST_F(RenderSmoke, RunnerFrameShowsFiguresGateAndTexts) {
  const auto scene = MakeRunnerScene(7);
  const Image img = Render(scene.frame);
  ASSERT_TRUE(WritePng("/tmp/stackmen_render_smoke.png", img.w, img.h, img.rgba));

  std::set<int> colours;  // 4 bits per channel, counted only when a colour covers a real area
  std::map<int, int> counts;
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    ++counts[(img.rgba[i] >> 4) << 8 | (img.rgba[i + 1] >> 4) << 4 | (img.rgba[i + 2] >> 4)];
  }
  for (const auto& [c, n] : counts) {
    if (n > 200) colours.insert(c);
  }
  EXPECT_GE(colours.size(), 12u) << "the frame looks flat or blank";

  // Every figure not hidden behind screen UI shows its blue where its body projects.
  int checked = 0;
  for (const Vec3& feet : scene.figureFeet) {
    Vec2 px;
    ASSERT_TRUE(ProjectToPixel(scene.frame.camera, feet + Vec3(0, 0.6f, 0), kW, kH, &px));
    if (px.y > 850) continue;  // under the play button
    EXPECT_GT(CountNear(img, px.x, px.y, 3, IsFigureBlue), 10) << "no figure colour at " << px.x << "," << px.y;
    ++checked;
  }
  EXPECT_GE(checked, 5);

  // The screen title is drawn in its colour inside its rect.
  const UiRectF r = scene.levelTextRect;
  int yellow = 0;
  for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y) {
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) {
      const std::uint8_t* p = img.At(x, y);
      if (std::abs(p[0] - 255) < 14 && std::abs(p[1] - 219) < 14 && std::abs(p[2] - 26) < 20) ++yellow;
    }
  }
  EXPECT_GT(yellow, 400) << "title text missing";

  // The white "+10" sits on the left gate, and the red gate is on the right of the screen (x is right).
  Vec2 plus;
  ASSERT_TRUE(ProjectToPixel(scene.frame.camera, {-1.5f, 1.3f, 15.0f}, kW, kH, &plus));
  EXPECT_LT(plus.x, kW / 2);
  EXPECT_GT(CountNear(img, plus.x, plus.y, 18, [](const std::uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }), 30);
  Vec2 red;
  ASSERT_TRUE(ProjectToPixel(scene.frame.camera, {2.2f, 0.8f, 15.0f}, kW, kH, &red));
  EXPECT_GT(red.x, kW / 2);
  EXPECT_GT(CountNear(img, red.x, red.y, 4, [](const std::uint8_t* p) {
              float s = 0;
              const float h = Hue(p, &s);
              return s > 0.3f && (h < 15 || h > 345);
            }),
            20);
}

TEST_F(RenderSmoke, FigureChecksFailOnAFrameWithoutFigures) {
  // Guards the checks above: the same positions on a track-only frame hold no figure colour.
  const auto scene = MakeRunnerScene(7);
  const Image img = Render(MakeRunnerScene(7, true).frame);
  for (const Vec3& feet : scene.figureFeet) {
    Vec2 px;
    ASSERT_TRUE(ProjectToPixel(scene.frame.camera, feet + Vec3(0, 0.6f, 0), kW, kH, &px));
    EXPECT_EQ(CountNear(img, px.x, px.y, 3, IsFigureBlue), 0);
  }
}

TEST_F(RenderSmoke, TargetSizeChangesKeepDrawing) {
  // The renderer's own multisampled buffer follows the target size; a stale one would crop or blank.
  const struct {
    int w, h;
  } sizes[] = {{kW, kH}, {320, 240}, {kW, kH}};
  for (const auto& s : sizes) {
    FrameDesc f;
    f.sky.top = f.sky.bottom = {1, 0, 0, 1};
    f.sky.fog = false;
    const Image img = Render(f, s.w, s.h);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{s.w - 1, s.h - 1}, std::pair{s.w / 2, s.h / 2}}) {
      const std::uint8_t* p = img.At(x, y);
      EXPECT_TRUE(p[0] > 250 && p[1] < 5 && p[2] < 5) << s.w << "x" << s.h << " at " << x << "," << y;
    }
  }
}

TEST(RenderFont, MissingFontIsOneErrorLineAndTextsAreSkipped) {
  std::string error;
  auto ctx = HeadlessContext::Create(kW, kH, &error);
  ASSERT_NE(ctx, nullptr) << "cannot make any headless GL 3.3 context: " << error;
  std::vector<std::string> lines;
  RendererSettings settings;
  settings.fontPath = "/nonexistent/font.ttf";
  settings.fallbackFontPath = "/nonexistent/fallback.ttf";
  settings.log = [&](std::string_view l) { lines.emplace_back(l); };
  Renderer renderer(settings);
  ASSERT_TRUE(renderer.Init(&error)) << error;
  EXPECT_FALSE(renderer.fontLoaded());
  const auto scene = MakeRunnerScene(7);
  ctx->Bind();
  renderer.Draw(scene.frame, kW, kH);
  renderer.Draw(scene.frame, kW, kH);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("font"), std::string::npos);
  EXPECT_EQ(renderer.MeasureText("LEVEL 3", 40), Vec2(0, 0));
  EXPECT_EQ(renderer.lastStats().glyphs, 0);
}

TEST(RenderFont, FallbackFontIsUsedWhenTheFirstIsMissing) {
  std::string error;
  auto ctx = HeadlessContext::Create(64, 64, &error);
  ASSERT_NE(ctx, nullptr) << "cannot make any headless GL 3.3 context: " << error;
  RendererSettings settings;
  settings.fontPath = "/nonexistent/font.ttf";
  Renderer renderer(settings);
  ASSERT_TRUE(renderer.Init(&error)) << error;
  EXPECT_TRUE(renderer.fontLoaded());
  const Vec2 one = renderer.MeasureText("8", 40), two = renderer.MeasureText("88", 40), lines = renderer.MeasureText("8\n8", 40);
  EXPECT_GT(one.x, 10);
  EXPECT_NEAR(two.x, 2 * one.x, 1.0f);
  EXPECT_FLOAT_EQ(lines.y, 80);
}

TEST_F(RenderSmoke, UnknownMeshIsReportedOnceAndTheRestIsDrawn) {
  std::vector<std::string> lines;
  RendererSettings settings;
  settings.log = [&](std::string_view l) { lines.emplace_back(l); };
  Renderer renderer(settings);
  ASSERT_TRUE(renderer.Init());
  FrameDesc f;
  f.camera.position = {0, 0, -5};
  f.camera.rotation = Quat(1, 0, 0, 0);
  f.sky.fog = false;
  f.meshes.push_back(render_fixture::Mesh("no_such_mesh", Mat4(1), {0, 1, 0, 1}));
  MeshInstance box = render_fixture::Mesh("box", Mat4(1), {1, 0, 0, 1});
  box.unlit = true;
  f.meshes.push_back(box);
  ctx_->Bind();
  renderer.Draw(f, kW, kH);
  renderer.Draw(f, kW, kH);
  const Image img{kW, kH, ctx_->ReadPixels()};
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no_such_mesh"), std::string::npos);
  const std::uint8_t* centre = img.At(kW / 2, kH / 2);
  EXPECT_GT(centre[0], 250);
  EXPECT_LT(centre[1], 5);
}

}  // namespace

namespace {

using namespace render;

// Draws one unlit green box and checks the centre pixel; exits 0 on success so it can run in a clean process.
void DrawGreenBoxAndExit() {
  std::string error;
  auto ctx = HeadlessContext::Create(64, 64, &error);
  if (!ctx) {
    std::fprintf(stderr, "no context: %s\n", error.c_str());
    std::exit(2);
  }
  Renderer renderer;
  if (!renderer.Init(&error)) {
    std::fprintf(stderr, "no renderer: %s\n", error.c_str());
    std::exit(3);
  }
  FrameDesc f;
  f.camera.position = {0, 0, -3};
  f.camera.rotation = Quat(1, 0, 0, 0);
  MeshInstance box = render_fixture::Mesh("box", Mat4(1), {0, 1, 0, 1});
  box.unlit = true;
  f.meshes.push_back(box);
  ctx->Bind();
  renderer.Draw(f, 64, 64);
  const auto px = ctx->ReadPixels();
  const std::size_t centre = (32u * 64u + 32u) * 4u;
  const bool green = px[centre] < 5 && px[centre + 1] > 250 && px[centre + 2] < 5;
  std::fprintf(stderr, "backend %s\n", ctx->backend().c_str());
  std::exit(green ? 0 : 4);
}

TEST(RenderBackends, OsMesaFallbackDraws) {
#ifndef STACKMEN_HAVE_OSMESA
  GTEST_SKIP() << "built without OSMesa";
#endif
  // Forcing OSMesa rewires the GL entry points for the whole process, hence the child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("STACKMEN_GL_BACKEND", "osmesa", 1);
        DrawGreenBoxAndExit();
      },
      ::testing::ExitedWithCode(0), "backend osmesa");
}

TEST(RenderBackends, EglSurfacelessDraws) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("STACKMEN_GL_BACKEND", "egl", 1);
        DrawGreenBoxAndExit();
      },
      ::testing::ExitedWithCode(0), "backend egl-surfaceless");
}

TEST(RenderWindow, OffscreenWindowGivesAPortraitDrawable) {
  // SDL's offscreen video driver makes a real GL window context without a display server.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  auto window = WindowContext::Create({}, &error);
  ASSERT_NE(window, nullptr) << error;
  int w = 0, h = 0;
  window->DrawableSize(&w, &h);
  EXPECT_GE(w, 540);
  EXPECT_GE(h, 960);
  EXPECT_GT(h, w);
  Renderer renderer;
  ASSERT_TRUE(renderer.Init(&error)) << error;
  FrameDesc f;
  f.sky.top = f.sky.bottom = {0, 0, 1, 1};
  window->Bind();
  renderer.Draw(f, w, h);
  std::uint8_t px[4] = {};
  glReadPixels(w / 2, h / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_GT(px[2], 250);
  window->Swap();
}

}  // namespace

namespace {

using namespace render;

// Plain rectangles and sprites are drawn by programs of their own; in one list they keep their shapes and
// the list's order: a red square, a green circle over it, a blue bar over the circle's middle.
TEST_F(RenderSmoke, RectanglesAndSpritesKeepTheirShapesAndListOrder) {
  FrameDesc f;
  f.sky.top = f.sky.bottom = {0, 0, 0, 1};
  UiRect square, circle, bar;
  square.rect = circle.rect = {100, 100, 200, 200};
  square.color = {1, 0, 0, 1};
  circle.color = {0, 1, 0, 1};
  circle.sprite = "circle";
  bar.rect = {180, 100, 40, 200};
  bar.color = {0, 0, 1, 1};
  f.ui = {square, circle, bar};
  const Image img = Render(f);
  const struct {
    int x, y;
    int channel;  // the one that must be full
  } probes[] = {{110, 110, 0}, {290, 290, 0}, {140, 200, 1}, {260, 200, 1}, {200, 200, 2}, {200, 110, 2}};
  for (const auto& p : probes) {
    for (int ch = 0; ch < 3; ++ch) {
      if (ch == p.channel) {
        EXPECT_GT(img.At(p.x, p.y)[ch], 250) << p.x << "," << p.y;
      } else {
        EXPECT_LT(img.At(p.x, p.y)[ch], 5) << p.x << "," << p.y;
      }
    }
  }
}

// The 3D and the screen texts share one vertex upload: with or without texts in the world, the screen text
// is drawn in its rect and the world's text where it projects.
TEST_F(RenderSmoke, ScreenTextIsDrawnInItsRectBesideWorldTexts) {
  for (const bool worldTexts : {false, true}) {
    FrameDesc f = FrontViewOnBlack();
    if (worldTexts) {
      Text3D t;
      t.text = "WORLD";
      t.model = glm::translate(Mat4(1), Vec3(0, -1.0f, 0));
      t.color = {1, 0, 0, 1};
      t.outlineWidth = 0;
      f.texts.push_back(t);
    }
    UiText label;
    label.text = "SCREEN";
    label.rect = {40, 60, 300, 80};
    label.fontSize = 60;
    label.color = {0, 1, 0, 1};
    label.outlineWidth = 0;
    f.ui.push_back(label);
    const Image img = Render(f);
    int green = 0, red = 0;
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        const std::uint8_t* p = img.At(x, y);
        const bool inRect = x >= 40 && x < 340 && y >= 60 && y < 140;
        if (inRect && p[1] > 200 && p[0] < 60) ++green;
        if (!inRect && p[0] > 200 && p[1] < 60) ++red;
      }
    EXPECT_GT(green, 1500) << "world texts: " << worldTexts;
    if (worldTexts) {
      EXPECT_GT(red, 1500);
    } else {
      EXPECT_EQ(red, 0);
    }
  }
}

TEST_F(RenderSmoke, FillAmountCoversTheRightPart) {
  // A quarter fill of a 200x200 rect at (100,100): which of two probes is filled, per method.
  const struct {
    FillMethod fill;
    std::pair<int, int> filled, empty;
  } cases[] = {
      {FillMethod::Horizontal, {120, 200}, {260, 200}},  // from the left
      {FillMethod::Vertical, {200, 280}, {200, 120}},    // from the bottom
      {FillMethod::Radial360, {240, 140}, {160, 140}},   // clockwise from the top
      {FillMethod::None, {260, 200}, {-1, -1}},
  };
  for (const auto& c : cases) {
    FrameDesc f;
    f.sky.top = f.sky.bottom = {0, 0, 0, 1};
    UiRect r;
    r.rect = {100, 100, 200, 200};
    r.color = {1, 1, 1, 1};
    r.fill = c.fill;
    r.fillAmount = 0.25f;
    f.ui.push_back(r);
    const Image img = Render(f);
    EXPECT_GT(img.At(c.filled.first, c.filled.second)[0], 250) << "method " << static_cast<int>(c.fill);
    if (c.empty.first >= 0) {
      EXPECT_LT(img.At(c.empty.first, c.empty.second)[0], 5) << "method " << static_cast<int>(c.fill);
    }
  }
}

TEST_F(RenderSmoke, PlanarTextReadsLeftToRightFromTheRunnerCamera) {
  // "L" seen from behind the gate must have its stem on the left: a mirrored text would put it right.
  FrameDesc f = FrontViewOnBlack();
  Text3D t;
  t.text = "L";
  t.size = 2.0f;
  t.outlineWidth = 0;
  f.texts.push_back(t);
  const Image img = Render(f);
  const auto [left, right] = BrightHalves(img);
  EXPECT_GT(left, 0);
  EXPECT_GT(left, right) << "the stem of the L is on the left";
}

TEST_F(RenderSmoke, PlanarTextStartsEndsOrCentresOnItsOriginByAlignment) {
  struct Case {
    bool centred;
    bool rightAligned;
    int side;  // where the ink lies from the origin (the picture's middle column): 1 right, -1 left, 0 both
  } cases[] = {{false, false, 1}, {false, true, -1}, {true, false, 0}};
  for (const Case& c : cases) {
    FrameDesc f = FrontViewOnBlack();
    Text3D t;
    t.text = "HH";
    t.size = 1.0f;
    t.outlineWidth = 0;
    t.centred = c.centred;
    t.rightAligned = c.rightAligned;
    f.texts.push_back(t);
    const Image img = Render(f);
    const auto [left, right] = BrightHalves(img);
    SCOPED_TRACE(c.side);
    if (c.side > 0) {
      EXPECT_GT(right, 10 * (left + 1));
    } else if (c.side < 0) {
      EXPECT_GT(left, 10 * (right + 1));
    } else {
      EXPECT_TRUE(left > 0 && right > 0);
    }
  }
}

}  // namespace

namespace {

using namespace render;

TEST_F(RenderSmoke, OffScreenInstancesAreSkippedButLongOnesReachingInAreDrawn) {
  FrameDesc f = FrontViewOnBlack();
  // A long bar whose centre is far behind the camera but whose front end is right in view.
  MeshInstance bar = render_fixture::Mesh("box", render_fixture::At({0, -1.5f, -40}, {1, 1, 90}), {1, 0, 0, 1});
  bar.unlit = true;
  f.meshes.push_back(bar);
  f.meshes.push_back(render_fixture::Mesh("figure", render_fixture::At({200, 0, 5}), {0, 1, 0, 1}));
  f.meshes.push_back(render_fixture::Mesh("figure", render_fixture::At({0, 0, -30}), {0, 1, 0, 1}));
  const Image img = Render(f);
  EXPECT_EQ(renderer_.lastStats().instances, 1) << "only the bar is in view";
  EXPECT_GT(img.At(kW / 2, kH - 150)[0], 250) << "the bar is drawn below the view centre";
}

}  // namespace

namespace {

using namespace render;

// A white floor seen from straight above with a box hovering over its middle.
FrameDesc TopDownBoxOverFloor() {
  FrameDesc f;
  f.camera.position = {0, 10, 0};
  f.camera.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));
  f.sky.fog = false;
  f.light.rotation = glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0));
  f.meshes.push_back(render_fixture::Mesh("plane", render_fixture::At({0, 0, 0}, {40, 1, 40}), {1, 1, 1, 1}));
  MeshInstance box = render_fixture::Mesh("box", render_fixture::At({0, 2, 0}, {1, 1, 1}), {1, 0, 0, 1});
  box.unlit = true;
  f.meshes.push_back(box);
  return f;
}

TEST_F(RenderSmoke, LightedFloorShowsTheBoxShadowAroundIt) {
  // Light tilted 45 degrees so the box's shadow falls on the floor beside it, not hidden under it.
  FrameDesc f = TopDownBoxOverFloor();
  f.light.rotation = glm::angleAxis(glm::radians(-45.0f), Vec3(0, 0, 1)) * f.light.rotation;
  const Image img = Render(f);
  Vec2 shadow, open;
  ASSERT_TRUE(ProjectToPixel(f.camera, {-2, 0, 0}, kW, kH, &shadow));  // 2 units down-light of the box
  ASSERT_TRUE(ProjectToPixel(f.camera, {2, 0, 0}, kW, kH, &open));
  const int dark = img.At(static_cast<int>(shadow.x), static_cast<int>(shadow.y))[0];
  const int lit = img.At(static_cast<int>(open.x), static_cast<int>(open.y))[0];
  EXPECT_LT(dark + 25, lit) << "no shadow beside the box";
}

// Props of many facets cast from a simplified copy: the shadow of a rounded box lies where a plain box's of
// the same size does and covers about as much of the floor.
TEST_F(RenderSmoke, ManyFacetedPropCastsTheShadowOfItsShape) {
  const auto shadowOf = [&](const char* mesh, Vec2* centre) {
    FrameDesc f = TopDownBoxOverFloor();
    f.light.rotation = glm::angleAxis(glm::radians(-45.0f), Vec3(0, 0, 1)) * f.light.rotation;
    f.meshes[1].mesh = mesh;
    f.meshes[1].model = render_fixture::At({0, 1.0f, 0}, {1.5f, 0.6f, 1.0f});
    const Image img = Render(f);
    int n = 0;
    Vec2 sum(0);
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        const std::uint8_t* p = img.At(x, y);
        if (p[1] > 60 && p[1] < 200) {  // the lit floor is near white, the unlit box pure red
          ++n;
          sum += Vec2(static_cast<float>(x), static_cast<float>(y));
        }
      }
    *centre = n > 0 ? sum / static_cast<float>(n) : Vec2(-1);
    return n;
  };
  Vec2 boxAt, roundAt;
  const int box = shadowOf("box", &boxAt);
  const int round = shadowOf("rounded_box", &roundAt);
  ASSERT_GT(box, 2000) << "the plain box casts no shadow to compare with";
  EXPECT_NEAR(static_cast<float>(round), static_cast<float>(box), 0.1f * static_cast<float>(box));
  // Its rounded top edge starts the shadow a little nearer the box.
  EXPECT_LT(glm::length(roundAt - boxAt), 10.0f) << "the shadow moved";
}

// A figure drawn small has a blob shadow round its feet while it stands on them; one hanging from a bar
// keeps the shadow-map shadow, which with the light straight down lies only under its body.
TEST_F(RenderSmoke, SmallFigureOnItsFeetHasABlobShadowRoundThem) {
  const struct {
    FigureState state;
    bool blob;
  } cases[] = {{FigureState::Idle, true}, {FigureState::Run, true}, {FigureState::Hang, false}};
  for (const auto& c : cases) {
    FrameDesc f = TopDownBoxOverFloor();
    f.meshes.pop_back();  // the box
    MeshInstance fig = render_fixture::Mesh("figure", Mat4(1), {0.2f, 0.4f, 1, 1});
    fig.pose = {c.state, 0.1f};
    f.meshes.push_back(fig);
    const Image img = Render(f);
    Vec2 beside, open;
    ASSERT_TRUE(ProjectToPixel(f.camera, {0.3f, 0, 0}, kW, kH, &beside));
    ASSERT_TRUE(ProjectToPixel(f.camera, {3, 0, 0}, kW, kH, &open));
    const int near = img.At(static_cast<int>(beside.x), static_cast<int>(beside.y))[0];
    const int lit = img.At(static_cast<int>(open.x), static_cast<int>(open.y))[0];
    if (c.blob) {
      EXPECT_LT(near + 25, lit) << "no blob shadow, state " << static_cast<int>(c.state) << " " << near << " " << lit << " draws " << renderer_.lastStats().drawCalls;
    } else {
      EXPECT_NEAR(near, lit, 6) << "a blob under a hanging figure";
    }
  }
}

TEST_F(RenderSmoke, OutlineDrawsARimAroundTheSilhouette) {
  const struct {
    float width;
    bool rim;
  } cases[] = {{0.0f, false}, {4.0f, true}};
  for (const auto& c : cases) {
    FrameDesc f;
    f.camera.position = {0, 0, -5};
    f.camera.rotation = Quat(1, 0, 0, 0);
    f.sky.top = f.sky.bottom = {1, 1, 1, 1};
    f.sky.fog = false;
    MeshInstance ball = render_fixture::Mesh("sphere", Mat4(1), {1, 0, 0, 1});
    ball.unlit = true;
    ball.outlineWidth = c.width;
    ball.outlineColor = {0, 0, 0, 1};
    f.meshes.push_back(ball);
    const Image img = Render(f);
    // Walk right from the centre: red, then (with an outline) black, then the white sky.
    int black = 0;
    for (int x = kW / 2; x < kW; ++x) {
      const std::uint8_t* p = img.At(x, kH / 2);
      if (p[0] < 40 && p[1] < 40 && p[2] < 40) ++black;
    }
    if (c.rim) {
      EXPECT_GE(black, 3) << "outline " << c.width;
    } else {
      EXPECT_EQ(black, 0) << "outline " << c.width;
    }
  }
}

// An unbuilt building: the grey shader washes its colour out by the effect amount, all the way at 1
// and part of the way at two thirds (fully paid); without the flag the colour is as given.
TEST_F(RenderSmoke, GreyShaderWashesTheColourOutByTheEffectAmount) {
  const struct {
    bool grey;
    float amount;
  } cases[] = {{false, 1.0f}, {true, 1.0f}, {true, 2.0f / 3.0f}, {true, 0.0f}};
  float saturation[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    FrameDesc f;
    f.camera.position = {0, 0, -5};
    f.camera.rotation = Quat(1, 0, 0, 0);
    f.sky.top = f.sky.bottom = {1, 1, 1, 1};
    f.sky.fog = false;
    MeshInstance box = render_fixture::Mesh("box", Mat4(1), {0.95f, 0.3f, 0.25f, 1});
    box.unlit = true;
    box.grey = cases[i].grey;
    box.effectAmount = cases[i].amount;
    box.color2 = box.color;
    f.meshes.push_back(box);
    const Image img = Render(f);
    Hue(img.At(kW / 2, kH / 2), &saturation[i]);
  }
  EXPECT_GT(saturation[0], 0.6f);                    // toony: the colour itself
  EXPECT_LT(saturation[1], 0.05f);                   // grey, unpaid
  EXPECT_GT(saturation[2], saturation[1] + 0.1f);    // paid: some colour back, still washed out
  EXPECT_LT(saturation[2], saturation[0] - 0.2f);
  EXPECT_NEAR(saturation[3], saturation[0], 0.02f);  // no amount, no grey
}

}  // namespace

namespace {

using namespace render;

// Figures come in several kinds by their size on screen and pose: bodies of three levels of detail, and
// impostor quads for small running or idle ones. With one figure of each kind in every frame (a near runner,
// a cheering figure at mid distance and far away), the draws stay put however long the chain behind them.
TEST_F(RenderSmoke, DrawCallsDoNotGrowWithTheFigureCount) {
  const auto scene = [](int figures) {
    FrameDesc f = MakeRunnerScene(figures).frame;
    const Vec3 forward = glm::normalize(f.camera.rotation) * Vec3(0, 0, 1);
    const struct {
      float depth;
      FigureState state;
    } kinds[] = {{3.0f, FigureState::Run}, {6.0f, FigureState::Victory}, {12.0f, FigureState::Victory}};
    for (const auto& k : kinds) {
      MeshInstance m = render_fixture::Mesh("figure", render_fixture::At(f.camera.position + forward * k.depth - Vec3(0, 0.5f, 0)),
                                            render_fixture::kFigureBlue);
      m.pose = {k.state, 0.2f};
      m.outlineWidth = 2.5f;
      f.meshes.push_back(m);
    }
    return f;
  };
  const int counts[4] = {1, 20, 200, 600};
  int draws[4] = {}, impostors[4] = {};
  for (int i = 0; i < 4; ++i) {
    Render(scene(counts[i]));
    draws[i] = renderer_.lastStats().drawCalls;
    impostors[i] = renderer_.lastStats().impostors;
  }
  EXPECT_GE(impostors[0], 1);
  EXPECT_GT(impostors[2], impostors[1] + 20);  // the chain is drawn, as quads
  for (int i = 1; i < 4; ++i) EXPECT_EQ(draws[i], draws[0]) << counts[i] << " figures";
}

// The world's repeated props (islands, trees, clouds, kerbs, spikes, end blocks, coins, buildings), some
// outlined and all casting shadows, beside a chain: each mesh is one instanced draw per pass however many.
TEST_F(RenderSmoke, DrawCallsDoNotGrowWithThePropCount) {
  const char* const kProps[] = {"sphere", "cylinder", "box", "spike", "end_block", "coin", "building"};
  const auto scene = [&](int copies, int figures) {
    FrameDesc f = MakeRunnerScene(figures).frame;
    for (int k = 0; k < copies; ++k)
      for (std::size_t p = 0; p < std::size(kProps); ++p) {
        const float side = k % 2 == 0 ? -1.0f : 1.0f;
        const Vec3 at{side * (0.4f + 0.3f * static_cast<float>(p)), 0.2f, 12.0f + 1.3f * static_cast<float>(k)};
        MeshInstance m = render_fixture::Mesh(kProps[p], render_fixture::At(at, Vec3(0.4f), 20.0f * static_cast<float>(k)),
                                              {0.3f + 0.1f * static_cast<float>(p), 0.6f, 0.4f, 1});
        if (p % 3 == 0) {
          m.outlineWidth = 2.0f;
          m.outlineColor = {0.1f, 0.1f, 0.1f, 1};
        }
        f.meshes.push_back(m);
      }
    return f;
  };
  const struct {
    int copies, figures;
  } cases[] = {{2, 20}, {12, 20}, {60, 20}, {60, 200}};
  int draws[4] = {}, instances[4] = {};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Render(scene(cases[i].copies, cases[i].figures));
    draws[i] = renderer_.lastStats().drawCalls;
    instances[i] = renderer_.lastStats().instances;
  }
  EXPECT_GT(instances[2], instances[0] + 300);  // the props are really drawn, not culled away
  for (std::size_t i = 1; i < std::size(cases); ++i) EXPECT_EQ(draws[i], draws[0]) << "case " << i;
}

TEST_F(RenderSmoke, FiguresDrawnTogetherKeepTheirOwnPoses) {
  // Two figures facing the camera in one frame: only the cheering one has its hands above its head.
  FrameDesc f;
  f.camera.position = {0, 0.7f, -4};
  f.camera.rotation = Quat(1, 0, 0, 0);
  f.sky.top = f.sky.bottom = {1, 1, 1, 1};
  f.sky.fog = false;
  const FigureState states[2] = {FigureState::Victory, FigureState::Idle};
  const float xs[2] = {-0.8f, 0.8f};
  for (int i = 0; i < 2; ++i) {
    MeshInstance m = render_fixture::Mesh("figure", render_fixture::At({xs[i], 0, 0}, {1, 1, 1}, 180), {0, 0.8f, 0, 1});
    m.unlit = true;
    m.pose = {states[i], 0.2f};
    f.meshes.push_back(m);
  }
  const Image img = Render(f);
  for (int i = 0; i < 2; ++i) {
    Vec2 lo, hi;
    ASSERT_TRUE(ProjectToPixel(f.camera, {xs[i] - 0.4f, 1.02f, 0}, kW, kH, &lo));
    ASSERT_TRUE(ProjectToPixel(f.camera, {xs[i] + 0.4f, 1.3f, 0}, kW, kH, &hi));
    int green = 0;
    for (int y = static_cast<int>(hi.y); y <= static_cast<int>(lo.y); ++y)
      for (int x = static_cast<int>(lo.x); x <= static_cast<int>(hi.x); ++x) {
        const std::uint8_t* p = img.At(x, y);
        if (p[1] > 150 && p[0] < 90 && p[2] < 90) ++green;
      }
    if (states[i] == FigureState::Victory) {
      EXPECT_GT(green, 40) << "no raised hands above the cheering figure";
    } else {
      EXPECT_EQ(green, 0) << "the idle figure shows something above its head";
    }
  }
}

}  // namespace

namespace {

using namespace render;

TEST_F(RenderSmoke, FigureStandsOutOnALaneOfItsOwnColour) {
  // A blue figure in the middle of a blue lane, seen from the runner camera: the lane around it must not
  // take the figure's own colour, or only its outline would show.
  const Rgba blue{0.157f, 0.478f, 0.996f, 1};
  FrameDesc f;
  f.camera.position = {0, 4, -5};
  f.camera.rotation = glm::angleAxis(glm::radians(30.0f), Vec3(1, 0, 0));
  f.meshes.push_back(render_fixture::Mesh("box", render_fixture::At({0, -0.25f, 5}, {4, 0.5f, 30}), {0.96f, 0.95f, 0.92f, 1}));
  f.meshes.push_back(render_fixture::Mesh("box", render_fixture::At({0, 0.01f, 2}, {1.2f, 0.02f, 4}), blue));
  MeshInstance fig = render_fixture::Mesh("figure", render_fixture::At({0, 0.02f, 2}, {1.1f, 1.1f, 1.1f}), blue);
  fig.outlineWidth = 2.0f;
  fig.pose = {FigureState::Idle, 0.0f};
  f.meshes.push_back(fig);
  const Image img = Render(f);
  Vec2 body, lane;
  ASSERT_TRUE(ProjectToPixel(f.camera, {0, 0.62f, 2}, kW, kH, &body));
  ASSERT_TRUE(ProjectToPixel(f.camera, {0.4f, 0.02f, 1.2f}, kW, kH, &lane));
  const std::uint8_t* b = img.At(static_cast<int>(body.x), static_cast<int>(body.y));
  ASSERT_TRUE(IsFigureBlue(b)) << "the probe misses the figure";
  // The lane's pixels near the figure, against the figure's body colour.
  int far = 0, total = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) {
      const std::uint8_t* p = img.At(static_cast<int>(lane.x) + dx, static_cast<int>(lane.y) + dy);
      const int d = std::abs(p[0] - b[0]) + std::abs(p[1] - b[1]) + std::abs(p[2] - b[2]);
      far += d > 90 ? 1 : 0;
      ++total;
    }
  EXPECT_GT(far, total * 3 / 4) << "the lane is drawn in the figure's own colour";
}

}  // namespace

namespace {

using namespace render;

// One figure about 100 pixels tall on black, seen from 30 degrees above: small enough to be an impostor.
FrameDesc SmallFigureOnBlack(FigurePose pose, float yawDeg) {
  FrameDesc f;
  const float pitch = glm::radians(30.0f);
  f.camera.position = Vec3(0, 0.55f, 0) + 8.0f * Vec3(0, std::sin(pitch), -std::cos(pitch));
  f.camera.rotation = glm::angleAxis(pitch, Vec3(1, 0, 0));
  f.sky.top = f.sky.bottom = {0, 0, 0, 1};
  f.sky.fog = false;
  MeshInstance m = render_fixture::Mesh("figure", render_fixture::At({0, 0, 0}, {1, 1, 1}, yawDeg), render_fixture::kFigureBlue);
  m.pose = pose;
  m.castShadow = false;
  m.outlineWidth = 2.5f;
  m.outlineColor = {0.9f, 0.1f, 0.1f, 1};  // apart from the body's blue and the black sky
  f.meshes.push_back(m);
  return f;
}

struct FigurePixels {
  std::vector<bool> covered;  // anything but the sky
  float blue = 0, outline = 0;  // pixel counts
  float blueBrightness = 0;  // mean of the body's blue pixels
};

FigurePixels Classify(const Image& img) {
  FigurePixels out;
  out.covered.resize(static_cast<std::size_t>(img.w) * static_cast<std::size_t>(img.h));
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const std::uint8_t* p = img.At(x, y);
      out.covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.w) + static_cast<std::size_t>(x)] = p[0] + p[1] + p[2] > 40;
      if (IsFigureBlue(p)) {
        out.blue += 1;
        out.blueBrightness += static_cast<float>(p[2]);
      } else if (p[0] > 120 && p[1] < 80 && p[2] < 80) {
        out.outline += 1;
      }
    }
  if (out.blue > 0) out.blueBrightness /= out.blue;
  return out;
}

float Overlap(const FigurePixels& a, const FigurePixels& b) {
  int both = 0, either = 0;
  for (std::size_t i = 0; i < a.covered.size(); ++i) {
    both += a.covered[i] && b.covered[i] ? 1 : 0;
    either += a.covered[i] || b.covered[i] ? 1 : 0;
  }
  return either > 0 ? static_cast<float>(both) / static_cast<float>(either) : 0.0f;
}

// The quad must show what the body would: the same silhouette from every side (a wrong view turns a
// stride the other way), its colour as lit (a normal turned away would drop it into the dark band), and the
// outline round it.
TEST_F(RenderSmoke, ImpostorShowsTheFigureAsItsBodyWould) {
  RendererSettings meshesOnly;
  meshesOnly.figureImpostors = false;
  Renderer bodies(meshesOnly);
  ctx_->Bind();
  ASSERT_TRUE(bodies.Init());
  const struct {
    FigurePose pose;
    float yaw;
  } cases[] = {{{FigureState::Run, 0.1f}, 0},   {{FigureState::Run, 0.3f}, 90},  {{FigureState::Run, 0.2f}, 270},
               {{FigureState::Run, 0.05f}, 180}, {{FigureState::Run, 0.4f}, 135}, {{FigureState::Idle, 0.5f}, 45}};
  for (const auto& c : cases) {
    const FrameDesc f = SmallFigureOnBlack(c.pose, c.yaw);
    const FigurePixels quad = Classify(Render(f));
    ASSERT_EQ(renderer_.lastStats().impostors, 1) << "yaw " << c.yaw;
    ctx_->Bind();
    bodies.Draw(f, kW, kH);
    ASSERT_EQ(bodies.lastStats().impostors, 0);
    const FigurePixels body = Classify({kW, kH, ctx_->ReadPixels()});
    ASSERT_GT(body.blue, 1000) << "the figure is not about 100 pixels tall";
    // The quads show the detailed body, fuller than the faceted one drawn at this size; a view from the wrong
    // side overlaps it by 0.3-0.65.
    EXPECT_GT(Overlap(quad, body), 0.72f) << "yaw " << c.yaw;
    EXPECT_GT(quad.blue, body.blue * 0.9f) << "yaw " << c.yaw;
    EXPECT_LT(quad.blue, body.blue * 1.9f) << "yaw " << c.yaw;
    EXPECT_NEAR(quad.blueBrightness, body.blueBrightness, 20.0f) << "yaw " << c.yaw;
    EXPECT_NEAR(quad.outline, body.outline, body.outline * 0.35f) << "yaw " << c.yaw;
  }
}

// Figure bodies have programs of their own, set up only when a pass holds one: a see-through body, with no
// opaque figure in the frame and alone or beside a plain mesh, is posed and placed as the opaque one is.
TEST_F(RenderSmoke, SeeThroughFigureIsDrawnWhereTheOpaqueOneIs) {
  RendererSettings meshesOnly;
  meshesOnly.figureImpostors = false;
  // A renderer of its own each: what one frame set up must not stand in for the next.
  const auto draw = [&](float alpha, bool withBox) {
    Renderer bodies(meshesOnly);
    ctx_->Bind();
    EXPECT_TRUE(bodies.Init());
    ctx_->Bind();
    FrameDesc f = SmallFigureOnBlack({FigureState::Run, 0.2f}, 90);
    f.meshes[0].color.a = alpha;
    if (withBox) f.meshes.push_back(render_fixture::Mesh("box", render_fixture::At({2.2f, 0.3f, 0}, Vec3(0.5f)), {0.9f, 0.9f, 0.2f, 1}));
    bodies.Draw(f, kW, kH);
    return Classify({kW, kH, ctx_->ReadPixels()});
  };
  const FigurePixels opaque = draw(1.0f, false);
  ASSERT_GT(opaque.blue, 1000) << "the figure is not about 100 pixels tall";
  for (bool withBox : {false, true}) {
    const FigurePixels seeThrough = draw(0.7f, withBox);
    EXPECT_NEAR(seeThrough.blue, opaque.blue, opaque.blue * 0.15f) << "beside a box " << withBox;
    int both = 0;
    for (std::size_t i = 0; i < opaque.covered.size(); ++i) both += opaque.covered[i] && seeThrough.covered[i];
    EXPECT_GT(static_cast<float>(both), opaque.blue * 0.85f) << "beside a box " << withBox;
  }
}

// A quarter of a stride later the legs and arms are elsewhere: the quads follow the run cycle.
TEST_F(RenderSmoke, ImpostorFollowsTheRunCycle) {
  const FigurePixels a = Classify(Render(SmallFigureOnBlack({FigureState::Run, 0.0f}, 90)));
  const FigurePixels b = Classify(Render(SmallFigureOnBlack({FigureState::Run, 0.125f}, 90)));
  ASSERT_EQ(renderer_.lastStats().impostors, 1);
  EXPECT_LT(Overlap(a, b), 0.8f);
}


// Width in pixels of what covers the sky.
int CoveredWidth(const FigurePixels& p, int w) {
  int lo = w, hi = -1;
  for (std::size_t i = 0; i < p.covered.size(); ++i) {
    if (!p.covered[i]) continue;
    const int x = static_cast<int>(i % static_cast<std::size_t>(w));
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return hi - lo + 1;
}

// The cells hold the body as modelled, so a figure stretched sideways must still be drawn stretched.
TEST_F(RenderSmoke, SmallFigureStretchedSidewaysIsDrawnWider) {
  const FrameDesc plain = SmallFigureOnBlack({FigureState::Run, 0.1f}, 180);
  FrameDesc wide = plain;
  wide.meshes[0].model = glm::scale(wide.meshes[0].model, Vec3(1.6f, 1, 1));
  const int w0 = CoveredWidth(Classify(Render(plain)), kW);
  const int w1 = CoveredWidth(Classify(Render(wide)), kW);
  EXPECT_GT(static_cast<float>(w1), 1.3f * static_cast<float>(w0)) << w0 << " " << w1;
}

}  // namespace

// Rainbow figures drawn small have a program of their own: drawn in one frame with plain ones, whichever
// comes first in the list, the rainbow one shows its run of hues up the body (red at the feet to yellow-green
// at the head) and the plain one keeps its blue.
TEST_F(RenderSmoke, RainbowAndPlainImpostorsInOneFrameKeepTheirOwnColours) {
  for (const bool rainbowFirst : {true, false}) {
    FrameDesc f = SmallFigureOnBlack({FigureState::Run, 0.1f}, 0);
    MeshInstance plain = f.meshes[0], rainbow = f.meshes[0];
    plain.outlineWidth = rainbow.outlineWidth = 0;
    plain.model = render_fixture::At({-1.0f, 0, 0});
    rainbow.model = render_fixture::At({1.0f, 0, 0});
    rainbow.rainbow = true;
    f.meshes = rainbowFirst ? std::vector<MeshInstance>{rainbow, plain} : std::vector<MeshInstance>{plain, rainbow};
    const Image img = Render(f);
    ASSERT_EQ(renderer_.lastStats().impostors, 2);
    // Saturated pixels of each half (the plain figure's, the rainbow one's) by sextant of the hue wheel.
    int sextants[2][6] = {};
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        float s = 0;
        const std::uint8_t* p = img.At(x, y);
        const float h = Hue(p, &s);
        if (s > 0.6f && p[0] + p[1] + p[2] > 120) ++sextants[x < img.w / 2 ? 0 : 1][static_cast<int>(h / 60.0f) % 6];
      }
    const int(&plainHues)[6] = sextants[0];
    const int(&rainbowHues)[6] = sextants[1];
    EXPECT_GT(plainHues[3], 1000) << "rainbow first: " << rainbowFirst;
    EXPECT_LT(plainHues[0] + plainHues[1], 50) << "rainbow first: " << rainbowFirst;
    EXPECT_GT(rainbowHues[0], 300) << "rainbow first: " << rainbowFirst;
    EXPECT_GT(rainbowHues[1], 300) << "rainbow first: " << rainbowFirst;
    EXPECT_LT(rainbowHues[3], 50) << "rainbow first: " << rainbowFirst;
  }
}
