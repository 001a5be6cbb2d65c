#pragma once
// Pulls every follower of the stack toward the figure in front of it: a straight column while
// waiting, a snake during the run, a rigid column during the level-end run.
#include "engine/reflect.h"

namespace game {

class SnakeMovement : public engine::Component {
  ENGINE_COMPONENT(SnakeMovement)
 public:
  static void Describe(engine::TypeBuilder<SnakeMovement>& t);
  static engine::Handle<SnakeMovement> instance;

  void Awake() override;
  // After the leader has moved in Update, so followers react to its position of this frame.
  void LateUpdate() override;

  float minDistance = 0.25f;
  float dis = 0.0f;
  engine::Handle<engine::GameObject> curBodyPart;
  engine::Handle<engine::GameObject> PrevBodyPart;
  bool isSnakeMovement = true;
};

}  // namespace game
