#pragma once
// The finish line: touching it with the vehicle ends the drive.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"

class GameController;

class FinishCollision : public eng::Component {
 public:
  eng::Ref<eng::GameObject> GC;
  eng::Ref<GameController> gc;

  void Start() override;
  void OnCollisionEnter(const eng::Collision& c) override;
};
