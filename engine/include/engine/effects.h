#pragma once
// Purely visual effects: bursts of particles that belong to no scene object (confetti, sparkles, glass
// shards, screen bursts) and a squash of a figure's drawn shape. They draw from their own seeded
// generator and touch no transform, so a run's scene and its random sequence stay as they were.
#include <vector>

#include "engine/component.h"
#include "engine/random.h"
#include "engine/reflect.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace engine {

// Flake: a tumbling paper chip. Shard: a flat pointed splinter. Star: a twinkle that swells and fades.
// Dot: a round drop. Ring: a flash that widens and fades.
enum class EffectShape { Dot, Flake, Shard, Star, Ring };

struct EffectParticle {
  Vec3 position{0.0f};  // world units, or screen pixels (x right, y up) for screen particles
  Vec3 velocity{0.0f};
  Vec3 spinAxis{0.0f, 1.0f, 0.0f};
  float angle = 0.0f;   // radians about spinAxis
  float spin = 0.0f;    // radians per second
  float size = 0.1f;
  Color color{};
  float age = 0.0f;
  float lifetime = 1.0f;
  float gravity = 0.0f;  // downwards, units per second squared
  float drag = 0.0f;     // per second
  float flutter = 0.0f;  // sideways sway of falling paper, units per second
  float phase = 0.0f;
  EffectShape shape = EffectShape::Dot;
  bool screen = false;

  float progress() const { return lifetime > 0.0f ? age / lifetime : 1.0f; }
  // Opacity and size factor a drawer applies: stars swell and shrink, the rest fade out at the end.
  float fade() const;
  float sizeFactor() const;
};

// Definition of one burst; the defaults give a small white puff.
struct BurstDef {
  int count = 12;
  EffectShape shape = EffectShape::Dot;
  bool screen = false;
  Vec3 direction{0.0f, 1.0f, 0.0f};
  float coneAngle = 180.0f;  // degrees around direction
  float speedMin = 1.0f, speedMax = 2.0f;
  float lifetimeMin = 0.6f, lifetimeMax = 1.0f;
  float sizeMin = 0.05f, sizeMax = 0.1f;
  float spinMax = 0.0f;      // radians per second, either way
  float gravity = 0.0f;
  float drag = 0.0f;
  float flutter = 0.0f;
  Vec3 spawnBox{0.0f};       // half extents of the box the particles start in
  std::vector<Color> palette{Color{1.0f, 1.0f, 1.0f, 1.0f}};
};

// The looks of the game's moments. Screen sizes are in pixels of the current screen.
BurstDef ConfettiRain();            // screen: paper falling from above the top edge
BurstDef ConfettiCannon(bool left); // screen: paper shot up from a bottom corner
BurstDef WinBurst();                // screen: stars flying out from a point
BurstDef WinFlash();                // screen: one widening ring behind the stars
BurstDef CoinSparkle();             // screen: a few gold twinkles
BurstDef MoneySparkle();            // world: the same twinkles around money in the scene
BurstDef GlassShards(Color glass);  // world: splinters of a broken pane

class Effects final : public System {
 public:
  static Effects& Of(World& world) { return world.system<Effects>(); }

  void Burst(const BurstDef& def, Vec3 at);
  const std::vector<EffectParticle>& particles() const { return particles_; }
  int count(bool screen) const;
  // Seeds the effects' own generator (tests and pictures); the world's generator is never used.
  void Seed(uint64_t seed) { random_.Seed(seed); }
  Random& random() { return random_; }

  // Last: a system created in the middle of a frame's pass is appended and shifts no other.
  int Order() const override { return 1000; }
  void Update() override;
  void BeforeSceneUnload() override { particles_.clear(); }

 private:
  std::vector<EffectParticle> particles_;
  Random random_{0x5ca77e4ull};
};

// The game's moments. Each is a no-op on what the simulation sees.
void PlayWinCelebration(World& world);
void PlayCoinSparkle(World& world, Vec2 screenPoint);
// Called every frame of a coin's flight: now and then a small twinkle is left behind it.
void PlayCoinTrail(World& world, Vec2 screenPoint);
void PlayGlassShards(World& world, Vec3 at, Vec3 halfExtents, Color glass);
void PlayMoneySparkle(World& world, Vec3 at);

// A scale only the drawing applies (about the object's origin); the transform stays untouched.
class VisualScale : public Component {
 public:
  ENGINE_COMPONENT(VisualScale)
  static void Describe(TypeBuilder<VisualScale>&) {}
  Vec3 scale{1.0f};
};

// A short squash and spring back of what is drawn for g: wide and low, then a little tall, then at rest.
TweenHandle Squash(GameObject& g, float amount = 0.28f, float duration = 0.32f);

}  // namespace engine
