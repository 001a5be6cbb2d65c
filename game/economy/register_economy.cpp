/*
 * Lists the economy component types for the engine's registry, so that one call from the program's
 * setup covers them all.
 */
#include "engine/reflect.h"
#include "game/economy/incremental.h"
#include "game/economy/fortune_wheel.h"
#include "game/economy/lucky_wheel.h"
#include "game/economy/money_warning.h"
#include "game/economy/screen_feedback.h"
#include "game/economy/stat_panel.h"
#include "game/register.h"

namespace game {

// Each type is registered once. Register takes the type as a template argument, so a new component
// needs its header included above as well as a line here; IncrementalButtonBehaviour and the two
// managers, for instance, share one header.
void RegisterEconomyComponents(engine::Registry& r) {
  r.Register<MoneyWarningBehaviour>();
  r.Register<LuckywheelBehaviour>();
  r.Register<FortunePartBeh>();
  r.Register<LuckyRewardPointer>();
  r.Register<DollarVisualBehaviour>();
  r.Register<plusOneAnim>();
  r.Register<updatedAmountBehaviour>();
  r.Register<NoThanksButtonBehaviour>();
  r.Register<DoneButtonBehaviour>();
  r.Register<SlideButtonBehaviour>();
  r.Register<TutorialStarter>();
  r.Register<PanelFadeAnimation>();
  r.Register<TextScaleAnim>();
  r.Register<RadialSpin>();
  r.Register<IncrementalButtonBehaviour>();
  r.Register<IncrementalManager>();
  r.Register<LevelEndIncrementalButtonManager>();
  r.Register<StatPanelAnimationBehaviour>();
  r.Register<LuckyWheelManager>();
  r.Register<LwMultiplier>();
  r.Register<LwScaleBehaviour>();
}

}  // namespace game
