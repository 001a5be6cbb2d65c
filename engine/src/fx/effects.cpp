/*
 * Spawns and moves short-lived visual particles, and squashes objects with a scale tween. Preset
 * functions fill a BurstDef, Burst turns it into particles in one shared list, and Update ages,
 * moves and removes them. Screen particles work in pixels with y upwards and run on unscaled time;
 * the others follow world time and stop when it does. The Play functions pair presets with
 * positions, while fade and sizeFactor derive a particle's look from its progress.
 */
#include "engine/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/object.h"

namespace engine {

namespace {

// Pixels per reference pixel: the looks are tuned on a 1920-pixel-high screen.
float Px() { return static_cast<float>(std::max(1, Screen::height())) / 1920.0f; }

const std::vector<Color>& ConfettiColors() {
  static const std::vector<Color> kColors{
      {1.00f, 0.27f, 0.33f, 1.0f}, {1.00f, 0.78f, 0.15f, 1.0f}, {0.22f, 0.80f, 0.42f, 1.0f},
      {0.20f, 0.58f, 1.00f, 1.0f}, {0.78f, 0.36f, 1.00f, 1.0f}, {1.00f, 0.52f, 0.12f, 1.0f},
      {1.00f, 1.00f, 1.00f, 1.0f},
  };
  return kColors;
}

Vec3 AnyPerpendicular(Vec3 d) {
  // The cross product with a parallel axis would be zero and could not be normalised, so a nearly
  // vertical d takes the x axis instead.
  const Vec3 a = std::fabs(d.y) < 0.9f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
  return glm::normalize(glm::cross(d, a));
}

}  // namespace

// Stars keep full opacity because their size already falls to zero. Shapes other than stars and
// rings hold until 70 percent of their life and then fade evenly: progress 0.85 gives 0.5.
float EffectParticle::fade() const {
  const float p = std::clamp(progress(), 0.0f, 1.0f);
  if (shape == EffectShape::Star) return 1.0f;
  if (shape == EffectShape::Ring) return 1.0f - p * p;
  return p < 0.7f ? 1.0f : 1.0f - (p - 0.7f) / 0.3f;
}

// A star peaks at a quarter of its life, where the square root is 0.5, and is zero at both ends. A
// ring grows from 0.2 to 1, fast at first: halfway through it is already at 0.8.
float EffectParticle::sizeFactor() const {
  const float p = std::clamp(progress(), 0.0f, 1.0f);
  if (shape == EffectShape::Star) return std::sin(kPi * std::sqrt(p));  // quick swell, slow shrink
  if (shape == EffectShape::Ring) return 0.2f + 0.8f * (1.0f - (1.0f - p) * (1.0f - p));
  return 1.0f;
}

// Falls from a strip as wide as the screen, since spawnBox holds half extents. Gravity 260 against
// drag 0.9 settles the fall near 289 reference pixels per second.
BurstDef ConfettiRain() {
  const float px = Px();
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  BurstDef d;
  d.count = 90;
  d.shape = EffectShape::Flake;
  d.screen = true;
  d.direction = {0.0f, -1.0f, 0.0f};
  d.coneAngle = 25.0f;
  d.speedMin = 150.0f * px;
  d.speedMax = 520.0f * px;
  d.lifetimeMin = 2.6f;
  d.lifetimeMax = 3.6f;
  d.sizeMin = 26.0f * px;
  d.sizeMax = 44.0f * px;
  d.spinMax = 9.0f;
  d.gravity = 260.0f * px;
  d.drag = 0.9f;
  d.flutter = 140.0f * px;
  d.spawnBox = {w * 0.5f, h * 0.06f, 0.0f};
  d.palette = ConfettiColors();
  return d;
}

// Starts from ConfettiRain and keeps its shape, sizes, spin, flutter and palette. The left cannon
// aims to the right and the right one to the left, so both fire inwards.
BurstDef ConfettiCannon(bool left) {
  const float px = Px();
  BurstDef d = ConfettiRain();
  d.count = 60;
  d.direction = glm::normalize(Vec3(left ? 0.45f : -0.45f, 1.0f, 0.0f));
  d.coneAngle = 18.0f;
  d.speedMin = 1500.0f * px;
  d.speedMax = 2500.0f * px;
  d.lifetimeMin = 2.2f;
  d.lifetimeMax = 3.2f;
  d.gravity = 1500.0f * px;
  d.drag = 1.6f;
  d.spawnBox = {20.0f * px, 20.0f * px, 0.0f};
  return d;
}

BurstDef WinBurst() {
  const float px = Px();
  BurstDef d;
  d.count = 26;
  d.shape = EffectShape::Star;
  d.screen = true;
  d.coneAngle = 180.0f;
  d.direction = {0.0f, 1.0f, 0.0f};
  d.speedMin = 700.0f * px;
  d.speedMax = 1300.0f * px;
  d.lifetimeMin = 0.7f;
  d.lifetimeMax = 1.1f;
  d.sizeMin = 60.0f * px;
  d.sizeMax = 120.0f * px;
  d.spinMax = 4.0f;
  d.drag = 2.4f;
  d.palette = {{1.0f, 0.86f, 0.25f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.62f, 0.2f, 1.0f}};
  return d;
}

BurstDef WinFlash() {
  const float px = Px();
  BurstDef d;
  d.count = 1;
  d.shape = EffectShape::Ring;
  d.screen = true;
  // The ring stays in place and only grows, from 220 to 1100 reference pixels.
  d.speedMin = d.speedMax = 0.0f;
  d.lifetimeMin = d.lifetimeMax = 0.55f;
  d.sizeMin = d.sizeMax = 1100.0f * px;
  d.palette = {{1.0f, 0.93f, 0.55f, 0.5f}};
  return d;
}

BurstDef CoinSparkle() {
  const float px = Px();
  BurstDef d;
  d.count = 5;
  d.shape = EffectShape::Star;
  d.screen = true;
  d.speedMin = 80.0f * px;
  d.speedMax = 260.0f * px;
  d.lifetimeMin = 0.35f;
  d.lifetimeMax = 0.6f;
  d.sizeMin = 34.0f * px;
  d.sizeMax = 60.0f * px;
  d.spinMax = 3.0f;
  d.drag = 3.0f;
  d.spawnBox = {18.0f * px, 18.0f * px, 0.0f};
  d.palette = {{1.0f, 0.95f, 0.55f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  return d;
}

BurstDef MoneySparkle() {
  BurstDef d;
  d.count = 6;
  d.shape = EffectShape::Star;
  d.speedMin = 0.3f;
  d.speedMax = 1.2f;
  d.lifetimeMin = 0.4f;
  d.lifetimeMax = 0.8f;
  d.sizeMin = 0.08f;
  d.sizeMax = 0.16f;
  d.spinMax = 3.0f;
  d.drag = 2.0f;
  d.spawnBox = {0.25f, 0.2f, 0.25f};
  d.palette = {{1.0f, 0.82f, 0.25f, 1.0f}, {1.0f, 0.93f, 0.55f, 1.0f}};  // gold: white vanishes on a pale track
  return d;
}

BurstDef GlassShards(Color glass) {
  BurstDef d;
  d.count = 60;
  d.shape = EffectShape::Shard;
  d.direction = {0.0f, 0.5f, 1.0f};
  d.coneAngle = 80.0f;
  d.speedMin = 2.5f;
  d.speedMax = 6.5f;
  d.lifetimeMin = 0.8f;
  d.lifetimeMax = 1.4f;
  d.sizeMin = 0.2f;
  d.sizeMax = 0.45f;
  d.spinMax = 14.0f;
  d.gravity = 14.0f;
  d.drag = 0.6f;
  d.spawnBox = {1.0f, 0.9f, 0.05f};
  // Pane colour, a lighter tint of it, and a few clear glints.
  const Color light{glass.r + (1.0f - glass.r) * 0.5f, glass.g + (1.0f - glass.g) * 0.5f, glass.b + (1.0f - glass.b) * 0.5f, 0.9f};
  d.palette = {Color{glass.r, glass.g, glass.b, 0.9f}, light, Color{0.92f, 0.97f, 1.0f, 0.9f}};
  return d;
}

void Effects::Burst(const BurstDef& def, Vec3 at) {
  // An empty palette has no colour to pick, so nothing is spawned.
  if (def.count <= 0 || def.palette.empty()) return;
  // Bounded so a runaway caller cannot grow the list without end.
  constexpr size_t kMaxParticles = 4000;
  const Vec3 dir = glm::length(def.direction) > 0.0f ? glm::normalize(def.direction) : Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 side = AnyPerpendicular(dir);
  const Vec3 up = glm::cross(dir, side);
  const float spread = std::clamp(def.coneAngle, 0.0f, 180.0f) * kDeg2Rad;
  Random& rnd = random_;
  for (int i = 0; i < def.count && particles_.size() < kMaxParticles; ++i) {
    // Spreads directions evenly over the cap of the sphere; drawing the angle itself evenly would
    // crowd them around the axis. With a spread of 180 degrees, a draw of 0.5 gives 90 degrees.
    const float polar = std::acos(1.0f - rnd.Value() * (1.0f - std::cos(spread)));
    const float azimuth = rnd.Value() * 2.0f * kPi;
    Vec3 d = dir * std::cos(polar) + (side * std::cos(azimuth) + up * std::sin(azimuth)) * std::sin(polar);
    if (def.screen) {
      d.z = 0.0f;  // a flat burst: the cone is taken in the screen plane
      // A direction almost along z has nothing left after flattening, so the axis is used.
      d = glm::length(d) > 1e-4f ? glm::normalize(d) : dir;
    }
    EffectParticle p;
    p.position = at + Vec3(rnd.Range(-1.0f, 1.0f) * def.spawnBox.x, rnd.Range(-1.0f, 1.0f) * def.spawnBox.y,
                           rnd.Range(-1.0f, 1.0f) * def.spawnBox.z);
    p.velocity = d * rnd.Range(def.speedMin, def.speedMax);
    // The z part is at least 0.2, so the vector is never zero when normalised.
    p.spinAxis = glm::normalize(Vec3(rnd.Range(-1.0f, 1.0f), rnd.Range(-1.0f, 1.0f), rnd.Range(0.2f, 1.0f)));
    p.angle = rnd.Value() * 2.0f * kPi;
    p.spin = rnd.Range(-def.spinMax, def.spinMax);
    p.size = rnd.Range(def.sizeMin, def.sizeMax);
    // Relies on the integer Range leaving out its upper bound, since size() is one past the last
    // index.
    p.color = def.palette[static_cast<size_t>(rnd.Range(0, static_cast<int>(def.palette.size())))];
    p.lifetime = std::max(0.01f, rnd.Range(def.lifetimeMin, def.lifetimeMax));
    p.gravity = def.gravity;
    p.drag = def.drag;
    p.flutter = def.flutter;
    p.phase = rnd.Value() * 2.0f * kPi;
    p.shape = def.shape;
    p.screen = def.screen;
    particles_.push_back(p);
  }
}

int Effects::count(bool screen) const {
  return static_cast<int>(std::count_if(particles_.begin(), particles_.end(),
                                        [screen](const EffectParticle& p) { return p.screen == screen; }));
}

void Effects::Update() {
  const Time& time = world().time();
  for (EffectParticle& p : particles_) {
    // Screen effects play on while the game is paused under a result screen.
    const float dt = p.screen ? time.unscaledDeltaTime : time.deltaTime;
    if (dt <= 0.0f) continue;
    p.age += dt;
    p.velocity.y -= p.gravity * dt;
    // Exponential decay makes this factor independent of how time is cut into frames: drag 2.4
    // leaves about 30 percent of the speed after half a second.
    p.velocity *= std::exp(-p.drag * dt);
    p.position += p.velocity * dt;
    // Sway is added to the position, so drag does not damp it. At 5 radians per second a flutter
    // of 140 swings about 28 units to either side.
    p.position.x += p.flutter * std::sin(p.phase + 5.0f * p.age) * dt;
    p.angle += p.spin * dt;
  }
  std::erase_if(particles_, [](const EffectParticle& p) { return p.age >= p.lifetime; });
}

void PlayWinCelebration(World& world) {
  Effects& fx = Effects::Of(world);
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  fx.Burst(WinFlash(), {w * 0.5f, h * 0.62f, 0.0f});
  fx.Burst(WinBurst(), {w * 0.5f, h * 0.62f, 0.0f});
  fx.Burst(ConfettiCannon(true), {0.0f, h * 0.12f, 0.0f});
  fx.Burst(ConfettiCannon(false), {w, h * 0.12f, 0.0f});
  // Starts between 1.02 and 1.14 screen heights, so the flakes appear above the visible area and
  // fall in.
  fx.Burst(ConfettiRain(), {w * 0.5f, h * 1.08f, 0.0f});
}

void PlayCoinSparkle(World& world, Vec2 screenPoint) {
  Effects::Of(world).Burst(CoinSparkle(), {screenPoint.x, screenPoint.y, 0.0f});
}

void PlayCoinTrail(World& world, Vec2 screenPoint) {
  Effects& fx = Effects::Of(world);
  // About four calls in five do nothing, which keeps the trail sparse.
  if (fx.random().Value() > 0.2f) return;
  BurstDef d = CoinSparkle();
  d.count = 1;
  d.speedMin = 0.0f;
  d.speedMax = 40.0f * Px();
  d.sizeMin *= 0.6f;
  d.sizeMax *= 0.6f;
  fx.Burst(d, {screenPoint.x, screenPoint.y, 0.0f});
}

void PlayGlassShards(World& world, Vec3 at, Vec3 halfExtents, Color glass) {
  BurstDef d = GlassShards(glass);
  d.spawnBox = glm::abs(halfExtents);
  Effects::Of(world).Burst(d, at);
}

void PlayMoneySparkle(World& world, Vec3 at) { Effects::Of(world).Burst(MoneySparkle(), at); }

// Returns the handle of the first part only; the way back is a second tween started on completion.
// Both carry the same target, so a new call can kill either.
TweenHandle Squash(GameObject& g, float amount, float duration) {
  VisualScale* vs = g.GetComponent<VisualScale>();
  if (!vs) vs = g.AddComponent<VisualScale>();
  // The tweens outlive this call, so they hold a handle and do nothing once the component is gone.
  const auto h = Handle<VisualScale>::From(vs);
  Tweens().KillTweensOf(TweenTarget(static_cast<const Component*>(vs)));
  const auto get = [h] { return h.Get() ? h->scale : Vec3(1.0f); };
  const auto set = [h](Vec3 v) {
    if (VisualScale* s = h.Get()) s->scale = v;
  };
  // Starts from rest so that quick repeats do not add up. An amount of 0.2 aims for (1.2, 0.8,
  // 1.2); a duration of 0.4 gives 0.1 down and 0.3 back.
  vs->scale = Vec3(1.0f);
  const Vec3 flat(1.0f + amount, 1.0f - amount, 1.0f + amount);
  const float down = duration * 0.25f;
  const float back = duration - down;
  return To<Vec3>(get, set, flat, down)
      .SetEase(Ease::OutQuad)
      .SetTarget(TweenTarget(static_cast<const Component*>(vs)))
      .OnComplete([h, get, set, back] {
        if (VisualScale* s = h.Get())
          To<Vec3>(get, set, Vec3(1.0f), back).SetEase(Ease::OutBack).SetTarget(TweenTarget(static_cast<const Component*>(s)));
      });
}

}  // namespace engine
