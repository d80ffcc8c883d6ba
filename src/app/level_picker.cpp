#include "app/level_picker.h"

#include <string>
#include <utility>

#include "flow/GameController.h"
#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/ui/ui_system.h"
#include "scene/game_scene.h"

namespace app {
namespace {

class LevelPicker : public eng::Component {
 public:
  int level = 0;
  std::function<void(const std::string&)> onFailed;

  void Update() override {
    ++ticks_;
    // The controller refreshes the map in its first tick; press on the next.
    if (ticks_ == 2) {
      auto* ui = scene().service<eng::UiSystem>();
      if (!ui || !ui->pressByName(std::to_string(level)))
        fail("level " + std::to_string(level) +
             " is not opened yet: its map entry does not respond");
      return;
    }
    // The press was handled in this frame's UI phase, before this tick.
    if (ticks_ == 3) {
      if (!levelRuns()) {
        const std::string problem = game::levelProblem(scene(), level);
        fail("level " + std::to_string(level) +
             (problem.empty() ? " did not start" : " cannot be played: " + problem));
      } else {
        scene().destroy(gameObject());
      }
    }
  }

 private:
  bool levelRuns() const {
    eng::GameObject* o = scene().findWithTag("GameController");
    const GameController* c = o ? o->getComponent<GameController>() : nullptr;
    return c && c->Player && c->lvl == level && !(c->map && c->map->activeSelf());
  }

  void fail(const std::string& reason) {
    eng::devlog::write("--level " + std::to_string(level) + ": " + reason);
    if (onFailed) onFailed(reason);
    scene().destroy(gameObject());
  }

  int ticks_ = 0;
};

}  // namespace

void addLevelPicker(eng::Scene& scene, int level,
                    std::function<void(const std::string& reason)> onFailed) {
  auto& p = scene.createObject("LevelPicker").addComponent<LevelPicker>();
  p.level = level;
  p.onFailed = std::move(onFailed);
}

}  // namespace app
