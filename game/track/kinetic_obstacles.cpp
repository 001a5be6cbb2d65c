/*
 * Keeps the hazards moving by chains of tweens whose completion callbacks start the next step,
 * except for the block that is moved each frame in Update. Start sets a chain going, and its last
 * callback calls the first method again. A chain therefore has no central timer, and it ends as
 * soon as a step finds its component or part missing. Callbacks hold handles and look the object
 * up again, because seconds pass between steps and the object may be destroyed meanwhile.
 */
#include "game/track/kinetic_obstacles.h"

#include <functional>

#include "engine/object.h"
#include "engine/particles.h"
#include "engine/world.h"

namespace game {

namespace {
// The bounds are world x values, tested against the position rather than the distance travelled.
constexpr float kSlideBound = 1.68f;
constexpr float kSpineLift = 0.46f;
constexpr float kSpineStep = 0.4f;

// A plain wait as a tween on the owner, so the chain of steps dies with its component.
engine::TweenHandle Hold(engine::Component& owner, float seconds, std::function<void()> then) {
  // The animated value is a dummy: the setter ignores it, and only the duration and the completion
  // callback matter.
  return engine::To<float>([] { return 0.0f; }, [](float) {}, 1.0f, seconds)
      .SetEase(engine::Ease::Linear)
      .SetTarget(&owner)
      .OnComplete(std::move(then));
}

// The head's target: x and y are the quaternion's own x and y taken as degrees, as the cycle reads them.
engine::Vec3 HeadTarget(engine::Transform& head, float z) {
  const engine::Quat q = head.rotation();
  return {q.x, q.y, z};
}
}  // namespace

void HammerBehaviour::Describe(engine::TypeBuilder<HammerBehaviour>& t) {
  t.Field("hammerHead", &HammerBehaviour::hammerHead);
  t.Field("smashEffect", &HammerBehaviour::smashEffect);
  t.Field("leftEffect", &HammerBehaviour::leftEffect);
  t.Field("isLeft", &HammerBehaviour::isLeft);
  t.Operation("SmashMoveRight", &HammerBehaviour::SmashMoveRight);
  t.Operation("SmashMoveLeft", &HammerBehaviour::SmashMoveLeft);
}

void HammerBehaviour::Start() {
  if (isLeft) SmashMoveLeft();
  else SmashMoveRight();
}

// Both sides share the rest angle of -90 degrees, so the right smash turns to 0 and the left one
// to -180, a quarter turn either way.
void HammerBehaviour::SmashMoveRight() { Cycle(0.0f, smashEffect, false); }
void HammerBehaviour::SmashMoveLeft() { Cycle(-180.0f, leftEffect, true); }

// Smash for 0.8 s, play the effect, wait 2 s, return to rest in 1 s, wait 2 s, then repeat on the
// same side. A missing effect is skipped, but a missing head ends the cycle.
void HammerBehaviour::Cycle(float smashZ, const engine::Handle<engine::ParticleSystem>& effect, bool left) {
  engine::GameObject* head = hammerHead.Get();
  if (!head) return;
  const auto self = engine::Handle<HammerBehaviour>::From(this);
  const auto headRef = hammerHead;
  // The handle is copied because effect refers to a member, which could be gone by the time the
  // callback runs.
  const auto fx = effect;
  engine::DoRotate(head->transform(), HeadTarget(head->transform(), smashZ), 0.8f)
      .SetEase(engine::Ease::InElastic)
      .OnComplete([self, headRef, fx, left] {
        HammerBehaviour* me = self.Get();
        if (!me) return;
        if (engine::ParticleSystem* ps = fx.Get()) ps->Play();
        Hold(*me, 2.0f, [self, headRef, left] {
          engine::GameObject* h = headRef.Get();
          if (!h) return;
          engine::DoRotate(h->transform(), HeadTarget(h->transform(), -90.0f), 1.0f)
              .SetEase(engine::Ease::Linear)
              .OnComplete([self, left] {
                if (HammerBehaviour* m = self.Get()) Hold(*m, 2.0f, [self, left] {
                    // Goes back through the public method so that the angle and the effect are
                    // picked afresh for the same side.
                    if (HammerBehaviour* again = self.Get()) left ? again->SmashMoveLeft() : again->SmashMoveRight();
                  });
              });
        });
      });
}

void GiotingBehaviour::Describe(engine::TypeBuilder<GiotingBehaviour>& t) {
  t.Field("gioOne", &GiotingBehaviour::gioOne);
  t.Field("gioTwo", &GiotingBehaviour::gioTwo);
  t.Field("order", &GiotingBehaviour::order);
  t.Operation("DoGiotinAction", &GiotingBehaviour::DoGiotinAction);
}

void GiotingBehaviour::Start() { DoGiotinAction(); }

// Moves one blade through its whole drop, wait and rise, then hands over to the other. If the
// chosen blade is missing, the chain stops there and the other blade gets no turn.
void GiotingBehaviour::DoGiotinAction() {
  const bool first = order == 0;
  const auto blade = first ? gioOne : gioTwo;
  engine::GameObject* b = blade.Get();
  if (!b) return;
  const auto self = engine::Handle<GiotingBehaviour>::From(this);
  engine::Transform& t = b->transform();
  engine::DoMoveY(t, t.position().y - 1.0f, 1.0f)
      .SetEase(engine::Ease::InElastic)
      .OnComplete([self, blade, first] {
        GiotingBehaviour* me = self.Get();
        if (!me) return;
        Hold(*me, 2.0f, [self, blade, first] {
          engine::GameObject* g = blade.Get();
          if (!g) return;
          engine::Transform& bt = g->transform();
          // The rise is relative to where the blade is now and undoes the drop exactly: a blade at
          // y = 3 falls to 2 and returns to 3.
          engine::DoMoveY(bt, bt.position().y + 1.0f, 1.0f).OnComplete([self, first] {
            GiotingBehaviour* m = self.Get();
            if (!m) return;
            // The order changes only once the blade is back up, so within one chain the two blades
            // are not down together.
            m->order = first ? 1 : 0;
            m->DoGiotinAction();
          });
        });
      });
}

void PunchObstacleBehaviour::Describe(engine::TypeBuilder<PunchObstacleBehaviour>& t) {
  t.Field("punchObj", &PunchObstacleBehaviour::punchObj);
  t.Operation("RightPunchMove", &PunchObstacleBehaviour::RightPunchMove);
}

void PunchObstacleBehaviour::Start() { RightPunchMove(); }

void PunchObstacleBehaviour::RightPunchMove() {
  engine::GameObject* p = punchObj.Get();
  if (!p) return;
  const auto punch = punchObj;
  const auto self = engine::Handle<PunchObstacleBehaviour>::From(this);
  // Both targets are fixed local positions, so repeated punches cannot drift, and the block may
  // start at any z.
  engine::DoLocalMoveZ(p->transform(), -0.738f, 1.0f)
      .SetEase(engine::Ease::InExpo)
      .OnComplete([self, punch] {
        engine::GameObject* g = punch.Get();
        if (!g) return;
        engine::DoLocalMoveZ(g->transform(), 0.121f, 1.0f).OnComplete([self] {
          if (PunchObstacleBehaviour* me = self.Get()) me->RightPunchMove();
        });
      });
}

void SpineObstacleBehaviour::Describe(engine::TypeBuilder<SpineObstacleBehaviour>& t) {
  t.Field("SpineList", &SpineObstacleBehaviour::SpineList);
  t.Field("spineIndex", &SpineObstacleBehaviour::spineIndex);
  t.Field("currentSpine", &SpineObstacleBehaviour::currentSpine);
  t.Operation("SpineAnims", &SpineObstacleBehaviour::SpineAnims);
}

void SpineObstacleBehaviour::Start() {
  SpineAnims();
  // Set after the first step, which does not need it: at index 0 the wrap test below fails for a
  // currentSpine of 0 just as for a larger one.
  currentSpine = static_cast<int32_t>(SpineList.size()) - 2;
}

// Lowers the current spike while raising the next; the end of the rise starts the next step. Moves
// are relative, so the spike at spineIndex must start raised and the others lowered. A missing
// next spike stops the wave, while a missing current one is merely skipped.
void SpineObstacleBehaviour::SpineAnims() {
  const int32_t c = currentSpine;
  const int32_t i = spineIndex;
  const int32_t n = static_cast<int32_t>(SpineList.size());
  // An index outside the list (bad level data) would have no spike to move: the wave stops there.
  if (i < 0 || i >= n) return;
  if (engine::GameObject* down = SpineList[static_cast<size_t>(i)].Get())
    engine::DoMoveY(down->transform(), down->transform().position().y - kSpineLift, kSpineStep);
  // currentSpine holds the last index but one, so only the last index wraps. With five spikes it
  // is 3: index 3 goes on to 4, and index 4 goes to 0.
  spineIndex = c < i ? 0 : i + 1;
  // Reached with a single spike, where the first step moves on to index 1 and the wave ends.
  if (spineIndex >= n) return;
  engine::GameObject* up = SpineList[static_cast<size_t>(spineIndex)].Get();
  if (!up) return;
  const auto self = engine::Handle<SpineObstacleBehaviour>::From(this);
  engine::DoMoveY(up->transform(), up->transform().position().y + kSpineLift, kSpineStep).OnComplete([self] {
    if (SpineObstacleBehaviour* me = self.Get()) me->SpineAnims();
  });
}

void MovingObstacleBehaviour::Describe(engine::TypeBuilder<MovingObstacleBehaviour>& t) {
  t.Field("isLeft", &MovingObstacleBehaviour::isLeft);
  t.Field("speed", &MovingObstacleBehaviour::speed);
}

// Between the bounds isLeft keeps its value, so the block holds its direction until it reaches the
// other side. Going left subtracts the forward step, so forward must point towards positive x for
// the turn to work.
void MovingObstacleBehaviour::Update() {
  engine::Transform& t = transform();
  const float x = t.position().x;
  if (x >= kSlideBound) isLeft = true;
  else if (x <= -kSlideBound) isLeft = false;
  // Scaling by deltaTime keeps the speed independent of frame rate: at speed 2 and 0.02 s the step
  // is 0.04 units.
  const engine::Vec3 step = t.forward() * world().time().deltaTime * speed;
  t.SetPosition(isLeft ? t.position() - step : t.position() + step);
}

void ObstacleMoveBehaviour::Describe(engine::TypeBuilder<ObstacleMoveBehaviour>&) {}

void ObstacleMoveBehaviour::Start() {
  // The tweens run on the transform, so they go on if this component alone is removed.
  engine::DoMoveX(transform(), 0.8f, 2.0f).SetEase(engine::Ease::Linear).OnComplete([t = &transform(),
                                                                                      o = engine::Handle<engine::GameObject>::From(&gameObject())] {
    // The object is checked before the raw transform pointer is used. The loop starts at 0.8, so
    // going back and forth covers exactly 0.8 to -0.8.
    if (o.Get()) engine::DoMoveX(*t, -0.8f, 2.0f).SetEase(engine::Ease::Linear).SetLoops(-1, engine::LoopType::Yoyo);
  });
}

}  // namespace game
