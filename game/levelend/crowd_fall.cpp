// The crowd level's end: the tower built from the crowd, its fall onto the multiplier blocks, the
// score and pay-out, and the camera flight to the result.
#include <string>

#include "engine/haptics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "game/core/game_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/core/sound.h"
#include "game/crowd/crowd_colors.h"
#include "game/economy/incremental.h"
#include "game/levelend/diamond_collect.h"
#include "game/levelend/level_end_blocks.h"
#include "game/runner/camera_follow.h"
#include "game/runner/placement_behaviour.h"
#include "game/runner/stacking_manager.h"
#include "game/track/remind_manager.h"

namespace game {

using engine::GameObject;
using engine::Handle;

namespace {
// Figures go up in steps of 0.3 from 0.1, so a full tower puts its last one at 0.1 + 159 * 0.3 =
// 47.8.
constexpr size_t kTowerCap = 160;
// Inclusive: level 12 still ends with CompleteLevel, and level 13 is the first to open the wheel.
constexpr int32_t kLastLevelWithoutWheel = 12;

void HoldFigure(GameObject& fig, GameObject& base) {
  if (auto* rb = fig.GetComponent<engine::Rigidbody>()) rb->isKinematic = true;
  fig.transform().SetParent(&base.transform(), true);
}
}  // namespace

// Runs in stages: the crowd is parked under other, a touch starts the tower, one figure is stacked
// per frame, and the blocks then turn over. Managers are looked up again after the long waits,
// because a pointer taken before a wait may no longer be valid.
engine::Routine CrowdManager::LevelEndStickmanFall(Handle<GameObject> other) {
  LevelEndBlockManager* bm = LevelEndBlockManager::instance.Get();
  endTarget = bm ? bm->endTarget : Handle<GameObject>();
  if (RemindManager* remind = RemindManager::instance.Get()) remind->gameObject().SetActive(false);
  if (CameraFollow* cam = CameraFollow::instance.Get()) {
    cam->smoothSpeed = 0.012f;
    cam->target = endTarget;
  }
  y = 0.1f;
  StackingManager* sm = StackingManager::instance.Get();
  if (!sm) co_return;
  for (const auto& h : sm->myStackList)
    if (GameObject* fig = h.Get(); fig && other.Get()) {
      HoldFigure(*fig, *other.Get());
      if (auto* pb = fig->GetComponent<PlacementBehaviour>()) pb->SetAnimToWaitingIdle();
    }
  if (CameraFollow* cam = CameraFollow::instance.Get()) cam->StartRoutine(cam->TapHoldUIProcess());
  co_await engine::WaitUntil([] { return engine::Input::touchCount() >= 1; });

  sm = StackingManager::instance.Get();
  if (!sm) co_return;
  // Dead handles go first, so the cap counts only figures that still exist.
  std::erase_if(sm->myStackList, [](const Handle<GameObject>& h) { return !h; });
  if (sm->myStackList.size() > kTowerCap) {
    // The front of the list is given up and the last 160 stay: of 200 figures the first 40 go.
    // They are copied out first, so removing them cannot disturb the loop.
    const std::vector<Handle<GameObject>> surplus(sm->myStackList.begin(),
                                                  sm->myStackList.end() - static_cast<std::ptrdiff_t>(kTowerCap));
    for (const auto& h : surplus) RemoveColoredStacks(h.Get());
  }
  StartRoutine(LevelEndStickManHaptic());

  // The build spans many frames, so it walks a copy; changes to myStackList in between do not
  // shift the index.
  const auto tower = sm->myStackList;
  for (size_t i = 0; i < tower.size(); ++i) {
    GameObject* fig = tower[i].Get();
    GameObject* base = other.Get();
    if (fig && base) {
      HoldFigure(*fig, *base);
      fig->transform().SetLocalPosition(engine::Vec3(0.0f, y, 0.0f));
      // The camera target glides to the newest figure and hangs under it until the next one takes
      // it over, so the view climbs with the tower.
      if (GameObject* t = endTarget.Get()) {
        engine::DoMove(t->transform(), fig->transform().position(), 1.0f);
        t->transform().SetParent(&fig->transform(), true);
      }
    }
    y += 0.3f;
    if (i + 1 == tower.size())
      if (CameraFollow* cam = CameraFollow::instance.Get())
        engine::To<float>([cam] { return cam->smoothSpeed; }, [cam](float v) { cam->smoothSpeed = v; }, 0.125f, 2.0f)
            .SetTarget(cam);
    co_await engine::NextFrame();
  }
  // Ends the pulses of LevelEndStickManHaptic, which run slower than the build: 160 figures take
  // under 3 seconds at 60 frames per second, 160 pulses at least 16.
  isLevelEndHaptic = false;
  co_await engine::WaitSeconds(1.8f);

  bm = LevelEndBlockManager::instance.Get();
  if (!bm) co_return;
  const auto self = Handle<CrowdManager>::From(this);
  // InCubic starts slowly and gathers speed, so the turn to 90 degrees looks like a fall. Score
  // and camera wait for it to finish.
  engine::DoLocalRotate(bm->transform(), engine::Vec3(90.0f, 0.0f, 0.0f), 2.0f)
      .SetEase(engine::Ease::InCubic)
      .OnComplete([self] {
        CrowdManager* me = self.Get();
        if (!me) return;
        engine::Haptics::Play(engine::HapticType::HeavyImpact);
        PlaySound(sounds::kCrowdFall);
        const LevelEndBlockManager* blocks = LevelEndBlockManager::instance.Get();
        engine::Log(std::to_string(blocks ? blocks->HighestX() : 0));
        me->StartRoutine(me->CheckNewHighScore());
        if (CameraFollow* cam = CameraFollow::instance.Get())
          engine::To<engine::Vec3>([cam] { return cam->offset; }, [cam](engine::Vec3 v) { cam->offset = v; },
                                   engine::Vec3(0.0f, 5.91f, -9.0f), 1.5f)
              .SetTarget(cam);
        me->StartRoutine(me->MoveCameraToChest());
      });
}

engine::Routine CrowdManager::LevelEndStickManHaptic() {
  const auto list = StackingManager::instance.Get() ? StackingManager::instance.Get()->myStackList
                                                    : std::vector<Handle<GameObject>>{};
  for (size_t i = 0; i < list.size(); ++i) {
    // Once the flag is cleared the remaining passes do not wait, so the routine runs out at once.
    if (!isLevelEndHaptic) continue;
    engine::Haptics::Play(engine::HapticType::MediumImpact);
    PlaySound(sounds::kTowerStep);
    co_await engine::WaitSeconds(0.1f);
  }
}

engine::Routine CrowdManager::CheckNewHighScore() {
  co_await engine::WaitSeconds(0.3f);
  LevelEndBlockManager* bm = LevelEndBlockManager::instance.Get();
  const int32_t a = bm ? bm->HighestX() : 0;
  engine::Log(std::to_string(a));
  if (bm) bm->currentScore = a;
  const SaveManager* save = SaveManager::instance.Get();
  const int32_t earning = save ? save->earningLevel : 1;
  // Level 1 pays a flat 50. Elsewhere a multiplier of 8 at earning level 3 pays 8 + 10 * 3 = 38.
  const int32_t pay = SceneManagement::loadLastIndex() == 1 ? 50 : a + 10 * earning;
  if (bm) bm->paidMoney = pay;
  if (DiamondCollect* money = DiamondCollect::instance.Get()) {
    money->SetReachedMultiplier(a);
    money->LevelEndDiamond(pay);
  }
  // Only a strictly higher result counts; repeating the record leaves the stored value and its
  // text alone.
  if (bm && bm->blockHighScore < a) {
    PlaySound(sounds::kBlockHighscore);
    engine::PlayerPrefs::SetInt(kBlockHighScoreKey, a);
    bm->UpdateHighScoreText();
  }
}

// The flight starts 2 seconds after the fall and lasts 2; the level is completed 3 seconds after
// it starts, leaving one second at the chest.
engine::Routine CrowdManager::MoveCameraToChest() {
  co_await engine::WaitSeconds(2.0f);
  // Without a chest in the level there is nothing at z 200 but sky: the camera keeps the blocks.
  if (CameraFollow* cam = CameraFollow::instance.Get(); cam && chest) {
    cam->target = Handle<GameObject>();
    engine::DoMoveZ(cam->transform(), 200.0f, 2.0f);
  }
  co_await engine::WaitSeconds(3.0f);
  if (SceneManagement::loadLastIndex() <= kLastLevelWithoutWheel) {
    if (GameManager* gm = GameManager::instance.Get()) gm->CompleteLevel();
  } else {
    // The run is won here too: it is reported and saved as every won level is, and the bar takes
    // the place of the win screen.
    if (GameManager* gm = GameManager::instance.Get()) gm->CompleteLevelBehindScreen();
    if (LevelEndIncrementalButtonManager* wheel = LevelEndIncrementalButtonManager::instance.Get())
      wheel->ShowLuckyWheel();
  }
}

}  // namespace game
