/*
 * Drives the multiplier bar: a pointer sweeps from side to side, and each zone it enters turns the
 * level's money into a new offer. Taking the offer stops the sweep while a rewarded video plays; a
 * watched video pays the offer and loads the next level, and one that ends unpaid sets the pointer
 * moving again. Declining shows an interstitial and loads the next level after a short delay. Two
 * flags hold this together: waitingForVideo_ freezes the offer during a video, and done_ lets the
 * bar pay or be declined only once.
 */
#include "game/economy/lucky_wheel.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "engine/ui_tween.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/game_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/level_end_blocks.h"
#include "game/levelend/level_end_controller.h"
#include "services/ads.h"
#include "services/orvex.h"

namespace game {

using engine::GameObject;
using engine::Handle;

engine::Handle<LuckyWheelManager> LuckyWheelManager::instance;

namespace {
// Reach of the sweep to each side in anchor units, and the time of one leg. The time is fixed per
// leg whatever its length: a start at 0 covers 360 units in the first second, then 720 in each
// later one.
constexpr float kSweepX = 360.0f;
constexpr float kSweepSeconds = 1.0f;
constexpr float kNoThanksDelay = 0.3f;

void LoadNextLevel() {
  // The scene manager is looked up by object name, so renaming that object would leave the player
  // on this level: without it nothing is loaded.
  GameObject* manager = engine::World::Current().Find("SceneManager");
  if (auto* sm = manager ? manager->GetComponent<SceneManagement>() : nullptr) sm->LoadNextScene();
}
}  // namespace

void LuckyWheelManager::Describe(engine::TypeBuilder<LuckyWheelManager>& t) {
  t.Field("MoneyText", &LuckyWheelManager::MoneyText);
  t.Field("currentX", &LuckyWheelManager::currentX);
  t.Field("multipliedMoney", &LuckyWheelManager::multipliedMoney);
  t.Field("nextBtn", &LuckyWheelManager::nextBtn);
  t.Field("purplePlane", &LuckyWheelManager::purplePlane);
  t.Operation("LuckyWheelRequestRewarded", &LuckyWheelManager::LuckyWheelRequestRewarded);
  t.Operation("LuckyWheelRewardedWatched", &LuckyWheelManager::LuckyWheelRewardedWatched);
  t.Operation("NoThanksPressed", &LuckyWheelManager::NoThanksPressed);
  t.Operation("ResetMoneyText", &LuckyWheelManager::ResetMoneyText);
}

void LuckyWheelManager::Awake() { engine::RegisterInstance(instance, this); }

void LuckyWheelManager::Start() {
  if (GameObject* plane = purplePlane.Get()) plane->SetActive(true);
  Sweep();
  // Shows multipliedMoney as it stands, before the pointer has met a zone.
  ResetMoneyText();
}

void LuckyWheelManager::Sweep() {
  auto* rect = GetComponent<engine::RectTransform>();
  if (!rect) return;
  const auto self = Handle<LuckyWheelManager>::From(this);
  // A first leg runs from wherever the pointer is to the right end; only then does the endless
  // back and forth begin, so that it spans both ends. sweep_ is replaced at the handover and thus
  // names the tween now running, which is the one a request must kill.
  sweep_ = engine::DoAnchorPosX(*rect, kSweepX, kSweepSeconds)
               .SetEase(engine::Ease::Linear)
               .OnComplete([self] {
                 LuckyWheelManager* me = self.Get();
                 auto* r = me ? me->GetComponent<engine::RectTransform>() : nullptr;
                 // If a video was requested as the first leg ended, the endless part must not
                 // start and move the frozen pointer.
                 if (!r || me->waitingForVideo_) return;
                 me->sweep_ = engine::DoAnchorPosX(*r, -kSweepX, kSweepSeconds)
                                  .SetEase(engine::Ease::Linear)
                                  .SetLoops(-1, engine::LoopType::Yoyo);
               });
}

int32_t LuckyWheelManager::LevelEarnedMoney() {
  // The end blocks win whenever their manager exists, even if they have paid 0 so far; the
  // controller's figure is used only without them.
  if (const LevelEndBlockManager* blocks = LevelEndBlockManager::instance.Get()) return blocks->paidMoney;
  if (const LevelEndController* end = LevelEndController::instance.Get()) return end->currentEarnedMoney;
  return 0;
}

void LuckyWheelManager::OnTriggerEnter2D(engine::Collider2D& other) {
  // During a video or after the bar is finished, zones are ignored, so the amount promised cannot
  // change.
  if (!other.CompareTag("LwMultiplier") || waitingForVideo_ || done_) return;
  const auto* zone = other.GetComponent<LwMultiplier>();
  if (!zone) return;
  currentX = zone->My_X;
  // The offer follows the zone: what the level paid times its multiplier, in 64 bits so a large
  // multiplier cannot wrap into a small or negative offer.
  const int64_t offer = static_cast<int64_t>(LevelEarnedMoney()) * currentX;
  // With 120 earned, a zone of 3 offers 360. A product of 3,000,000,000 is cut to 2,147,483,647,
  // and a negative one becomes 0.
  multipliedMoney = static_cast<int32_t>(std::clamp<int64_t>(offer, 0, std::numeric_limits<int32_t>::max()));
  ResetMoneyText();
}

void LuckyWheelManager::ResetMoneyText() {
  if (engine::Text* text = MoneyText.Get()) text->text = std::to_string(multipliedMoney) + "$";
}

void LuckyWheelManager::LuckyWheelRequestRewarded() {
  if (done_ || waitingForVideo_) return;
  // Asked before the request, since the request may itself change the answer. Without a video the
  // bar keeps sweeping and can be pressed again.
  const bool shows = services::TavrinAdvertisementManager::Instance().isRewardedVideoAvailable();
  const auto self = Handle<LuckyWheelManager>::From(this);
  RequestRewarded(*this, [self] {
    if (LuckyWheelManager* me = self.Get()) me->LuckyWheelRewardedWatched();
  });
  if (!shows) return;
  // The pointer holds still while the video plays, so what is banked is what was on offer.
  waitingForVideo_ = true;
  // Sweep's handover tests the flag as well, so the pointer stays put even if the first leg was
  // just completing.
  sweep_.Kill();
}

// Polls for the end of a video that brought no reward. A paid one has set done_ and cleared the
// flag, so it does not restart the sweep.
void LuckyWheelManager::Update() {
  if (!waitingForVideo_ || done_) return;
  if (services::TavrinAdvertisementManager::Instance().isShowingAd()) return;
  // The video ended without paying (skipped or failed): the bar goes on as it was.
  waitingForVideo_ = false;
  Sweep();
}

void LuckyWheelManager::LuckyWheelRewardedWatched() {
  if (done_) return;
  // Set before paying, so a second callback returns above and the money is not paid twice.
  done_ = true;
  waitingForVideo_ = false;
  // multipliedMoney is the offer frozen at the request, so what is paid, reported and shown is the
  // same number.
  if (DiamondCollect* money = DiamondCollect::instance.Get()) money->LevelEndDiamond(multipliedMoney);
  if (GameObject* next = nextBtn.Get()) next->SetActive(true);
  services::Orvex::Event("lucky_wheel_claimed", SceneManagement::loadLastIndex(),
                         services::Params::New().Set("rw_earned_money", multipliedMoney));
  LoadNextLevel();
}

void LuckyWheelManager::NoThanksPressed() {
  // Once: a second press would load a second level after the first.
  if (done_ || waitingForVideo_) return;
  done_ = true;
  StartRoutine(NoThanksRoutine());
}

// The wait is a fixed 0.3 seconds and does not depend on when the interstitial closes.
engine::Routine LuckyWheelManager::NoThanksRoutine() {
  if (GameManager* gm = GameManager::instance.Get()) gm->ShowInterstitial();
  co_await engine::WaitSeconds(kNoThanksDelay);
  LoadNextLevel();
}

void LwMultiplier::Describe(engine::TypeBuilder<LwMultiplier>& t) { t.Field("My_X", &LwMultiplier::My_X); }

void LwMultiplier::Start() {
  auto* rect = GetComponent<engine::RectTransform>();
  auto* box = GetComponent<engine::BoxCollider2D>();
  const engine::Canvas* canvas = rect ? rect->canvas() : nullptr;
  // A zone of 100 by 40 on a canvas scaled by 1.5 gets a trigger of 150 by 60. It is worked out
  // once, on start.
  if (box && canvas) box->size = rect->size() * canvas->scaleFactor();
}

void LwScaleBehaviour::Start() {
  // Read before the scale is zeroed, since this is the size the object grows back to.
  const engine::Vec3 scale = transform().localScale();
  transform().SetLocalScale(engine::Vec3(0.0f));
  engine::DoScale(transform(), scale, 0.6f);
}

}  // namespace game
