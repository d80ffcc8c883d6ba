// SDL events reach the UI and Input the way a player's hands send them:
// pushed into the real event queue of an offscreen window and pumped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/window/window.h"
#include "support/gl.h"

using namespace eng;

namespace {

// Opens an offscreen window, installs the UI and Input on one scene, and lets tests push
// hand-built SDL events into the real queue. A pushed event changes nothing until frame() pumps
// the queue into both and then advances the scene, so a test pushes, calls frame() and only then
// checks. Events pushed before the same frame() arrive in one poll, which is how taps shorter than
// a frame are made. Finished clicks collect in a list shared by the buttons, in the order they
// happen.
class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    window = support::openTestWindow(1280, 720, &err);
    ASSERT_NE(window, nullptr) << err;
    ui = &UiSystem::install(scene);
    input = &Input::install(scene);
    // Drop whatever the window's creation queued.
    window->pollEvents(ui, input);
  }

  Button& button(const char* name, Vec2 anchor, Vec2 pos) {
    GameObject& o = scene.createObject(name);
    o.addComponent<RectTransform>().place(anchor, pos, {160, 160});
    o.addComponent<Image>();
    auto& b = o.addComponent<Button>();
    // The lambda keeps the pointer, not a copy of the text, so the name must outlive the button;
    // the string literals passed here do. The string is built when the click happens.
    b.onClick = [this, name] { clicks.push_back(name); };
    return b;
  }
  Vec2 centre(const Button& b) const { return ui->rectOf(b.gameObject()).center(); }

  // SDL gives finger positions as fractions of the window, so pixels are divided by its size: x =
  // 640 in a 1280 wide window is sent as 0.5. The id tells simultaneous fingers apart.
  void finger(Uint32 type, SDL_FingerID id, Vec2 px) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = px.x / static_cast<float>(window->width());
    e.tfinger.y = px.y / static_cast<float>(window->height());
    SDL_PushEvent(&e);
  }
  // Mouse positions stay in whole pixels, unlike a finger's. A which of SDL_TOUCH_MOUSEID marks
  // the event as SDL's mouse copy of a touch; the default 0 is an ordinary mouse.
  void mouse(Uint32 type, Vec2 px, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(px.x);
    e.button.y = static_cast<int>(px.y);
    SDL_PushEvent(&e);
  }
  // The zeroed event leaves repeat at 0, so a key down sent here is a fresh press.
  void key(Uint32 type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  }
  void frame() {
    window->pollEvents(ui, input);
    // A failed assert returns from frame() only: the scene step is skipped and the calling test
    // goes on. A test that expects the window to close must poll directly instead.
    ASSERT_FALSE(window->closeRequested());
    scene.frame(1.0f / 60);
  }

  // Members are destroyed in reverse order, so the scene goes before the window.
  std::unique_ptr<Window> window;
  Scene scene;
  UiSystem* ui = nullptr;
  Input* input = nullptr;
  std::vector<std::string> clicks;
};

TEST_F(WindowEvents, TwoFingersHoldGasAndHandbrakeAtOnce) {
  Button& gas = button("b_gas", {1, 0}, {-100, 100});
  Button& hand = button("b_handBrake", {1, 0}, {-300, 100});
  ASSERT_EQ(ui->screenWidth(), window->width()) << "the UI lays out on the drawable";
  finger(SDL_FINGERDOWN, 11, centre(gas));
  finger(SDL_FINGERDOWN, 12, centre(hand));
  frame();
  EXPECT_TRUE(gas.held());
  EXPECT_TRUE(hand.held());
  finger(SDL_FINGERUP, 12, centre(hand));
  frame();
  EXPECT_TRUE(gas.held()) << "lifting one finger leaves the other pedal down";
  EXPECT_FALSE(hand.held());
  // Leaving the window lifts everything: no pedal stays down.
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  frame();
  EXPECT_FALSE(gas.held());
  // The handbrake finger was lifted over its button and counts; the gas press ended by focus loss
  // and must add no entry.
  EXPECT_EQ(clicks, std::vector<std::string>{"b_handBrake"}) << "a cancelled press is not a click";
}

// Losing focus and being minimised tell Input the player left, for one frame,
// with every key let go; getting focus back or being restored tells nothing.
TEST_F(WindowEvents, FocusLossAndMinimisingAreHeardAsThePlayerLeaving) {
  const struct {
    Uint8 event;
    bool left;
  } cases[] = {
      {SDL_WINDOWEVENT_FOCUS_LOST, true},    {SDL_WINDOWEVENT_MINIMIZED, true},
      {SDL_WINDOWEVENT_FOCUS_GAINED, false}, {SDL_WINDOWEVENT_RESTORED, false},
      {SDL_WINDOWEVENT_EXPOSED, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event));
    key(SDL_KEYDOWN, SDLK_RIGHT);
    frame();
    ASSERT_TRUE(input->key("Right"));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = c.event;
    SDL_PushEvent(&e);
    frame();
    EXPECT_EQ(input->focusLost(), c.left);
    EXPECT_EQ(input->key("Right"), !c.left);
    frame();
    EXPECT_FALSE(input->focusLost()) << "heard for one frame only";
    // The cases share one Input. Where focus was not lost the key is still down here, and it must
    // be up before the next case presses it.
    key(SDL_KEYUP, SDLK_RIGHT);
    frame();
  }
}

TEST_F(WindowEvents, AClickInOnePollCountsOnceAndTouchEchoesAreIgnored) {
  Button& one = button("1", {0.5f, 0.5f}, {0, 0});
  // Press and release arrive together, as xdotool sends them.
  mouse(SDL_MOUSEBUTTONDOWN, centre(one));
  mouse(SDL_MOUSEBUTTONUP, centre(one));
  frame();
  EXPECT_EQ(clicks, std::vector<std::string>{"1"});
  // A tap: the finger events count, the mouse copy SDL may make of them does not.
  clicks.clear();
  finger(SDL_FINGERDOWN, 5, centre(one));
  // Each echo falls inside the finger's own press. If the echoes counted as well, the list could
  // hold "1" twice.
  mouse(SDL_MOUSEBUTTONDOWN, centre(one), SDL_TOUCH_MOUSEID);
  finger(SDL_FINGERUP, 5, centre(one));
  mouse(SDL_MOUSEBUTTONUP, centre(one), SDL_TOUCH_MOUSEID);
  frame();
  EXPECT_EQ(clicks, std::vector<std::string>{"1"});
}

TEST_F(WindowEvents, KeysReachInputByNameAndRepeatsAreNotPresses) {
  key(SDL_KEYDOWN, SDLK_q);
  key(SDL_KEYUP, SDLK_q);
  key(SDL_KEYDOWN, SDLK_ESCAPE);
  key(SDL_KEYDOWN, SDLK_RIGHT);
  frame();
  EXPECT_TRUE(input->keyDown("Q")) << "a tap inside one poll still went down";
  EXPECT_TRUE(input->keyDown("Escape"));
  // Right is still held and no left key is, so the axis stands at its full positive end.
  EXPECT_FLOAT_EQ(input->axis("Horizontal"), 1);
  // Built by hand because key() cannot set the repeat flag.
  SDL_Event rep{};
  rep.type = SDL_KEYDOWN;
  rep.key.keysym.sym = SDLK_ESCAPE;
  rep.key.repeat = 1;
  SDL_PushEvent(&rep);
  frame();
  EXPECT_FALSE(input->keyDown("Escape")) << "key repeat is not a new press";
  EXPECT_TRUE(input->key("Escape"));
  key(SDL_KEYUP, SDLK_ESCAPE);
  key(SDL_KEYUP, SDLK_RIGHT);
  frame();
  EXPECT_TRUE(input->keyUp("Escape"));
  EXPECT_FLOAT_EQ(input->axis("Horizontal"), 0);

  // Closing the window ends the run.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window->pollEvents(ui, input);
  EXPECT_TRUE(window->closeRequested());
}

}  // namespace
