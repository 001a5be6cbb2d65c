#pragma once
// Particle systems: emit points with a start colour, speed, size and lifetime, simulated in world
// space every frame. Game code sets startColor before the burst (the burst of a system that plays
// on awake happens in its first simulated frame, so a colour set right after Instantiate counts).
#include <vector>

#include "engine/component.h"
#include "engine/reflect.h"
#include "engine/world.h"

namespace engine {

struct Particle {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Color color{};
  float size = 0.1f;
  float age = 0.0f;
  float lifetime = 1.0f;
};

enum class ParticleStopAction { None = 0, Disable = 1, Destroy = 2 };

class ParticleSystem : public Component {
 public:
  ENGINE_COMPONENT(ParticleSystem)
  static void Describe(TypeBuilder<ParticleSystem>& t);

  float duration = 1.0f;  // seconds of emission per cycle
  bool loop = false;
  bool playOnAwake = true;
  float startLifetime = 1.0f;
  float startSpeed = 5.0f;
  float startSize = 0.1f;
  Color startColor{};
  float gravityModifier = 0.0f;  // times 9.81 downwards
  float rateOverTime = 10.0f;    // particles per second while emitting
  int burstCount = 0;            // particles at the start of each cycle
  int maxParticles = 1000;
  float coneAngle = 25.0f;       // degrees around the object's forward
  ParticleStopAction stopAction = ParticleStopAction::None;

  void Play();
  void Stop();   // stops emitting; living particles run out
  void Clear();  // removes living particles
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emitting_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  float time() const { return time_; }

  // One step: age and move particles, then emit what is due. ParticleSystems calls it each frame.
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void EmitOne();
  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  bool cycleStarted_ = false;
  float time_ = 0.0f;
  float emitCarry_ = 0.0f;
};

class ParticleSystems final : public System {
 public:
  void Update() override;
  // Enabled systems of active objects, in the order a search of the scene by type lists them.
  void Enlist(ParticleSystem& ps);
  void Delist(ParticleSystem& ps);

 private:
  std::vector<ParticleSystem*> running_;
  std::vector<ParticleSystem*> stepping_;  // the frame's copy: a system may stop or destroy others
};

}  // namespace engine
