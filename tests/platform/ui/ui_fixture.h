/*
 * Provides a scene with the UI system installed and helpers that build boxes and buttons on it.
 * Each button writes its events to one shared journal, so a test can compare the order of events
 * across buttons. Queued input takes effect when frame() advances the scene.
 */
#pragma once
// A small canvas for UI tests: buttons that count their events.
#include <string>
#include <vector>

#include "platform/core/scene.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace uitest {

struct Counts {
  int press = 0, release = 0, click = 0;
  bool operator==(const Counts&) const = default;
};

struct UiScene {
  eng::Scene scene;
  // Must stay below scene, which has to exist before the system is installed into it.
  eng::UiSystem& ui = eng::UiSystem::install(scene);
  std::vector<std::string> journal;  // "name:press", "name:release", "name:click"

  eng::GameObject& box(std::string name, eng::GameObject* parent, eng::Vec2 anchor, eng::Vec2 pos,
                       eng::Vec2 size, eng::Vec2 pivot = {0.5f, 0.5f}) {
    eng::GameObject& o = scene.createObject(std::move(name), parent);
    o.addComponent<eng::RectTransform>().place(anchor, pos, size, pivot);
    o.addComponent<eng::Image>();
    return o;
  }
  eng::Button& button(std::string name, eng::GameObject* parent, eng::Vec2 anchor, eng::Vec2 pos,
                      eng::Vec2 size) {
    // The name is passed as a copy because the handlers below still need it.
    eng::GameObject& o = box(name, parent, anchor, pos, size);
    auto& b = o.addComponent<eng::Button>();
    // The handlers hold this, so a UiScene must stay where it was built: a copied or moved one
    // would still write to the old journal.
    b.onPress = [this, name] { journal.push_back(name + ":press"); };
    b.onRelease = [this, name] { journal.push_back(name + ":release"); };
    b.onClick = [this, name] { journal.push_back(name + ":click"); };
    return b;
  }
  // A fixed step, so 60 calls make one second of unscaled time.
  void frame() { scene.frame(1.0f / 60.0f); }
  eng::Vec2 centre(const eng::GameObject& o) const { return ui.rectOf(o).center(); }
};

using Journal = std::vector<std::string>;

}  // namespace uitest
