/*
 * Gives the engine's registry the component types of the track, with one Register call per type.
 */
#include "engine/reflect.h"
#include "game/register.h"
#include "game/track/collider_manager.h"
#include "game/track/color_blind.h"
#include "game/track/color_system.h"
#include "game/track/kinetic_obstacles.h"
#include "game/track/kinetic_props.h"
#include "game/track/remind_manager.h"
#include "game/track/scene_helpers.h"
#include "game/track/stack_group.h"
#include "game/track/stage_gate.h"
#include "game/track/turrets.h"

namespace game {

// A new track component needs its header included above, since Register is a template on the type,
// and a line of its own here.
void RegisterTrackComponents(engine::Registry& r) {
  r.Register<StageGateBehaviour>();
  r.Register<ColliderManager>();
  r.Register<RingBehaviour>();
  r.Register<StackmanObstacleBehaviour>();
  r.Register<ObstacleStackGroup>();
  r.Register<RemindManager>();
  // The nine types from color_system.h. ColorAreaBehaviour holds handles to TurretBehaviour, which
  // is registered further down, so the list does not follow the references between types.
  r.Register<ColorManager>();
  r.Register<ColorSetManager>();
  r.Register<ColorGroupBehaviour>();
  r.Register<ColorAreaBehaviour>();
  r.Register<PaintGateBehaviour>();
  r.Register<AreaColliderDisabler>();
  r.Register<FailEventManager>();
  r.Register<FailEventBehaviour>();
  r.Register<MonoChromeBehaviour>();
  r.Register<KillManager>();
  r.Register<TurretActivator>();
  r.Register<TurretBehaviour>();
  r.Register<TurretSelectBasedOnLevel>();
  r.Register<ColorBlindSymbol>();
  r.Register<ColorBlindToggle>();
  // The six tween and per-frame hazards from kinetic_obstacles.h come first, then the four props
  // from kinetic_props.h.
  r.Register<HammerBehaviour>();
  r.Register<GiotingBehaviour>();
  r.Register<PunchObstacleBehaviour>();
  r.Register<SpineObstacleBehaviour>();
  r.Register<MovingObstacleBehaviour>();
  r.Register<ObstacleMoveBehaviour>();
  r.Register<RandomRotationBehaviour>();
  r.Register<Rotator>();
  r.Register<PickerSpineArea>();
  r.Register<RampBehaviour>();
  r.Register<LerpFollower>();
  r.Register<scr_camerashake>();
  r.Register<CameraShakeOnHit>();
  r.Register<DirectionalLightManager>();
  r.Register<DepthTexture>();
  r.Register<VisibleMeBehaviour>();
  r.Register<PrefabManager>();
  r.Register<FakeStackmanBehaviour>();
}

}  // namespace game
