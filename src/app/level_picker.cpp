#include "app/level_picker.h"

#include <string>

#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/ui/ui_system.h"

namespace app {
namespace {

class LevelPicker : public eng::Component {
 public:
  int level = 0;
  void Update() override {
    // The controller refreshes the map in its first tick; press on the next.
    if (++ticks_ < 2) return;
    if (auto* ui = scene().service<eng::UiSystem>())
      if (!ui->pressByName(std::to_string(level)))
        eng::devlog::write("--level " + std::to_string(level) + ": the map entry does not respond");
    gameObject().scene().destroy(gameObject());
  }

 private:
  int ticks_ = 0;
};

}  // namespace

void addLevelPicker(eng::Scene& scene, int level) {
  scene.createObject("LevelPicker").addComponent<LevelPicker>().level = level;
}

}  // namespace app
