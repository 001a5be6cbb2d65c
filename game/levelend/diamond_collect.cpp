/*
 * Pays out money and shows it: a payment is saved at once, and only afterwards does the label
 * climb to the new total while sprites fly to the counter's icon. LevelEndDiamond drives this by
 * starting the sprites and the MoneyTextUpdate routine. moneyPause decides who owns diamondCount:
 * while it is set the count-up does, and when it is clear Update copies the saved total each
 * frame. It stays set until the count is done and the launched sprites are gone.
 */
#include "game/levelend/diamond_collect.h"
#include "game/core/sound.h"

#include <algorithm>
#include <string>

#include "engine/camera.h"
#include "engine/effects.h"
#include "engine/haptics.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "services/orvex.h"

namespace game {

engine::Handle<DiamondCollect> DiamondCollect::instance;

namespace {
// One sprite per unit of money up to this cap: a payment of 12 launches 12, one of 350 launches
// 20.
constexpr int32_t kMaxSprites = 20;

int32_t SavedMoney(int32_t fallback) {
  const SaveManager* save = SaveManager::instance.Get();
  return save ? save->money : fallback;
}
}  // namespace

void DiamondCollect::Describe(engine::TypeBuilder<DiamondCollect>& t) {
  t.Field("diamondPrefab", &DiamondCollect::diamondPrefab);
  t.Field("diamondCountTxt", &DiamondCollect::diamondCountTxt);
  t.Field("diamondCount", &DiamondCollect::diamondCount);
  t.Field("moneyPause", &DiamondCollect::moneyPause);
  t.Operation("LevelEndDiamond", &DiamondCollect::LevelEndDiamond);
  t.Operation("UpdateDiamondText", &DiamondCollect::UpdateDiamondText);
}

void DiamondCollect::Awake() { engine::RegisterInstance(instance, this); }

void DiamondCollect::Start() {
  diamondCount = SavedMoney(diamondCount);
  ShowCount(diamondCount);
}

void DiamondCollect::Update() {
  // The saved total is already raised during a count-up, so a refresh here would jump the label
  // straight to its end.
  if (moneyPause) return;
  // Idle, the shown amount is the banked one, so the next count-up starts from it.
  diamondCount = SavedMoney(diamondCount);
  ShowCount(diamondCount);
}

void DiamondCollect::ShowCount(int32_t value) {
  if (engine::Text* t = diamondCountTxt.Get()) t->text = std::to_string(value);
}

// Example: 100 banked before, 50 paid, label at 120. The target is 150, so 30 are still to come
// and 50 - 30 = 20 is shown. The difference is taken in 64 bits so it cannot overflow.
int32_t DiamondCollect::earnedShown() const {
  if (!moneyPause) return paid_;
  // During the count-up the label is short of the banked total by what is still to come.
  const int64_t toCome = std::max<int64_t>(0, int64_t{countTarget_} - int64_t{diamondCount});
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{paid_} - toCome, 0, paid_));
}

void DiamondCollect::UpdateDiamondText() { ShowCount(SavedMoney(diamondCount)); }

void DiamondCollect::LevelEndDiamond(int32_t diamondNumber) {
  moneyPause = true;
  // Bank first, before any sprite moves: a reload right after this call keeps the money. The base is
  // the saved total, not the label, so a payment during a running count-up is not lost.
  SaveManager* save = SaveManager::instance.Get();
  const int32_t base = save ? save->money : diamondCount;
  const int32_t total = SaveManager::SaturatingAdd(base, diamondNumber);
  if (save) {
    save->money = total;
    save->SaveManagerSave();
  }
  countTarget_ = total;
  // Adds up over several payments, while countTarget_ is replaced, since each new total already
  // contains the earlier ones.
  paid_ = SaveManager::SaturatingAdd(paid_, diamondNumber);

  const int32_t k = std::min(diamondNumber, kMaxSprites);
  engine::GameObject* icon = world().Find("Diamond");
  engine::GameObject* prototype =
      diamondPrefab.empty() ? nullptr : engine::Resources::Of(world()).Load(diamondPrefab.path);
  if (diamondNumber > 0 && icon && prototype)
    for (int32_t i = 0; i < k; ++i) LaunchSprite(*prototype, *icon);

  // A second payment takes over the count: with the label at 120 of 150, 30 more stop the old
  // routine and the new one counts from 120 to 180.
  if (countUp_.running()) StopRoutine(countUp_);
  countUp_ = StartRoutine(MoneyTextUpdate(diamondNumber));
  if (!countUp_) moneyPause = false;  // an inactive counter cannot count; it shows the total when back
  services::Orvex::Transaction("money", SceneManagement::loadLastIndex(), diamondNumber, total,
                               "level_complete_money");
}

// Sends one sprite from the screen centre to a random spot within 250 by 150 of it, then on to the
// icon, 1.8 to 2.3 seconds in all. The callbacks hold handles, because the counter, sprite or icon
// may be destroyed in flight.
void DiamondCollect::LaunchSprite(engine::GameObject& prototype, engine::GameObject& icon) {
  const engine::Vec3 centre{static_cast<float>(engine::Screen::width()) * 0.5f,
                            static_cast<float>(engine::Screen::height()) * 0.5f, 0.0f};
  engine::GameObject* sprite =
      world().Instantiate(prototype, centre, engine::Quat(1.0f, 0.0f, 0.0f, 0.0f), &icon.transform());
  if (!sprite) return;
  engine::Random& rng = world().random();
  const engine::Vec3 p = sprite->transform().position();
  const engine::Vec3 burst{p.x + static_cast<float>(rng.Range(-250, 250)),
                           p.y + static_cast<float>(rng.Range(-150, 150)), 0.0f};
  const float duration = rng.Range(0.8f, 1.3f);
  const auto self = engine::Handle<DiamondCollect>::From(this);
  const auto spriteHandle = engine::Handle<engine::GameObject>::From(sprite);
  const auto iconHandle = engine::Handle<engine::GameObject>::From(&icon);
  std::erase_if(sprites_, [](const engine::Handle<engine::GameObject>& h) { return !h; });
  sprites_.push_back(spriteHandle);
  // Both flights raise the flag again on each update, so the label stays paused while a sprite
  // moves.
  auto pause = [self] {
    if (DiamondCollect* d = self.Get()) d->moneyPause = true;
  };
  engine::DoMove(sprite->transform(), burst, duration)
      .SetEase(engine::Ease::InOutSine)
      .OnUpdate(pause)
      .OnComplete([spriteHandle, iconHandle, pause] {
        engine::GameObject* s = spriteHandle.Get();
        engine::GameObject* i = iconHandle.Get();
        if (!s || !i) return;
        engine::DoMove(s->transform(), i->transform().position(), 1.0f)
            .SetEase(engine::Ease::InOutSine)
            .OnUpdate([pause, spriteHandle] {
              pause();
              if (engine::GameObject* coin = spriteHandle.Get()) {
                const engine::Vec3 at = coin->transform().position();
                engine::PlayCoinTrail(coin->world(), engine::Vec2(at.x, at.y));
              }
            })
            .OnComplete([spriteHandle, iconHandle] {
              engine::Haptics::Play(engine::HapticType::SoftImpact);
              if (engine::GameObject* arrived = spriteHandle.Get()) {
                const engine::Vec3 at = arrived->transform().position();
                engine::PlayCoinSparkle(arrived->world(), engine::Vec2(at.x, at.y));
                // Destroying the sprite empties its handle in sprites_, which is how SpritesFlying
                // learns that it has landed.
                arrived->world().Destroy(arrived);
              }
              engine::GameObject* target = iconHandle.Get();
              // Sprites land close together; a punch started during another would measure its size
              // from an already swollen icon.
              if (!target || engine::Tweens().IsTweening(engine::TweenTarget(&target->transform()))) return;
              engine::DoPunchScale(target->transform(), target->transform().localScale() * 0.4f, 0.4f, 2, 0.0f);
            });
      });
}

bool DiamondCollect::SpritesFlying() const {
  return std::any_of(sprites_.begin(), sprites_.end(), [](const auto& h) { return static_cast<bool>(h); });
}

engine::Routine DiamondCollect::MoneyTextUpdate(int32_t diamondNum) {
  // The money is already banked; this only counts the label up to the banked total.
  const int32_t target = diamondNum > 0 ? countTarget_ : diamondCount;
  co_await engine::WaitSeconds(1.0f);
  // Start of the progress passed to the coin sound: from 100 to 150, the label at 120 gives 20 /
  // 50 = 0.4.
  const int32_t from = diamondCount;
  while (diamondCount < target) {
    ++diamondCount;
    ShowCount(diamondCount);
    PlayCoinSound(static_cast<float>(diamondCount - from) / static_cast<float>(target - from));
    co_await engine::WaitSeconds(0.01f);
  }
  // Sprites still flying keep the label paused; idle only once the last one has landed.
  if (SpritesFlying()) co_await engine::WaitWhile([this] { return SpritesFlying(); });
  moneyPause = false;
}

}  // namespace game
