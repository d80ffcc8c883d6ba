/*
 * Hooks the bots' finish callbacks. In the demo, the callback reads the controller's result,
 * prints it, then either moves to the next level or asks the scene to quit; the other hook does
 * nothing.
 */
#include "app/demo_runner.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "flow/GameController.h"
#include "platform/core/utf8.h"
#include "platform/ui/ui.h"
#include "scene/levels/autopilot.h"

namespace app {

void addDemoRunner(eng::Scene& scene) {
  eng::GameObject* o = scene.findWithTag("GameController");
  const eng::Ref<GameController> gcRef = o ? o->getComponent<GameController>() : nullptr;
  // The levels opened when the demo began; wins on the way open more.
  auto last = std::make_shared<int>(0);
  for (levels::Autopilot* a : scene.findComponents<levels::Autopilot>()) {
    // All the callbacks share one `last`, where 0 means not yet set; max(1, ...) keeps a set value
    // from looking unset. With levels 1 and 2 open, winning level 2 makes openedLevels 3, yet
    // `last` becomes 2.
    a->onFinished = [gcRef, last, &scene]() {
      GameController* c = gcRef.get();
      if (!c) return;
      const bool won = c->boxCurrent == c->boxCurrForWin;
      // A win of the highest opened level has just opened one more.
      if (*last == 0)
        *last = std::max(1, won && c->lvl == c->openedLevels - 1 ? c->lvl : c->openedLevels);
      const eng::Text* timer = c->timer ? c->timer->getComponent<eng::Text>() : nullptr;
      std::printf("level %d: %s %d/%d boxes, %d star%s, %s\n", c->lvl, won ? "won" : "lost",
                  static_cast<int>(c->boxCurrent), static_cast<int>(c->boxCurrForWin), c->stars_won,
                  c->stars_won == 1 ? "" : "s",
                  timer ? eng::escapeControls(timer->text).c_str() : "");
      // A piped stdout is buffered, so without the flush the line could show up late.
      std::fflush(stdout);
      // `last` stays fixed after the first finish, so levels opened later don't prolong the demo.
      if (c->lvl < *last && c->lvl < c->openedLevels)
        c->NextLevel();
      else
        scene.requestQuit();
    };
  }
}

void keepResultPanelUp(eng::Scene& scene) {
  for (levels::Autopilot* a : scene.findComponents<levels::Autopilot>()) a->onFinished = [] {};
}

}  // namespace app
