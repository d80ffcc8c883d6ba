#include "app/level_picker.h"

#include <string>
#include <utility>

#include "flow/GameController.h"
#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/ui/ui.h"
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
    // A browser holds sound until the player's first gesture, and a level's
    // clock may be its sound's (the tutorial's voice-over): the level waits
    // behind a screen that asks for that tap.
    if (ticks_ == 2 && !eng::audio::canPlay()) {
      if (!gate_) gate_ = showTapToStart();
      ticks_ = 1;
      return;
    }
    if (gate_) {
      // Off at once: destruction waits for the frame's end, and the press is now.
      gate_->setActive(false);
      scene().destroy(*gate_);
      gate_ = {};
    }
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

  // Over everything, catching the tap that lets sound play.
  eng::Ref<eng::GameObject> showTapToStart() {
    eng::GameObject& o = scene().createObject("TapToStart");
    auto& rect = o.addComponent<eng::RectTransform>();
    rect.stretch({0, 0}, {1, 1});
    rect.order = 1000;
    o.addComponent<eng::Image>().color = {0.05f, 0.08f, 0.12f, 0.92f};
    eng::GameObject& label = scene().createObject("TapToStart_label", &o);
    label.addComponent<eng::RectTransform>().stretch({0, 0}, {1, 1});
    auto& t = label.addComponent<eng::Text>();
    const eng::Device* device = scene().service<eng::Device>();
    t.text =
        device && device->isRussianLocale() ? "Коснитесь экрана, чтобы начать" : "Tap to start";
    t.fontSize = 72;
    t.raycastTarget = false;
    return o.ref();
  }

  int ticks_ = 0;
  eng::Ref<eng::GameObject> gate_;
};

}  // namespace

void addLevelPicker(eng::Scene& scene, int level,
                    std::function<void(const std::string& reason)> onFailed) {
  auto& p = scene.createObject("LevelPicker").addComponent<LevelPicker>();
  p.level = level;
  p.onFailed = std::move(onFailed);
}

}  // namespace app
