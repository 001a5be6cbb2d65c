#pragma once
// The running flag, win and lose, the interstitial gate and the store review request.
#include "engine/reflect.h"

namespace game {

class GameManager : public engine::Component {
  ENGINE_COMPONENT(GameManager)
 public:
  static void Describe(engine::TypeBuilder<GameManager>& t);
  static engine::Handle<GameManager> instance;

  void Awake() override;
  void Start() override;

  void CompleteLevel();
  // A win whose own screen stands in for the win panel (the multiplier bar): reported and saved
  // as CompleteLevel does, without showing winPanel.
  void CompleteLevelBehindScreen();
  void FailLevel();
  void ShowInterstitial();
  void FindAllCountMastEnemyAndSetAnim();

  engine::Handle<engine::GameObject> winPanel;
  engine::Handle<engine::GameObject> losePanel;
  bool isPlaying = false;

  // Whether a level result was reached (won or failed); the sim reads it for its summary.
  enum class Result { None, Won, Failed };
  Result result = Result::None;

 private:
  void HideReplacedScreens(bool won);
  void ReportWin();
};

// True while a run is live (a GameManager exists and its isPlaying is set).
bool IsPlaying();

}  // namespace game
