/*
 * Brings a run to a single result and decides when an interstitial may be shown. isPlaying is the
 * latch: Start leaves it false, and the two win methods and FailLevel return at once unless it is
 * true, then clear it. Both wins go through ReportWin, which saves and reports; a loss reports
 * without saving. The panels are looked up by name in Start, and a missing one does not keep the
 * result from being recorded.
 */
#include "game/core/game_manager.h"

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/effects.h"
#include "engine/log.h"
#include "engine/world.h"
#include "game/core/ads_manager.h"
#include "game/core/remote_manager.h"
#include "game/core/save_manager.h"
#include "game/core/scene_management.h"
#include "game/core/sound.h"
#include "game/economy/incremental.h"
#include "game/levelend/level_end_screen_opener.h"
#include "game/track/remind_manager.h"
#include "services/ads.h"
#include "services/orvex.h"
#include "services/review.h"

namespace game {

engine::Handle<GameManager> GameManager::instance;

void GameManager::Describe(engine::TypeBuilder<GameManager>& t) {
  t.Field("winPanel", &GameManager::winPanel);
  t.Field("losePanel", &GameManager::losePanel);
  t.Field("isPlaying", &GameManager::isPlaying);
  t.Operation("CompleteLevel", &GameManager::CompleteLevel);
  t.Operation("FailLevel", &GameManager::FailLevel);
  t.Operation("ShowInterstitial", &GameManager::ShowInterstitial);
  t.Operation("FindAllCountMastEnemyAndSetAnim", &GameManager::FindAllCountMastEnemyAndSetAnim);
}

void GameManager::Awake() {
  engine::RegisterInstance(instance, this);
  ApplySoundSettings();
}

void GameManager::Start() {
  world().time().targetFrameRate = 300;
  isPlaying = false;
  engine::Audio::PlayMusic(sounds::kMusicRun);
  // Each step down Menu, MenuCanvas and WinUI or LoseUI may fail; the panel handle then keeps the
  // value it had.
  if (engine::GameObject* menu = world().Find("Menu")) {
    if (engine::Transform* canvas = menu->transform().Find("MenuCanvas")) {
      if (engine::Transform* win = canvas->Find("WinUI")) winPanel = engine::Handle<engine::GameObject>::From(&win->gameObject());
      if (engine::Transform* lose = canvas->Find("LoseUI")) losePanel = engine::Handle<engine::GameObject>::From(&lose->gameObject());
    }
  }
  // The store review is asked for only when the last level index is 2, and launched only if the
  // request gave no error and returned info.
  if (SceneManagement::loadLastIndex() == 2) {
    auto& review = services::ReviewManager::Instance();
    review.RequestReviewFlow([](services::ReviewErrorCode error, std::optional<services::ReviewInfo> info) {
      if (error != services::ReviewErrorCode::NoError || !info) return;
      services::ReviewManager::Instance().LaunchReviewFlow(*info);
    });
  }
}

namespace {
void Hide(const engine::Handle<engine::GameObject>& h) {
  if (engine::GameObject* g = h.Get()) g->SetActive(false);
}
}  // namespace

// A result screen replaces the level-end screens under it, so no button shows twice (NEXT on the
// fight and on the win screen, TRY AGAIN beside RETRY). After a lost fight the stat panel and the
// upgrades stay: a player may still buy attack or defence before retrying.
void GameManager::HideReplacedScreens(bool won) {
  if (LevelEndIncrementalButtonManager* group = LevelEndIncrementalButtonManager::instance.Get()) {
    Hide(group->MyNextButton);
    Hide(group->TryAgainButton);
    if (won) {
      group->DeActiveButton();
      group->DeActiveStats();
    }
  }
  for (LevelEndScreenOpener* opener : world().FindObjectsOfType<LevelEndScreenOpener>()) Hide(opener->screen);
}

void GameManager::CompleteLevel() {
  if (!isPlaying) return;
  // Cleared before the screens and the report, so a second finish or a late FailLevel in the same
  // run is ignored.
  isPlaying = false;
  result = Result::Won;
  engine::Audio::StopMusic();
  PlaySound(sounds::kWin);
  HideReplacedScreens(true);
  if (engine::GameObject* win = winPanel.Get()) {
    win->SetActive(true);
    if (auto* anim = win->GetComponent<engine::Animator>()) anim->Play("PanelAnim");
    win->transform().SetPosition(engine::Vec3(0.0f));
    win->transform().SetLocalPosition(engine::Vec3(-906.0f, 0.0f, 0.0f));
    engine::PlayWinCelebration(world());
  }
  ReportWin();
}

// Music and the level-end screens are left as they are, and no win sound or celebration plays.
void GameManager::CompleteLevelBehindScreen() {
  if (!isPlaying) return;
  isPlaying = false;
  result = Result::Won;
  ReportWin();
}

void GameManager::ReportWin() {
  // Without a SaveManager the win is still logged and reported.
  if (SaveManager* save = SaveManager::instance.Get()) save->SaveManagerSave();
  engine::Log("finish");
  services::Orvex::LevelCompleted(SceneManagement::loadLastIndex());
}

void GameManager::FailLevel() {
  if (!isPlaying) return;
  // Runs while isPlaying is still true, so anything it calls that asks IsPlaying() still sees a
  // live run.
  if (RemindManager* remind = RemindManager::instance.Get()) remind->LevelEndAction();
  isPlaying = false;
  result = Result::Failed;
  engine::Audio::StopMusic();
  PlaySound(sounds::kLose);
  HideReplacedScreens(false);
  if (engine::GameObject* lose = losePanel.Get()) lose->SetActive(true);
  services::Orvex::LevelFailed(SceneManagement::loadLastIndex());
}

void GameManager::ShowInterstitial() {
  auto& ads = services::TavrinAdvertisementManager::Instance();
  if (!ads.isInterstitialReady()) return;
  const int32_t n = SceneManagement::loadLastIndex();
  // With the default start level of 2, index 1 shows no ad and index 2 may.
  if (n < Remote().interstitialStartLevel) return;
  AdsManager* pacing = AdsManager::instance.Get();
  // The comparison is strict: with a limit of 30, a timer at exactly 30 is refused and 30.1
  // passes. No AdsManager means no ad.
  if (!pacing || !(pacing->interstitialTimer > pacing->interstitialTimeLimit)) return;
  services::Orvex::Event("interstitial_showed", n);
  ads.showInterstitial();
  // Reset here as well as on close, so a second call right after this one is refused before the
  // close event arrives.
  pacing->interstitialTimer = 0.0f;
}

void GameManager::FindAllCountMastEnemyAndSetAnim() {
  for (engine::GameObject* enemy : world().FindGameObjectsWithTag("CountMasterEnemy"))
    if (auto* anim = enemy->GetComponent<engine::Animator>()) anim->SetTrigger("victory");
}

bool IsPlaying() {
  GameManager* gm = GameManager::instance.Get();
  return gm && gm->isPlaying;
}

}  // namespace game
