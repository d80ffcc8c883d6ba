#pragma once
// Lays out the canvas, routes pointer events to buttons (in the UI-events
// phase of the frame) and advances fades (late update). The same code runs
// headless on a virtual screen.
//
// Canvas. The canvas is the screen above the bottom inset (the banner strip):
// (0, 0, w, h - inset) in screen pixels, top-left origin. Its scale is
// min(w / 1280, (h - inset) / 720): offsets and font sizes (reference pixels)
// are multiplied by it, anchors are fractions of the real parent rectangle.
// So on 2400x1080 (scale 1.5) a pedal anchored at the bottom-right corner
// stays in that corner at 1.5x its reference size, and on 1024x768 (scale 0.8)
// it stays in the corner at 0.8x. A canvas narrower than it is tall (a phone
// held upright) is narrow: its scale is min(w / 720, (h - inset) / 1280), and
// objects with a narrow placement (RectTransform::narrow) take that one, so
// the screens re-lay for the upright shape instead of shrinking a landscape
// layout into its width. A UI object is a GameObject with a
// RectTransform; its parent rectangle is that of its nearest ancestor with a
// RectTransform, or the canvas. UI lives under roots that carry a
// RectTransform: a root without one is world, and nothing below it is laid
// out, drawn or hit (so the world's size costs the UI nothing).
//
// Shown: the object is active in hierarchy and the Graphic is enabled.
// Draw order: roots in creation order, then depth first, siblings by
// RectTransform::order (stable), children over their parent. Hits go to the
// topmost shown Graphic with raycastTarget under the point; its Button is the
// one on the hit object or its nearest ancestor. Points off the screen hit
// nothing; the inset strip holds only what is placed there on purpose (the
// banner, stretched below the canvas by negative offsets).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/scene.h"
#include "platform/ui/ui.h"

namespace eng {

// One widget to draw, back to front (see UiSystem::drawList).
struct UiDrawItem {
  GameObject* object = nullptr;
  const Graphic* graphic = nullptr;  // an Image or a Text (dynamic_cast to tell)
  Rect rect;
  // Belongs to a button (own or nearest ancestor) whose press response is off.
  bool disabled = false;
  // Belongs to a button that a pointer holds now.
  bool pressed = false;
};

// One control as a player or a test sees it (see UiSystem::controls).
struct UiControlInfo {
  GameObject* object = nullptr;
  std::string name;
  std::string path;    // names from the root, '/'-separated
  std::string kind;    // "Button", "Image", "Text" or "Graphic"
  std::string text;    // the Text's string, if the object has one
  std::string sprite;  // the Image's sprite, if the object has one
  float alpha = 1;     // its Graphic's colour alpha (1 when it has none)
  Rect rect;
  bool shown = false;
  // Its button takes presses (interactable and enabled).
  bool interactable = false;
  // A press by name would reach it now: shown, interactable, centre on the
  // screen, not covered by another control.
  bool responding = false;
};

class UiSystem : public SceneSystem {
 public:
  // Adds the system to the scene, or returns the one already there.
  static UiSystem& install(Scene& s);
  static constexpr float kRefWidth = 1280, kRefHeight = 720;
  static constexpr float kNarrowRefWidth = 720, kNarrowRefHeight = 1280;

  explicit UiSystem(Scene& s) : scene_(&s) {}

  // Pixels; negative sizes read as 0.
  void setScreenSize(int w, int h);
  int screenWidth() const { return w_; }
  int screenHeight() const { return h_; }
  // Reserved strip at the bottom (a banner ad): the canvas lays out above it.
  void setBottomInset(float pixels);
  float bottomInset() const { return inset_; }
  // The canvas rectangle and its scale (reference pixels -> screen pixels).
  Rect canvasRect() const;
  float scale() const;
  // The canvas is narrower than tall: narrow placements and scale apply.
  bool narrow() const;

  // Screen rectangle of a UI object (pixels, top-left origin). An object
  // without a RectTransform gets its nearest UI ancestor's (or the canvas).
  Rect rectOf(const GameObject& o) const;
  // Topmost shown raycast target under a point, if any.
  GameObject* hit(Vec2 screen) const;
  // The button a press at this point goes to (may be non-interactable).
  Button* buttonAt(Vec2 screen) const;
  // A press on this control would reach its button now: shown, responding,
  // its centre on the screen and not covered by another control.
  bool takesPress(const GameObject& o) const { return whyNot(o, nullptr).empty(); }

  // Shown widgets in draw order with their screen rectangles: the renderer's input.
  std::vector<UiDrawItem> drawList() const;
  // Every UI control (a RectTransform with a Button or a Graphic), shown or
  // not, in draw order.
  std::vector<UiControlInfo> controls() const;
  // controls() as JSON lines, one object per control:
  // {"name","path","kind","text","sprite","alpha","x","y","w","h","shown",
  //  "interactable","responding"}; rectangle in screen pixels, top-left origin.
  std::string dumpJsonLines() const;

  // Pointer input, queued and handled in the UI-events phase. `id` tells
  // fingers apart (mouse = 0).
  void pointerDown(int id, Vec2 screen);
  void pointerUp(int id, Vec2 screen);
  void pointerMove(int id, Vec2 screen);
  // Lifts every pointer without a click (focus lost, window closed): every
  // held button gets its release, so no pedal stays down.
  void cancelPointers();
  // Scripted presses by object name, as a finger would land on its centre.
  // Return false (and log one line) when the control is hidden, absent or not
  // responding, or when a different control covers it. Each name has a
  // finger of its own, so two names can be held at once. upByName lifts that
  // finger even when the control has been hidden meanwhile (the release goes
  // out, the result is false).
  bool pressByName(std::string_view name);  // down and up
  bool downByName(std::string_view name);
  bool upByName(std::string_view name);

  void onUiEvents(Scene& s) override;
  void onLateUpdate(Scene& s) override;

  // Used by Graphic::fadeAlpha.
  void trackFade(Graphic& g);

 private:
  struct PointerEvent {
    enum Kind { Down, Up, Move, Cancel } kind;
    int id;
    Vec2 pos;
  };
  struct Pointer {
    bool down = false;
    Vec2 pos;
    Ref<Button> held;
  };
  struct Finger {
    int id = 0;
    bool down = false;
    Vec2 pos;
  };
  // Why a press at the centre of `o` would not reach its button ("" = it
  // would); sets *at to that centre when the object is laid out.
  std::string whyNot(const GameObject& o, Vec2* at) const;
  // Every UI object in draw order: f(object, screen rect).
  template <class F>
  void walkAll(bool includeHidden, F& f) const;
  // whyNot for the active object of that name, logged when it fails.
  bool checkNamed(std::string_view verb, std::string_view name, Vec2* at) const;
  Finger& fingerFor(std::string_view name);
  void handleDown(int id, Vec2 pos);
  void handleUp(int id, Vec2 pos, bool click);

  Scene* scene_;
  int w_ = 1280, h_ = 720;
  float inset_ = 0;
  std::vector<PointerEvent> queue_;
  std::unordered_map<int, Pointer> pointers_;
  std::map<std::string, Finger, std::less<>> fingers_;
  int nextFingerId_ = 1 << 20;  // far from SDL finger ids and the mouse
  std::vector<Ref<Graphic>> fades_;
  // The roots that carry a RectTransform, as of the scene's roots version.
  mutable std::vector<GameObject*> uiRoots_;
  mutable uint64_t uiRootsVersion_ = ~uint64_t{0};  // none kept yet
};

}  // namespace eng
