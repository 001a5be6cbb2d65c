#include "engine/reflect.h"
#include "game/economy/money_warning.h"
#include "game/register.h"

namespace game {

void RegisterEconomyComponents(engine::Registry& r) { r.Register<MoneyWarningBehaviour>(); }

}  // namespace game
