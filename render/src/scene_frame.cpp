#include "render/scene_frame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

void AddLight(FrameDesc& f, engine::World& world) {
  for (engine::Light* l : world.FindObjectsOfType<engine::Light>()) {
    if (!Drawn(*l) || l->type != engine::LightType::Directional) continue;
    f.light.rotation = l->transform().rotation();
    f.light.color = ToRgba(l->color);
    f.light.intensity = l->intensity;
    return;
  }
}

void ApplyMaterial(MeshInstance& m, const engine::Material* mat) {
  if (!mat) return;
  m.color = ToRgba(mat->color());
  if (mat->HasProperty("_EffectAmount")) {
    m.effectAmount = engine::Clamp01(mat->GetFloat("_EffectAmount"));
    // Without an effect colour the amount tints nothing (the grey shader reads it on its own).
    m.color2 = mat->HasProperty("_EffectColor") ? ToRgba(mat->GetColor("_EffectColor")) : m.color;
  }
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
  m.castShadow = m.color.a >= 1.0f;
}

void AddMeshes(FrameDesc& f, engine::World& world) {
  for (engine::Renderer* r : world.FindObjectsOfType<engine::Renderer>()) {
    if (!Drawn(*r)) continue;
    std::string mesh;
    if (auto* mr = dynamic_cast<engine::MeshRenderer*>(r)) mesh = mr->mesh;
    else if (auto* sr = dynamic_cast<engine::SkinnedMeshRenderer*>(r)) mesh = sr->mesh;
    if (mesh.empty()) continue;
    MeshInstance m;
    m.mesh = mesh;
    m.model = r->transform().localToWorld();
    const engine::MaterialPtr mat = r->sharedMaterial();
    ApplyMaterial(m, mat.get());
    if (engine::Outline* o = r->gameObject().GetComponentInParent<engine::Outline>(); o && o->enabled()) {
      m.outlineWidth = o->OutlineWidth;
      m.outlineColor = ToRgba(o->OutlineColor);
    }
    if (mesh == "figure") {
      if (engine::Animator* a = r->gameObject().GetComponentInParent<engine::Animator>()) {
        const engine::AnimatorStateInfo info = a->GetCurrentStateInfo(0);
        m.pose.state = FigureStateFromName(info.name);
        m.pose.time = info.normalizedTime * info.length;
      }
      if (auto* vs = r->gameObject().GetComponentInParent<engine::VisualScale>(); vs && vs->enabled())
        m.model = glm::scale(m.model, vs->scale);
    }
    f.meshes.push_back(std::move(m));
  }
  for (engine::SpriteRenderer* s : world.FindObjectsOfType<engine::SpriteRenderer>()) {
    if (!Drawn(*s)) continue;
    MeshInstance m;
    m.mesh = "quad";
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
    if (p.screen) continue;
    Rgba c = ToRgba(p.color);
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
    r.rect = UiRectF{(p.position.x - w * 0.5f) * sx, (sh - p.position.y - h * 0.5f) * sy, w * sx, h * sy};
    f.ui.emplace_back(std::move(r));
  }
}

void AddUi(FrameDesc& f, engine::World& world, int width, int height) {
  const float sw = static_cast<float>(engine::Screen::width());
  const float sh = static_cast<float>(engine::Screen::height());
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
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](engine::Canvas* a, engine::Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (engine::Canvas* c : canvases) {
    for (engine::RectTransform* rt : c->GetComponentsInChildren<engine::RectTransform>()) {
      const engine::GameObject& g = rt->gameObject();
      const engine::ScreenRect sr = rt->screenRect();
      const engine::UiPop pop = engine::UiPopOf(*rt, now);
      const engine::Vec2 popped = sr.size() * pop.scale;
      const engine::Vec2 centre = sr.center();
      const UiRectF rect{(centre.x - popped.x * 0.5f) * sx, (sh - centre.y - popped.y * 0.5f) * sy, popped.x * sx,
                         popped.y * sy};
      const float alpha = GroupAlpha(g) * pop.alpha;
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
      for (engine::Text* txt : g.GetComponents<engine::Text>()) {
        if (!txt->enabled() || txt->text.empty()) continue;
        UiText t;
        t.text = txt->text;
        t.rect = rect;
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

}  // namespace

FigureState FigureStateFromName(std::string_view state) {
  std::string s(state);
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
  AddTextsAndParticles(f, world);
  AddWorldEffects(f, world);
  if (width > 0 && height > 0) AddUi(f, world, width, height);
  return f;
}

}  // namespace render
