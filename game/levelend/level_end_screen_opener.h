#pragma once
// Opens the level-end screen only once the reached block has been judged, so what the screen pays
// is the tower's final block and not one it was still climbing past.
#include "engine/reflect.h"
#include "engine/routine.h"

namespace game {

class LevelEndController;

class LevelEndScreenOpener : public engine::Component {
  ENGINE_COMPONENT(LevelEndScreenOpener)
 public:
  static void Describe(engine::TypeBuilder<LevelEndScreenOpener>& t);
  void OnEnable() override;

  engine::Handle<engine::GameObject> screen;     // activated once the judgement is in
  engine::Handle<LevelEndController> controller;  // empty: the level's LevelEndController instance
  float delay = 0.5f;                             // seconds after the judgement

 private:
  engine::Routine OpenWhenJudged();
  LevelEndController* Controller() const;
  bool opened_ = false;
};

}  // namespace game
