/*
 * Simulates particle emitters as components. Enabling one enlists it in the world's
 * ParticleSystems, whose Update steps the active emitters in scene order by the frame's delta
 * time. Play and Stop only set state; Simulate does the work: it moves particles and removes old
 * ones, emits new ones, then ends the effect once emission is over and the last particle is gone.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/scene_order.h"

namespace engine {

void ParticleSystem::Describe(TypeBuilder<ParticleSystem>& t) {
  t.Field("duration", &ParticleSystem::duration);
  t.Field("loop", &ParticleSystem::loop);
  t.Field("playOnAwake", &ParticleSystem::playOnAwake);
  t.Field("startLifetime", &ParticleSystem::startLifetime);
  t.Field("startSpeed", &ParticleSystem::startSpeed);
  t.Field("startSize", &ParticleSystem::startSize);
  t.Field("startColor", &ParticleSystem::startColor);
  t.Field("gravityModifier", &ParticleSystem::gravityModifier);
  t.Field("rateOverTime", &ParticleSystem::rateOverTime);
  t.Field("burstCount", &ParticleSystem::burstCount);
  t.Field("maxParticles", &ParticleSystem::maxParticles);
  t.Field("coneAngle", &ParticleSystem::coneAngle);
  t.Field("stopAction", &ParticleSystem::stopAction);
  t.Operation("Play", &ParticleSystem::Play);
  t.Operation("Stop", &ParticleSystem::Stop);
  t.Operation("Clear", &ParticleSystem::Clear);
}

void ParticleSystem::Awake() { world().system<ParticleSystems>(); }

void ParticleSystem::OnEnable() {
  world().system<ParticleSystems>().Enlist(*this);
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  // The system may already be absent, and then there is no list to leave.
  if (ParticleSystems* s = world().findSystem<ParticleSystems>()) s->Delist(*this);
}

void ParticleSystem::Play() {
  world().system<ParticleSystems>();
  if (playing_ && emitting_) return;  // playing already: keep the cycle going
  playing_ = true;
  emitting_ = true;
  // The burst waits for the next Simulate; particles still alive from an earlier run are kept.
  cycleStarted_ = false;
  time_ = 0.0f;
  emitCarry_ = 0.0f;
}

// Live particles run out their lifetimes, and the effect counts as playing until they are gone.
void ParticleSystem::Stop() { emitting_ = false; }

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  const int room = std::max(0, maxParticles) - static_cast<int>(particles_.size());
  for (int i = 0; i < std::min(count, room); ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
  if (static_cast<int>(particles_.size()) >= std::max(0, maxParticles)) return;
  Random& rnd = world().random();
  // A direction inside the cone around forward.
  const float spread = std::clamp(coneAngle, 0.0f, 180.0f) * kDeg2Rad;
  const float polar = std::acos(1.0f - rnd.Value() * (1.0f - std::cos(spread)));
  const float azimuth = rnd.Value() * 2.0f * kPi;
  const Vec3 local(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar));
  Particle p;
  // Positions are in world space, so particles already emitted do not follow the transform.
  p.position = transform().position();
  p.velocity = transform().rotation() * local * startSpeed;
  p.color = startColor;
  p.size = startSize;
  p.lifetime = std::max(0.0f, startLifetime);
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (dt < 0.0f) return;
  const Vec3 gravity(0.0f, -9.81f * gravityModifier, 0.0f);
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  // Expired particles go before emission, so new ones get the freed room and start unmoved.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

  if (playing_ && emitting_) {
    if (!cycleStarted_) {
      cycleStarted_ = true;
      Emit(burstCount);
    }
    const float before = time_;
    time_ += dt;
    // Without loop, emission stops exactly at duration: going from 0.9 to 1.1 with a duration of 1
    // counts only 0.1 seconds.
    const float emitEnd = loop ? time_ : std::min(time_, duration);
    const float span = std::max(0.0f, emitEnd - before);
    emitCarry_ += span * std::max(0.0f, rateOverTime);
    // The fraction carries over: at rate 10 and steps of 0.016 the carry grows by 0.16 and passes
    // 1 on the seventh step, leaving 0.12.
    const float whole = std::floor(emitCarry_);
    emitCarry_ -= whole;
    // Bounded so a huge rate or a long frame cannot spin here; Emit caps at maxParticles anyway.
    Emit(static_cast<int>(std::min(whole, static_cast<float>(std::max(0, maxParticles)))));
    // The remainder starts the next cycle, so 2.1 with duration 2 continues at 0.1. A step longer
    // than several cycles still gives one burst.
    if (loop && duration > 0.0f && time_ >= duration) {
      time_ = std::fmod(time_, duration);
      Emit(burstCount);
    } else if (!loop && time_ >= duration) {
      emitting_ = false;
    }
  }
  if (playing_ && !emitting_ && particles_.empty()) {
    playing_ = false;
    if (stopAction == ParticleStopAction::Disable) gameObject().SetActive(false);
    else if (stopAction == ParticleStopAction::Destroy) world().Destroy(&gameObject());
  }
}

void ParticleSystems::Enlist(ParticleSystem& ps) {
  InsertInSceneOrder(running_, ps);
}

void ParticleSystems::Delist(ParticleSystem& ps) {
  EraseInSceneOrder(running_, ps);
}

void ParticleSystems::Update() {
  const float dt = world().time().deltaTime;
  // Steps a copy, because an emitter that ends may disable or destroy its object and so change
  // running_ through Delist.
  stepping_ = running_;
  for (ParticleSystem* ps : stepping_) {
    if (ps->isActiveAndEnabled() && !ps->isDestroying()) ps->Simulate(dt);
  }
}

}  // namespace engine
