#pragma once
// Lays out the canvas, routes pointer events to buttons (in the UI-events
// phase of the frame) and advances fades (late update). The same code runs
// headless on a virtual screen.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace eng {

class UiSystem : public SceneSystem {
 public:
  static UiSystem& install(Scene& s);
  static constexpr float kRefWidth = 1280, kRefHeight = 720;

  void setScreenSize(int w, int h);
  int screenWidth() const { return w_; }
  int screenHeight() const { return h_; }
  // Reserved strip at the bottom (a banner ad): the canvas lays out above it.
  void setBottomInset(float pixels);
  float bottomInset() const { return inset_; }

  // Screen rectangle of a UI object (pixels, top-left origin).
  Rect rectOf(const GameObject& o) const;
  // Topmost shown raycast target under a point, if any.
  GameObject* hit(Vec2 screen) const;

  // Pointer input, queued and handled in the UI-events phase. `id` tells
  // fingers apart (mouse = 0).
  void pointerDown(int id, Vec2 screen);
  void pointerUp(int id, Vec2 screen);
  void pointerMove(int id, Vec2 screen);
  // Scripted presses by object name, as a finger would land on its centre.
  // Return false (and log) when the control is hidden, absent or not responding.
  bool pressByName(std::string_view name);  // down and up
  bool downByName(std::string_view name);
  bool upByName(std::string_view name);

  void onUiEvents(Scene& s) override;
  void onLateUpdate(Scene& s) override;
};

}  // namespace eng
