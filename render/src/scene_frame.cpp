/*
 * Turns the current state of the engine world into a flat FrameDesc: camera, light, meshes, texts,
 * particles and UI entries. BuildFrameDesc runs the Add functions in turn, and each appends to the
 * same FrameDesc, so later steps can read what earlier ones stored. The scenery step depends on
 * this: it needs the camera position and the meshes of the level already in place. Engine colours
 * pass through ToRgba, which clamps alpha, and fades are multiplied in afterwards. UI coordinates
 * are flipped from a bottom-left to a top-left origin and scaled from engine screen units to the
 * frame's size.
 */
#include "render/scene_frame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/facilities.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/ui.h"
#include "engine/ui_tween.h"

namespace render {

namespace {

// Alpha is clamped: game code fades texts "to 255" as if alpha were a byte.
Rgba ToRgba(const engine::Color& c) { return Rgba{c.r, c.g, c.b, engine::Clamp01(c.a)}; }

// The destroying check drops an object from the frame as soon as it is marked for destruction,
// even while it still counts as active.
bool Drawn(const engine::Component& c) { return c.isActiveAndEnabled() && !c.isDestroying(); }

void AddCamera(FrameDesc& f, engine::World& world) {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) {
    for (engine::Camera* c : world.FindObjectsOfType<engine::Camera>())
      if (c->enabled()) {
        cam = c;
        break;
      }
  }
  if (!cam) return;
  f.camera.position = cam->transform().position();
  f.camera.rotation = cam->transform().rotation();
  f.camera.fovDeg = cam->fieldOfView;
  f.camera.nearPlane = cam->nearClipPlane;
  f.camera.farPlane = cam->farClipPlane;
}

// Only one light reaches the frame: the first drawn directional one. Lights of other types are
// passed over, and without a match f.light keeps its defaults.
void AddLight(FrameDesc& f, engine::World& world) {
  for (engine::Light* l : world.FindObjectsOfType<engine::Light>()) {
    if (!Drawn(*l) || l->type != engine::LightType::Directional) continue;
    f.light.rotation = l->transform().rotation();
    f.light.color = ToRgba(l->color);
    f.light.intensity = l->intensity;
    return;
  }
}

// Copies the material properties that exist onto the instance; a null material leaves the
// MeshInstance defaults untouched. AddMeshes applies the Outline component after this, so that the
// component can override the outline set here.
void ApplyMaterial(MeshInstance& m, const engine::Material* mat) {
  if (!mat) return;
  m.color = ToRgba(mat->color());
  if (mat->HasProperty("_EffectAmount")) {
    m.effectAmount = engine::Clamp01(mat->GetFloat("_EffectAmount"));
    // Without an effect colour the amount tints nothing (the grey shader reads it on its own).
    m.color2 = mat->HasProperty("_EffectColor") ? ToRgba(mat->GetColor("_EffectColor")) : m.color;
  }
  // A width of zero or less counts as no outline, so the instance keeps its default width and
  // colour.
  if (mat->HasProperty("_Outline") && mat->GetFloat("_Outline") > 0.0f) {
    m.outlineWidth = mat->GetFloat("_Outline") * kOutlinePixelsPerUnit;
    m.outlineColor = mat->HasProperty("_OutlineColor") ? ToRgba(mat->GetColor("_OutlineColor")) : Rgba{0, 0, 0, 1};
  }
  if (mat->HasProperty("_DegOFfset")) {
    m.rainbow = true;
    m.rainbowHueDeg = mat->GetFloat("_DegOFfset");
  }
  m.unlit = mat->shader() == "unlit";
  m.grey = mat->shader() == "grey";
  // Anything translucent casts no shadow. Because ToRgba has clamped alpha, a material with alpha
  // 255 ends up at exactly 1 and still casts one.
  m.castShadow = m.color.a >= 1.0f;
}

// Blend shape 0 of a skinned body is drawn as a swell: the body, and the parts fixed on it (its
// direct children), grow about the bottom of its unit mesh, up to twice the size at weight 100.
Mat4 BlendShapeSwell(const engine::Renderer& r, const Mat4& model) {
  const engine::SkinnedMeshRenderer* body = dynamic_cast<const engine::SkinnedMeshRenderer*>(&r);
  // A renderer without weights of its own looks to its direct parent, which is how a part fixed on
  // a body finds the weight that moves it. Parts nested deeper are not affected.
  if (!body || body->blendShapeWeights.empty()) {
    const engine::Transform* parent = r.transform().parent();
    body = parent ? parent->gameObject().GetComponent<engine::SkinnedMeshRenderer>() : nullptr;
  }
  if (!body || body->blendShapeWeights.empty() || !Drawn(*body)) return model;
  // Weight 0 gives 1, weight 50 gives 1.5, and weights of 100 or more stop at 2.
  const float k = 1.0f + engine::Clamp01(body->GetBlendShapeWeight(0) / 100.0f);
  if (k == 1.0f) return model;
  const Mat4 bodyModel = body->transform().localToWorld();
  const Vec3 pivot{0.0f, -0.5f, 0.0f};
  // Moves the pivot to the origin, scales, and moves it back, so points at y -0.5 stay where they
  // are. At k = 2 a point at y 0.5 goes to (0.5 + 0.5) * 2 - 0.5 = 1.5.
  const Mat4 swell = glm::translate(glm::scale(glm::translate(Mat4(1.0f), pivot), Vec3(k)), -pivot);
  // Read from the right: the part's model goes into the body's local space, is swollen there, and
  // returns to the world. Scaling the part in its own space would leave it in place while the body
  // grew through it. For the body itself this reduces to bodyModel * swell.
  return bodyModel * swell * glm::inverse(bodyModel) * model;
}

void AddMeshes(FrameDesc& f, engine::World& world) {
  for (engine::Renderer* r : world.FindObjectsOfType<engine::Renderer>()) {
    if (!Drawn(*r)) continue;
    std::string mesh;
    if (auto* mr = dynamic_cast<engine::MeshRenderer*>(r)) mesh = mr->mesh;
    else if (auto* sr = dynamic_cast<engine::SkinnedMeshRenderer*>(r)) mesh = sr->mesh;
    // Renderers of any other kind, and those with no mesh name, leave the string empty and add
    // nothing here.
    if (mesh.empty()) continue;
    MeshInstance m;
    m.mesh = mesh;
    m.model = BlendShapeSwell(*r, r->transform().localToWorld());
    const engine::MaterialPtr mat = r->sharedMaterial();
    ApplyMaterial(m, mat.get());
    // Must come after ApplyMaterial: an enabled Outline component replaces the material's outline.
    // Its width is taken as it is, without the kOutlinePixelsPerUnit factor.
    if (engine::Outline* o = r->gameObject().GetComponentInParent<engine::Outline>(); o && o->enabled()) {
      m.outlineWidth = o->OutlineWidth;
      m.outlineColor = ToRgba(o->OutlineColor);
    }
    if (mesh == "figure") {
      if (engine::Animator* a = r->gameObject().GetComponentInParent<engine::Animator>()) {
        const engine::AnimatorStateInfo info = a->GetCurrentStateInfo(0);
        m.pose.state = FigureStateFromName(info.name);
        // Converts the fraction of the clip into clip time: 0.25 of a clip of length 2 gives 0.5.
        m.pose.time = info.normalizedTime * info.length;
      }
      // Multiplied on the right, so the figure is scaled in its own space about its origin and its
      // world position does not change.
      if (auto* vs = r->gameObject().GetComponentInParent<engine::VisualScale>(); vs && vs->enabled())
        m.model = glm::scale(m.model, vs->scale);
    }
    f.meshes.push_back(std::move(m));
  }
  for (engine::SpriteRenderer* s : world.FindObjectsOfType<engine::SpriteRenderer>()) {
    if (!Drawn(*s)) continue;
    MeshInstance m;
    m.mesh = "quad";
    // The sprite's size is applied before its transform, so it stretches the quad along the
    // sprite's own axes.
    m.model = glm::scale(s->transform().localToWorld(), engine::Vec3(s->size.x, s->size.y, 1.0f));
    m.color = ToRgba(s->color);
    m.unlit = true;
    m.castShadow = false;
    f.meshes.push_back(std::move(m));
  }
}

void AddTextsAndParticles(FrameDesc& f, engine::World& world) {
  for (engine::TextMesh* t : world.FindObjectsOfType<engine::TextMesh>()) {
    if (!Drawn(*t) || t->text.empty()) continue;
    Text3D x;
    x.text = t->text;
    x.model = t->transform().localToWorld();
    x.color = ToRgba(t->color);
    x.size = t->fontSize;
    x.centred = t->alignment == engine::TextAlignment::Center;
    x.rightAligned = t->alignment == engine::TextAlignment::Right;
    f.texts.push_back(std::move(x));
  }
  for (engine::ParticleSystem* ps : world.FindObjectsOfType<engine::ParticleSystem>()) {
    if (!Drawn(*ps)) continue;
    for (const engine::Particle& p : ps->particles()) f.particles.push_back(Particle{p.position, ToRgba(p.color), p.size});
  }
}

// Effects in the world: drops as particles, paper, splinters and twinkles as small meshes.
void AddWorldEffects(FrameDesc& f, engine::World& world) {
  const auto* fx = world.findSystem<engine::Effects>();
  if (!fx) return;
  for (const engine::EffectParticle& p : fx->particles()) {
    // Screen particles are left to AddScreenEffects. The two functions test the same flag in
    // opposite ways, so no particle is drawn by both.
    if (p.screen) continue;
    Rgba c = ToRgba(p.color);
    // The fade multiplies the clamped alpha; applied before the clamp, it would be lost on colours
    // whose alpha is far above 1.
    c.a *= p.fade();
    const float size = p.size * p.sizeFactor();
    if (p.shape == engine::EffectShape::Dot) {
      f.particles.push_back(Particle{p.position, c, size});
      continue;
    }
    MeshInstance m;
    const Mat4 at = glm::rotate(glm::translate(Mat4(1.0f), p.position), p.angle, p.spinAxis);
    switch (p.shape) {
      case engine::EffectShape::Flake:
        m.mesh = "box";
        m.model = glm::scale(at, Vec3(size, size * 0.6f, size * 0.06f));
        break;
      case engine::EffectShape::Shard:
        m.mesh = "diamond";
        m.model = glm::scale(at, Vec3(size * 0.5f, size, size * 0.22f));
        break;
      default:
        m.mesh = "diamond";
        m.model = glm::scale(at, Vec3(size));
        m.unlit = true;
        break;
    }
    m.color = c;
    m.castShadow = false;
    f.meshes.push_back(std::move(m));
  }
}

// Multiplies the alpha of the enabled CanvasGroups on the object and on its ancestors up to the
// root. Two nested groups at 0.5 give 0.25, and one at 0 hides everything below it.
float GroupAlpha(const engine::GameObject& g) {
  float a = 1.0f;
  for (const engine::Transform* t = &g.transform(); t; t = t->parent())
    for (engine::CanvasGroup* cg : t->gameObject().GetComponents<engine::CanvasGroup>())
      if (cg->enabled()) a *= engine::Clamp01(cg->alpha);
  return a;
}

// Effects over the screen, above every canvas: paper flips as its width swings, twinkles are stars.
void AddScreenEffects(FrameDesc& f, engine::World& world, float sx, float sy, float sh) {
  const auto* fx = world.findSystem<engine::Effects>();
  if (!fx) return;
  for (const engine::EffectParticle& p : fx->particles()) {
    if (!p.screen) continue;
    UiRect r;
    r.color = ToRgba(p.color);
    r.color.a *= p.fade();
    float w = p.size * p.sizeFactor(), h = w;
    if (p.shape == engine::EffectShape::Flake) {
      // The floor of 0.15 keeps a thin sliver visible when the paper is edge-on, where the cosine
      // reaches 0 and the piece would vanish for a moment.
      w *= std::max(0.15f, std::fabs(std::cos(p.angle)));
      h *= 0.6f;
      r.cornerRadius = 2.0f * sy;
    } else if (p.shape == engine::EffectShape::Star) {
      r.sprite = "star";
    } else if (p.shape == engine::EffectShape::Ring) {
      r.sprite = "ring";
    } else {
      r.sprite = "circle";
    }
    // Particle y runs upwards and rect y downwards, so the top edge is the screen height minus the
    // centre minus half the height. With sh 1000, y 900, h 20 and sy 1, the top is at 90.
    r.rect = UiRectF{(p.position.x - w * 0.5f) * sx, (sh - p.position.y - h * 0.5f) * sy, w * sx, h * sy};
    f.ui.emplace_back(std::move(r));
  }
}

// Requires a positive width and height, which BuildFrameDesc checks. Entries are appended in
// painting order: canvases by sortingOrder, then the screen effects on top.
void AddUi(FrameDesc& f, engine::World& world, int width, int height) {
  const float sw = static_cast<float>(engine::Screen::width());
  const float sh = static_cast<float>(engine::Screen::height());
  // Ratio of frame pixels to engine screen units: a frame 1920 wide over a screen 960 wide gives
  // 2.
  const float sx = static_cast<float>(width) / sw;
  const float sy = static_cast<float>(height) / sh;
  const float now = world.time().unscaledTime;
  std::vector<engine::Canvas*> canvases;
  for (engine::Canvas* c : world.FindObjectsOfType<engine::Canvas>()) {
    if (!c->enabled()) continue;
    const engine::Transform* p = c->transform().parent();
    if (p && p->gameObject().GetComponentInParent<engine::Canvas>()) continue;  // drawn with its root
    canvases.push_back(c);
  }
  // The stable sort keeps canvases with equal sortingOrder in the order they were found, so their
  // overlap does not change through sorting.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](engine::Canvas* a, engine::Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (engine::Canvas* c : canvases) {
    for (engine::RectTransform* rt : c->GetComponentsInChildren<engine::RectTransform>()) {
      const engine::GameObject& g = rt->gameObject();
      const engine::ScreenRect sr = rt->screenRect();
      const engine::UiPop pop = engine::UiPopOf(*rt, now);
      // A pop resizes the rect about its centre: a width of 100 centred on 200 with scale 1.2 runs
      // from 140 to 260.
      const engine::Vec2 popped = sr.size() * pop.scale;
      const engine::Vec2 centre = sr.center();
      const UiRectF rect{(centre.x - popped.x * 0.5f) * sx, (sh - centre.y - popped.y * 0.5f) * sy, popped.x * sx,
                         popped.y * sy};
      const float alpha = GroupAlpha(g) * pop.alpha;
      // Skips only this object. Its children have their own entries in the list and work out their
      // own alpha.
      if (alpha <= 0.0f) continue;
      for (engine::Image* img : g.GetComponents<engine::Image>()) {
        if (!img->enabled()) continue;
        UiRect r;
        r.rect = rect;
        r.color = ToRgba(img->color);
        r.color.a *= alpha;
        r.sprite = img->sprite;
        if (img->type == engine::ImageType::Filled) {
          r.fill = FillMethod::Horizontal;
          r.fillAmount = engine::Clamp01(img->fillAmount);
        }
        f.ui.emplace_back(std::move(r));
      }
      // Texts go in after the images of the same object, so a label lies over its own background.
      for (engine::Text* txt : g.GetComponents<engine::Text>()) {
        if (!txt->enabled() || txt->text.empty()) continue;
        UiText t;
        t.text = txt->text;
        t.rect = rect;
        // The font has to follow the same scaling as the rect, including the pop, or the text
        // would outgrow or underfill its box. A size of 20 with canvas factor 1.5, sy 2 and the
        // other factors at 1 becomes 60.
        t.fontSize = txt->fontSize * c->scaleFactor() * g.transform().lossyScale().y * sy * pop.scale;
        t.color = ToRgba(txt->color);
        t.color.a *= alpha;
        t.align = txt->alignment == engine::TextAnchor::Left    ? TextAlign::Left
                  : txt->alignment == engine::TextAnchor::Right ? TextAlign::Right
                                                                : TextAlign::Center;
        f.ui.emplace_back(std::move(t));
      }
    }
  }
  AddScreenEffects(f, world, sx, sy, sh);
}

// --- the world around the track ---------------------------------------------------------------------
// Drawn only: nothing here is part of the scene, so play and its traces are the same with or without it.

constexpr float kSeaY = -30.0f;

MeshInstance Decor(const char* mesh, const Mat4& model, Rgba color) {
  MeshInstance m;
  m.mesh = mesh;
  m.model = model;
  m.color = color;
  m.castShadow = false;
  return m;
}

// Scales first, then turns about the vertical axis, then moves, so size is measured along the
// object's own axes.
Mat4 Placed(Vec3 pos, Vec3 size, float yawDeg = 0.0f) {
  return glm::scale(glm::rotate(glm::translate(Mat4(1.0f), pos), glm::radians(yawDeg), Vec3(0, 1, 0)), size);
}

// Stable pseudo-random numbers per grid cell, so props stay put as the camera moves (never the game's random).
std::uint32_t CellHash(int x, int z, std::uint32_t salt) {
  // Casting to unsigned makes negative cells wrap in a defined way. The result depends only on the
  // cell and the salt, so a cell that leaves the grid and comes back looks the same.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(z) * 0xd8163841u ^ salt * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  return h ^ (h >> 15);
}
// Reads up to ten bits starting at bit 5k and maps them into 0 to 1, both ends included.
// Neighbouring values of k share bits, so their results are not fully independent.
float Unit(std::uint32_t h, int k) { return static_cast<float>((h >> (k * 5)) & 1023u) / 1023.0f; }

// Starts inverted, so the first value fed to min and max sets both ends.
struct Bounds {
  float minX = 1e30f, maxX = -1e30f;
};

// A box renderer's world frame: centre, unit axes and half sizes.
struct BoxFrame {
  Vec3 centre, x, y, z;
  float hx, hy, hz;
};
// The matrix columns are the box's axes times its full size: a first column of length 6 gives hx 3
// and a unit x axis. The 1e-6 floor turns an axis scaled to zero into a zero vector instead of
// dividing by zero.
BoxFrame FrameOf(const Mat4& m) {
  BoxFrame b;
  b.centre = Vec3(m[3]);
  b.hx = glm::length(Vec3(m[0])) * 0.5f;
  b.hy = glm::length(Vec3(m[1])) * 0.5f;
  b.hz = glm::length(Vec3(m[2])) * 0.5f;
  b.x = Vec3(m[0]) / std::max(2.0f * b.hx, 1e-6f);
  b.y = Vec3(m[1]) / std::max(2.0f * b.hy, 1e-6f);
  b.z = Vec3(m[2]) / std::max(2.0f * b.hz, 1e-6f);
  return b;
}
// Places a piece relative to the box: local is an offset in world units along the box's unit axes,
// and size is a full size, not a half. A zero offset with size (2hx, 2hy, 2hz) gives the box back.
Mat4 InFrame(const BoxFrame& b, Vec3 local, Vec3 size) {
  Mat4 m(1.0f);
  m[0] = Vec4(b.x * size.x, 0);
  m[1] = Vec4(b.y * size.y, 0);
  m[2] = Vec4(b.z * size.z, 0);
  m[3] = Vec4(b.centre + b.x * local.x + b.y * local.y + b.z * local.z, 1);
  return m;
}

// A black and white chequer across the track at local z, lying on its top.
void AddChequer(FrameDesc& f, const BoxFrame& t, float localZ, int rows) {
  constexpr int kColumns = 8;
  const float cell = 2.0f * t.hx / kColumns;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const bool dark = (r + c) % 2 == 0;
      // Columns run from edge to edge and rows are centred on localZ: with hx 4 a cell is 1 wide
      // and the centres go from -3.5 to 3.5. The tile is 0.01 thick and raised by 0.006, so its
      // underside clears the track top by 0.001 and the surfaces do not flicker.
      const Vec3 at{-t.hx + cell * (static_cast<float>(c) + 0.5f), t.hy + 0.006f, localZ + cell * (static_cast<float>(r) - 0.5f * static_cast<float>(rows - 1))};
      f.meshes.push_back(Decor("box", InFrame(t, at, {cell, 0.01f, cell}), dark ? Rgba{0.12f, 0.12f, 0.14f, 1} : Rgba{0.98f, 0.98f, 0.98f, 1}));
    }
}

// The track reads as a floating slab: a deep underside, red and white kerbs along its edges, a start line.
void DecorateTrack(FrameDesc& f, const BoxFrame& t) {
  // The first slab's top meets the track's underside, and it reaches down 0.9. The narrower second
  // one starts there and ends 1.3 below the track.
  f.meshes.push_back(Decor("box", InFrame(t, {0, -t.hy - 0.45f, 0}, {2.0f * t.hx - 0.1f, 0.9f, 2.0f * t.hz}), {0.52f, 0.6f, 0.78f, 1}));
  f.meshes.push_back(Decor("box", InFrame(t, {0, -t.hy - 1.1f, 0}, {2.0f * t.hx - 0.6f, 0.4f, 2.0f * t.hz - 0.6f}), {0.42f, 0.48f, 0.66f, 1}));
  // Rounds to pieces about one unit long, then stretches them to fit exactly: a length of 20.4
  // gives 20 pieces of 1.02. At least one piece is kept, so the division below is never by zero.
  const int segments = std::max(1, static_cast<int>(std::lround(2.0f * t.hz / 1.0f)));
  const float len = 2.0f * t.hz / static_cast<float>(segments);
  for (int i = 0; i < segments; ++i) {
    const float z = -t.hz + len * (static_cast<float>(i) + 0.5f);
    const Rgba c = i % 2 == 0 ? Rgba{0.95f, 0.25f, 0.25f, 1} : Rgba{0.98f, 0.98f, 0.98f, 1};
    for (float side : {-1.0f, 1.0f})
      // Flush with the top, so lanes and areas reaching over the edge cover it.
      f.meshes.push_back(Decor("box", InFrame(t, {side * (t.hx + 0.07f), t.hy - 0.082f, z}, {0.14f, 0.16f, len}), c));
  }
  AddChequer(f, t, -t.hz + 3.2f, 2);
}

// The finish: a chequer across the track with a post on each side carrying a banner.
void AddFinish(FrameDesc& f, const BoxFrame& track, Vec3 at) {
  BoxFrame here = track;
  // Projects the finish position onto the track's long axis and drops any sideways or height
  // offset, so the chequer stays centred on the track. On an unrotated track centred at z 50, a
  // finish at x 3, z 90 moves the frame to z 90 and leaves x alone.
  here.centre = track.centre + track.z * glm::dot(at - track.centre, track.z);
  AddChequer(f, here, 0.0f, 2);
  for (float side : {-1.0f, 1.0f}) {
    f.meshes.push_back(Decor("cylinder", InFrame(here, {side * (here.hx + 0.25f), here.hy + 1.3f, 0}, {0.14f, 1.3f, 0.14f}), {0.95f, 0.95f, 0.97f, 1}));
    f.meshes.push_back(Decor("sphere", InFrame(here, {side * (here.hx + 0.25f), here.hy + 2.65f, 0}, Vec3(0.26f)), {1.0f, 0.8f, 0.15f, 1}));
  }
  constexpr int kFlags = 10;
  // The banner spans from post to post, 0.25 beyond each edge: hx 3 gives ten flags of 0.65, from
  // -3.25 to 3.25.
  const float w = (2.0f * here.hx + 0.5f) / kFlags;
  for (int i = 0; i < kFlags; ++i) {
    const Vec3 p{-here.hx - 0.25f + w * (static_cast<float>(i) + 0.5f), here.hy + 2.45f, 0};
    f.meshes.push_back(Decor("box", InFrame(here, p, {w, 0.3f, 0.04f}), i % 2 == 0 ? Rgba{0.12f, 0.12f, 0.14f, 1} : Rgba{0.98f, 0.98f, 0.98f, 1}));
  }
}

// Islands with trees on a sea far below, and clouds under the track, on a grid around the camera; none
// near the level's own objects. The salt gives each track its own layout.
void AddScenery(FrameDesc& f, const Bounds& level, std::uint32_t salt) {
  const Vec3 cam = f.camera.position;
  const float clearX = 18.0f;
  constexpr float kCell = 48.0f;
  // floor rather than a plain cast, so cells stay even across zero: x -10 falls in cell -1, where
  // truncation would put it in cell 0 with the positive side.
  const int cx = static_cast<int>(std::floor(cam.x / kCell)), cz = static_cast<int>(std::floor(cam.z / kCell));
  // The grid reaches further towards positive z than behind the camera.
  for (int gz = cz - 2; gz <= cz + 5; ++gz)
    for (int gx = cx - 4; gx <= cx + 4; ++gx) {
      // Islands use offset 1, clouds 2, and trees 10 plus their index, so the kinds do not repeat
      // each other's pattern. Multiplying the salt by 64 leaves room for these offsets between one
      // track's salt and the next.
      const std::uint32_t h = CellHash(gx, gz, salt * 64u + 1u);
      if (Unit(h, 0) > 0.45f) continue;
      // The position stays between 0.2 and 0.8 of the cell, which keeps island centres away from
      // the cell borders and from each other.
      const Vec3 p{(static_cast<float>(gx) + 0.2f + 0.6f * Unit(h, 1)) * kCell, kSeaY, (static_cast<float>(gz) + 0.2f + 0.6f * Unit(h, 2)) * kCell};
      // Only x is tested, so the whole strip along the level stays clear at every z, not just
      // beside the objects.
      if (p.x > level.minX - clearX && p.x < level.maxX + clearX) continue;
      const float r = 7.0f + 8.0f * Unit(h, 3);
      const float yaw = 360.0f * Unit(h, 4);
      f.meshes.push_back(Decor("sphere", Placed(p, {2.0f * r, 2.2f, 1.6f * r}, yaw), {0.97f, 0.87f, 0.6f, 1}));
      f.meshes.push_back(Decor("sphere", Placed(p + Vec3(0, 0.9f, 0), {1.5f * r, 3.0f, 1.15f * r}, yaw), {0.42f, 0.76f, 0.36f, 1}));
      const int trees = 1 + static_cast<int>(Unit(h, 5) * 3.0f);
      for (int i = 0; i < trees; ++i) {
        const std::uint32_t t = CellHash(gx, gz, salt * 64u + 10u + static_cast<std::uint32_t>(i));
        const Vec3 q = p + Vec3((Unit(t, 0) - 0.5f) * r * 0.9f, 2.2f, (Unit(t, 1) - 0.5f) * r * 0.7f);
        const float height = 4.5f + 3.0f * Unit(t, 2);
        f.meshes.push_back(Decor("cylinder", Placed(q + Vec3(0, height * 0.5f, 0), {0.8f, height * 0.5f, 0.8f}), {0.55f, 0.38f, 0.24f, 1}));
        f.meshes.push_back(Decor("sphere", Placed(q + Vec3(0, height + 1.0f, 0), {4.6f, 3.4f, 4.6f}), {0.25f, 0.62f, 0.3f, 1}));
      }
    }
  constexpr float kCloudCell = 30.0f;
  const int kx = static_cast<int>(std::floor(cam.x / kCloudCell)), kz = static_cast<int>(std::floor(cam.z / kCloudCell));
  for (int gz = kz - 1; gz <= kz + 6; ++gz)
    for (int gx = kx - 4; gx <= kx + 4; ++gx) {
      const std::uint32_t h = CellHash(gx, gz, salt * 64u + 2u);
      if (Unit(h, 0) > 0.4f) continue;
      const Vec3 p{(static_cast<float>(gx) + Unit(h, 1)) * kCloudCell, -9.0f - 8.0f * Unit(h, 2), (static_cast<float>(gz) + Unit(h, 3)) * kCloudCell};
      if (p.x > level.minX - 6.0f && p.x < level.maxX + 6.0f) continue;
      const float s = 3.0f + 3.0f * Unit(h, 4);
      for (int i = 0; i < 3; ++i) {
        const float k = static_cast<float>(i - 1);
        // Three puffs side by side, the middle one larger and raised. With s 4 the outer ones sit
        // 3.6 to either side, and the middle one is 2 higher and 6.4 wide.
        f.meshes.push_back(Decor("sphere", Placed(p + Vec3(k * s * 0.9f, (i == 1 ? 0.5f : 0.0f) * s, 0), {s * (i == 1 ? 1.6f : 1.2f), s * (i == 1 ? 1.0f : 0.75f), s * 1.1f}), {1, 1, 1, 1}));
      }
    }
}

// Must run after AddCamera and AddMeshes, whose results it reads. Without a drawn box named
// "Track" it adds nothing, not even the sea.
void AddWorldAround(FrameDesc& f, engine::World& world) {
  const engine::MeshRenderer* track = nullptr;
  for (engine::MeshRenderer* r : world.FindObjectsOfType<engine::MeshRenderer>()) {
    if (Drawn(*r) && r->mesh == "box" && r->gameObject().name() == "Track") {
      track = r;
      break;
    }
  }
  if (!track) return;  // no level on screen
  Bounds level;
  // Measured before any decoration is pushed, since the scenery would otherwise widen the strip it
  // has to avoid. Only mesh origins count, not their extents; the margins in AddScenery allow for
  // the rest.
  for (const MeshInstance& m : f.meshes) {
    level.minX = std::min(level.minX, m.model[3].x);
    level.maxX = std::max(level.maxX, m.model[3].x);
  }
  const Vec3 cam = f.camera.position;
  // The sea is centred under the camera on each frame, so moving through the level never brings
  // its edge closer.
  f.meshes.push_back(Decor("plane", Placed({cam.x, kSeaY, cam.z}, {1600, 1, 1600}), {0.16f, 0.6f, 0.86f, 1}));
  const BoxFrame trackFrame = FrameOf(track->transform().localToWorld());
  DecorateTrack(f, trackFrame);
  if (engine::GameObject* finish = world.Find("FinishLine"); finish && finish->activeInHierarchy())
    AddFinish(f, trackFrame, finish->transform().position());
  // The salt comes from the track's half length: 50 gives 200. It is the same on every frame,
  // while tracks of equal length share a layout.
  AddScenery(f, level, static_cast<std::uint32_t>(std::lround(trackFrame.hz * 4.0f)));
}

}  // namespace

// Compares the whole name without regard to case, so "Run" and "RUN" match but "RunFast" does not.
// Unknown and empty names fall back to Idle.
FigureState FigureStateFromName(std::string_view state) {
  std::string s(state);
  // The unsigned char parameter matters: passing a negative char to tolower is undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  struct Entry {
    const char* name;
    FigureState state;
  };
  static const Entry kStates[] = {
      {"idle", FigureState::Idle},       {"run", FigureState::Run},       {"waitidle", FigureState::WaitIdle},
      {"wait", FigureState::WaitIdle},   {"hide", FigureState::Hide},     {"sneak", FigureState::Sneak},
      {"dance", FigureState::Dance},     {"fly", FigureState::Fly},       {"hang", FigureState::Hang},
      {"die", FigureState::Die},         {"victory", FigureState::Victory}, {"attack", FigureState::Attack},
      {"ride", FigureState::Ride},       {"drive", FigureState::Drive},
  };
  for (const Entry& e : kStates)
    if (s == e.name) return e.state;
  return FigureState::Idle;
}

FrameDesc BuildFrameDesc(engine::World& world, int width, int height) {
  FrameDesc f;
  AddCamera(f, world);
  AddLight(f, world);
  AddMeshes(f, world);
  // Placed before the world effects, so that flying paper and splinters do not count towards the
  // level bounds.
  AddWorldAround(f, world);
  AddTextsAndParticles(f, world);
  AddWorldEffects(f, world);
  // Without a positive size there is no scale to map the UI with, so both the canvases and the
  // screen effects are left out, and the rest of the frame is still built.
  if (width > 0 && height > 0) AddUi(f, world, width, height);
  return f;
}

}  // namespace render
