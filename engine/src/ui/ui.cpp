#include "engine/ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/log.h"

namespace engine {

void Canvas::Describe(TypeBuilder<Canvas>& t) {
  t.Field("referenceResolution", &Canvas::referenceResolution);
  t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  t.Field("sortingOrder", &Canvas::sortingOrder);
}

void Canvas::Awake() {
  world().system<InputSystem>();  // taps are read from it, so it must exist first
  world().system<UISystem>();
}

float Canvas::scaleFactor() const { return ScaleFactorFor(Screen::width(), Screen::height()); }

float Canvas::ScaleFactorFor(int screenWidth, int screenHeight) const {
  const ScaleKey key{screenWidth, screenHeight, referenceResolution, matchWidthOrHeight};
  static_assert(sizeof(ScaleKey) == sizeof(int) * 2 + sizeof(float) * 3, "compared as plain bytes");
  // Bitwise, so that a NaN or a zero's sign in the fields counts as a change too.
  if (scaleKnown_ && std::memcmp(&key, &scaleKey_, sizeof(ScaleKey)) == 0) return scale_;
  const float w = static_cast<float>(screenWidth);
  const float h = static_cast<float>(screenHeight);
  float scale = 1.0f;
  if (referenceResolution.x > 0.0f && referenceResolution.y > 0.0f) {
    const float logW = std::log2(w / referenceResolution.x);
    const float logH = std::log2(h / referenceResolution.y);
    scale = std::exp2(LerpUnclamped(logW, logH, Clamp01(matchWidthOrHeight)));
  }
  scaleKnown_ = true;
  scaleKey_ = key;
  scale_ = scale;
  return scale;
}

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin);
  t.Field("anchorMax", &RectTransform::anchorMax);
  t.Field("pivot", &RectTransform::pivot);
  t.Field("anchoredPosition", &RectTransform::anchoredPosition);
  t.Field("sizeDelta", &RectTransform::sizeDelta);
}

namespace {
GameObject* ParentObject(const GameObject& g) {
  Transform* p = g.transform().parent();
  return p ? &p->gameObject() : nullptr;
}
}  // namespace

const RectTransform::Links& RectTransform::LinksNow() const {
  const uint64_t version = world().hierarchyVersion();
  if (links_.version == version) return links_;
  const GameObject& g = gameObject();
  links_ = Links{};
  links_.version = version;
  links_.selfCanvas = g.GetComponent<Canvas>();
  if (GameObject* p = ParentObject(g)) {
    links_.parentCanvas = p->GetComponent<Canvas>();
    if (!links_.parentCanvas) links_.parentRect = p->GetComponent<RectTransform>();
  }
  return links_;
}

// A canvas spans the screen in canvas units.
RectTransform::Space RectTransform::CanvasSpace(const Canvas& c) {
  Space screen;
  const int w = Screen::width();
  const int h = Screen::height();
  const float s = c.ScaleFactorFor(w, h);
  screen.scale = Vec2(s);
  screen.rectMax = Vec2(static_cast<float>(w) / s, static_cast<float>(h) / s);
  return screen;
}

namespace {
// The UI system's layout pass under way (parents before children, nothing else running): a rect's
// space is kept from the first time it is asked for after its own sync, since asking again would
// compute the same value and every child asks for all of its ancestors.
struct LayoutPass {
  const UISystem* system = nullptr;
  uint64_t id = 0;
};
const LayoutPass* layout = nullptr;
}  // namespace

RectTransform::Space RectTransform::ParentSpace() const {
  const Links& l = LinksNow();
  if (l.selfCanvas) return CanvasSpace(*l.selfCanvas);
  if (l.parentCanvas) return CanvasSpace(*l.parentCanvas);
  if (l.parentRect) return l.parentRect->ComputeSpace();
  Space screen;
  screen.rectMax = Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));  // plain pixels
  return screen;
}

RectTransform::Space RectTransform::ComputeSpace() const {
  if (layout && laidOutBy_ == layout->system && laidOutPass_ == layout->id) {
    if (!laidOutKnown_) {
      laidOut_ = ComputeSpaceNow();
      laidOutKnown_ = true;
    }
    return laidOut_;
  }
  return ComputeSpaceNow();
}

RectTransform::Space RectTransform::ComputeSpaceNow() const {
  const GameObject& g = gameObject();
  if (LinksNow().selfCanvas) return ParentSpace();
  const Space ps = ParentSpace();
  const Vec2 parentSize = ps.rectMax - ps.rectMin;
  const Vec2 aMin = ps.rectMin + anchorMin * parentSize;
  const Vec2 aMax = ps.rectMin + anchorMax * parentSize;
  const Vec2 sz = (aMax - aMin) + sizeDelta;
  const Vec2 pivotPos = aMin + (aMax - aMin) * pivot + anchoredPosition;
  const Vec3 ls = g.transform().localScale();
  Space s;
  s.origin = ps.origin + ps.scale * pivotPos;
  s.scale = ps.scale * Vec2(ls.x, ls.y);
  s.rectMin = -sz * pivot;
  s.rectMax = sz * (Vec2(1.0f) - pivot);
  return s;
}

ScreenRect RectTransform::screenRect() const {
  const Space s = ComputeSpace();
  const Vec2 a = s.origin + s.scale * s.rectMin;
  const Vec2 b = s.origin + s.scale * s.rectMax;
  return ScreenRect{glm::min(a, b), glm::max(a, b)};
}

Vec2 RectTransform::pivotScreenPosition() const { return ComputeSpace().origin; }

Vec2 RectTransform::size() const {
  const Space s = ComputeSpace();
  return s.rectMax - s.rectMin;
}

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(true); }

float RectTransform::screenUnitsPerLocal() const { return ParentSpace().scale.x; }

// What stands before the first frame is simply there; what appears later pops in.
void RectTransform::OnEnable() {
  if (world().time().frameCount > 0) appearedAt_ = world().time().unscaledTime;
}

RectTransform::SyncInputs RectTransform::SyncInputsNow(const Space& ps) const {
  const Transform& t = transform();
  return SyncInputs{anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, t.localPosition(),
                    ps.origin,  ps.scale,  ps.rectMin, ps.rectMax,       t.parent() ? t.parent()->localToWorld() : Mat4(1.0f)};
}

void RectTransform::SyncTransform() {
  Transform& t = transform();
  if (LinksNow().selfCanvas) return;  // a canvas stays where it is
  static_assert(sizeof(SyncInputs) == sizeof(float) * (5 * 2 + 3 + 4 * 2 + 16), "compared as plain floats");
  const SyncInputs before = SyncInputsNow(ParentSpace());
  // Bitwise, so that even a zero's sign or a NaN counts as a change.
  if (syncStill_ && std::memcmp(&before, &lastSync_, sizeof(SyncInputs)) == 0) return;
  const bool wasSynced = synced_;
  const Vec3 worldBefore = syncedWorld_, localBefore = syncedLocal_;
  if (synced_ && glm::length(t.localPosition() - syncedLocal_) > 1e-4f) {
    // Someone moved the transform (a tween of its position, in pixels): keep that move.
    const Vec2 scale = ParentSpace().scale;
    const Vec3 d = t.position() - syncedWorld_;
    if (scale.x != 0.0f) anchoredPosition.x += d.x / scale.x;
    if (scale.y != 0.0f) anchoredPosition.y += d.y / scale.y;
  }
  const Vec2 p = pivotScreenPosition();
  t.SetPosition(Vec3(p.x, p.y, t.position().z));
  syncedWorld_ = t.position();
  syncedLocal_ = t.localPosition();
  synced_ = true;
  // A pose put back through the inverse of its parent's matrix may move in its last bits for a
  // few frames; only a sync that moved nothing is known to move nothing the next time.
  lastSync_ = SyncInputsNow(ParentSpace());
  syncStill_ = wasSynced && std::memcmp(&before, &lastSync_, sizeof(SyncInputs)) == 0 &&
               std::memcmp(&worldBefore, &syncedWorld_, sizeof(Vec3)) == 0 &&
               std::memcmp(&localBefore, &syncedLocal_, sizeof(Vec3)) == 0;
}

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("sprite", &Image::sprite);
  t.Field("color", &Image::color);
  t.Field("type", &Image::type);
  t.Field("fillAmount", &Image::fillAmount);
  t.Field("raycastTarget", &Image::raycastTarget);
  t.Field("preserveAspect", &Image::preserveAspect);
}

void Text::Describe(TypeBuilder<Text>& t) {
  t.Field("text", &Text::text);
  t.Field("color", &Text::color);
  t.Field("fontSize", &Text::fontSize);
  t.Field("alignment", &Text::alignment);
  t.Field("autoSize", &Text::autoSize);
}

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("onClick", &Button::onClick);
  t.Field("interactable", &Button::interactable);
  t.Operation("Click", &Button::Click);
}

namespace {
// Path from a scene root, inactive objects included (bindings may target hidden screens).
GameObject* FindByRootPath(World& w, std::string_view path) {
  const size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  for (GameObject* r : w.roots()) {
    if (r->isDestroying() || r->name() != rootName) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->transform().Find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}
}  // namespace

void Button::Click() {
  if (!interactable) return;
  const std::vector<std::string> bindings = onClick;  // a handler may change the list
  const Handle<Component> self = Handle<Component>::From(this);
  // After the bindings, so a button that switches effects off is silent and one that switches them on confirms.
  struct TapSound {
    AudioSystem& audio;
    ~TapSound() {
      if (!audio.buttonSound().empty()) audio.Play(audio.buttonSound());
    }
  } tap{world().system<AudioSystem>()};
  for (const std::string& b : bindings) {
    if (!self) return;
    auto report = [&](const std::string& why) {
      if (std::find(reported_.begin(), reported_.end(), b) != reported_.end()) return;
      reported_.push_back(b);
      Warn(gameObject().name() + ": Button: onClick \"" + b + "\": " + why);
    };
    const size_t slash = b.rfind('/');
    const std::string path = slash == std::string::npos ? std::string() : b.substr(0, slash);
    const std::string call = slash == std::string::npos ? b : b.substr(slash + 1);
    const size_t dot = call.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == call.size()) {
      report("expected \"path/Component.Operation\"");
      continue;
    }
    const std::string cls = call.substr(0, dot);
    const std::string op = call.substr(dot + 1);
    GameObject* target = path.empty() ? &gameObject() : FindByRootPath(world(), path);
    if (!target) {
      report("no object \"" + path + "\"");
      continue;
    }
    Component* comp = nullptr;
    for (const auto& c : target->components())
      if (!c->isDestroying() && c->typeInfo().IsA(cls)) {
        comp = c.get();
        break;
      }
    if (!comp) {
      report("no component " + cls + " on \"" + target->name() + "\"");
      continue;
    }
    if (!comp->typeInfo().FindOperation(op) || !comp->CallOperation(op)) report(cls + " has no operation " + op);
  }
}

void CanvasGroup::Describe(TypeBuilder<CanvasGroup>& t) {
  t.Field("alpha", &CanvasGroup::alpha);
  t.Field("interactable", &CanvasGroup::interactable);
  t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  t.Operation("Show", &CanvasGroup::Show);
  t.Operation("Hide", &CanvasGroup::Hide);
}

void CanvasGroup::Show() {
  alpha = 1.0f;
  interactable = true;
  blocksRaycasts = true;
}

void CanvasGroup::Hide() {
  alpha = 0.0f;
  interactable = false;
  blocksRaycasts = false;
}

// ---- pointer queries ----

namespace {

bool GroupAllows(const GameObject& g, bool forClick) {
  for (const GameObject* o = &g; o; o = ParentObject(*o)) {
    for (CanvasGroup* cg : o->GetComponents<CanvasGroup>()) {
      if (!cg->enabled()) continue;
      if (!cg->blocksRaycasts) return false;
      if (forClick && !cg->interactable) return false;
    }
  }
  return true;
}

// The product of the enabled groups' alphas from g up (what the renderer multiplies in).
float GroupAlphaOf(const GameObject& g) {
  float a = 1.0f;
  for (const GameObject* o = &g; o; o = ParentObject(*o))
    for (CanvasGroup* cg : o->GetComponents<CanvasGroup>())
      if (cg->enabled()) a *= Clamp01(cg->alpha);
  return a;
}

// Does anything in g's active subtree draw, and does any of it show (alpha above zero)?
struct Drawing {
  bool draws = false;
  bool shows = false;
};
Drawing DrawingOf(const GameObject& g) {
  Drawing d;
  auto consider = [&](const Component& c, float alpha) {
    d.draws = true;
    if (!d.shows && alpha > 0.0f && GroupAlphaOf(c.gameObject()) > 0.0f) {
      const RectTransform* rt = c.gameObject().GetComponent<RectTransform>();
      const Vec2 sz = rt ? rt->screenRect().size() : Vec2(1.0f);
      d.shows = sz.x > 0.0f && sz.y > 0.0f;
    }
  };
  for (Image* i : g.GetComponentsInChildren<Image>())
    if (i->enabled()) consider(*i, i->color.a);
  for (Text* t : g.GetComponentsInChildren<Text>())
    if (t->enabled() && !t->text.empty()) consider(*t, t->color.a);
  return d;
}

bool IsControl(const GameObject& g) {
  if (!g.GetComponent<RectTransform>()) return false;
  for (Button* b : g.GetComponents<Button>())
    if (b->enabled()) return true;
  for (Image* i : g.GetComponents<Image>())
    if (i->enabled() && i->raycastTarget) return true;
  return false;
}

// Root canvases in drawing order (higher sortingOrder on top).
std::vector<Canvas*> RootCanvases(World& w) {
  std::vector<Canvas*> out;
  for (Canvas* c : w.FindObjectsOfType<Canvas>()) {
    if (!c->enabled()) continue;
    GameObject* p = ParentObject(c->gameObject());
    if (p && p->GetComponentInParent<Canvas>()) continue;  // nested: visited with its root
    out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

}  // namespace

GameObject* EventSystem::ControlAt(Vec2 screen) {
  if (!World::HasCurrent()) return nullptr;
  GameObject* top = nullptr;
  for (Canvas* c : RootCanvases(World::Current())) {
    for (RectTransform* rt : c->GetComponentsInChildren<RectTransform>()) {
      GameObject& g = rt->gameObject();
      if (!IsControl(g) || !GroupAllows(g, false)) continue;
      if (rt->screenRect().Contains(screen) && EventSystem::IsVisible(g)) top = &g;  // later drawn is on top
    }
  }
  return top;
}

bool EventSystem::IsVisible(const GameObject& g) {
  if (g.isDestroying() || !g.activeInHierarchy()) return false;
  const RectTransform* rt = g.GetComponent<RectTransform>();
  if (!rt) return false;
  const Canvas* c = rt->canvas();
  if (!c || !c->enabled()) return false;
  const ScreenRect r = rt->screenRect();
  const Vec2 sz = r.size();
  if (!(sz.x > 0.0f && sz.y > 0.0f)) return false;  // scaled to nothing (a pop-in not yet grown)
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  if (r.max.x <= 0.0f || r.max.y <= 0.0f || r.min.x >= w || r.min.y >= h) return false;  // slid off screen
  if (!(GroupAlphaOf(g) > 0.0f)) return false;
  const Drawing d = DrawingOf(g);
  return !d.draws || d.shows;  // a bare hit area has nothing to fade
}

bool EventSystem::IsScreenPointOverControl(Vec2 screen) { return ControlAt(screen) != nullptr; }

bool EventSystem::IsPointerOverGameObject(int fingerId) {
  if (!World::HasCurrent()) return false;
  for (const Touch& t : World::Current().system<InputSystem>().touches())
    if (t.fingerId == fingerId) return IsScreenPointOverControl(t.position);
  return false;
}

void UISystem::BeginFrame() {
  const std::vector<Touch>& touches = world().system<InputSystem>().touches();
  auto buttonAt = [](Vec2 p) -> Button* {
    GameObject* hit = EventSystem::ControlAt(p);
    if (!hit) return nullptr;
    Button* b = hit->GetComponentInParent<Button>();
    return (b && b->enabled() && GroupAllows(b->gameObject(), true)) ? b : nullptr;
  };
  for (const Touch& t : touches) {
    if (t.phase == TouchPhase::Began) {
      std::erase_if(presses_, [&](const Press& p) { return p.fingerId == t.fingerId; });
      if (Button* b = buttonAt(t.position)) presses_.push_back({t.fingerId, Handle<Component>::From(b)});
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.fingerId == t.fingerId; });
      if (it == presses_.end()) continue;
      Handle<Component> pressed = it->button;
      presses_.erase(it);
      if (t.phase == TouchPhase::Ended && pressed) {
        Button* b = buttonAt(t.position);
        if (b && Handle<Component>::From(b) == pressed) b->Click();
      }
    }
  }
}

void UISystem::LateUpdate() {
  const LayoutPass pass{this, ++pass_};
  struct Scope {
    explicit Scope(const LayoutPass* p) { layout = p; }
    ~Scope() { layout = nullptr; }
  } scope(&pass);
  // While the hierarchy stands a search finds the canvases it found when the order was made.
  bool same = orderVersion_ == world().hierarchyVersion();
  for (size_t i = 0; same && i < canvasStates_.size(); ++i) {
    const RootState& r = canvasStates_[i];
    same = r.enabled == r.canvas->enabled() && r.sortingOrder == r.canvas->sortingOrder;
  }
  if (!same) {
    const std::vector<Canvas*> canvases = world().FindObjectsOfType<Canvas>();
    orderVersion_ = world().hierarchyVersion();
    canvasStates_.clear();
    for (Canvas* c : canvases) canvasStates_.push_back({c, c->enabled(), c->sortingOrder});
    order_.clear();
    for (Canvas* c : RootCanvases(world()))
      for (RectTransform* rt : c->GetComponentsInChildren<RectTransform>()) order_.push_back(rt);
  }
  for (RectTransform* rt : order_) {
    rt->SyncTransform();
    // Synced: its space holds for the rest of the layout.
    rt->laidOutBy_ = this;
    rt->laidOutPass_ = pass.id;
    rt->laidOutKnown_ = false;
  }
}

}  // namespace engine
