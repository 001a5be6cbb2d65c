/*
 * Reads the reached multiplier and the money from DiamondCollect on each frame and writes them
 * into two texts. Without a DiamondCollect both values are 0 and both texts are disabled.
 */
#include "game/levelend/win_summary.h"

#include <string>

#include "engine/ui.h"
#include "game/levelend/diamond_collect.h"

namespace game {

void WinScreenSummary::Describe(engine::TypeBuilder<WinScreenSummary>& t) {
  t.Field("multiplierText", &WinScreenSummary::multiplierText);
  t.Field("earnedText", &WinScreenSummary::earnedText);
}

void WinScreenSummary::Show() {
  const DiamondCollect* money = DiamondCollect::instance.Get();
  const int32_t multiplier = money ? money->reachedMultiplier() : 0;
  const int32_t paid = money ? money->earnedThisLevel() : 0;
  if (engine::Text* t = multiplierText.Get()) {
    t->SetEnabled(multiplier > 0);
    t->text = std::to_string(multiplier) + "X";
  }
  if (engine::Text* t = earnedText.Get()) {
    // The paid amount decides visibility and the counting amount the wording: with 50 paid and 20
    // shown so far, it reads "+20".
    t->SetEnabled(paid > 0);
    t->text = "+" + std::to_string(money ? money->earnedShown() : 0);
  }
}

}  // namespace game
