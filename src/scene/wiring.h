#pragma once
// What the parts of the game scene's build share: the controller they wire
// to, the language of the texts, and the courses read from the level files.
#include <functional>
#include <string>
#include <vector>

#include "flow/GameController.h"
#include "platform/core/ref.h"
#include "platform/core/scene.h"
#include "scene/levels/level_file.h"

namespace game {

struct Wiring {
  eng::Scene& scene;
  GameController& gc;
  eng::Ref<GameController> gcRef;
  bool russian = false;

  std::string tr(const char* ru, const char* other) const { return russian ? ru : other; }
  // A press handler that runs one of the controller's operations.
  std::function<void()> call(void (GameController::*op)()) const {
    return [gc = gcRef, op] {
      if (GameController* c = gc.get()) (c->*op)();
    };
  }
};

// One entry per level, by level index.
struct Courses {
  std::vector<levels::Level> data;
  // Why a level's file could not be used ("" when it is sound). Such a level
  // is never started; its course object holds a flat stand-in.
  std::vector<std::string> problem;
};

}  // namespace game
