#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <string>

using namespace eng;

namespace {

struct Rig {
  Scene scene;
  Input& in = Input::install(scene);
  void frame() { scene.frame(1.0f / 60.0f); }
  // down / held / up of one key this frame, as "D H U" with '-' for false.
  std::string state(const char* k) const {
    return std::string(in.keyDown(k) ? "D" : "-") + (in.key(k) ? "H" : "-") +
           (in.keyUp(k) ? "U" : "-");
  }
};

}  // namespace

TEST(InputKeys, WentDownHeldAndWentUpAsEachFrameSeesThem) {
  Rig r;
  struct Step {
    const char* feed;  // p = press, r = release, in order before the frame
    const char* want;
  };
  const Step steps[] =
      {
          {"", "---"},   {"p", "DH-"},
          {"", "-H-"},   {"p", "-H-"},  // key repeat is not a new press
          {"r", "--U"},  {"", "---"},
          {"pr", "DHU"},                  // press and release in one poll: still a press this frame
          {"", "---"},   {"prp", "DHU"},  // ...and a press again: held on
          {"", "-H-"},   {"rpr", "DHU"},
      };
  int n = 0;
  for (const Step& s : steps) {
    for (const char* c = s.feed; *c; ++c) *c == 'p' ? r.in.pressKey("Q") : r.in.releaseKey("Q");
    r.frame();
    EXPECT_EQ(r.state("Q"), s.want) << "step " << n;
    ++n;
  }
}

TEST(InputKeys, NamesIgnoreCaseAndKeysAreSeparate) {
  Rig r;
  r.in.pressKey("Keypad 1");
  r.in.pressKey("escape");
  r.frame();
  EXPECT_TRUE(r.in.keyDown("keypad 1"));
  EXPECT_FALSE(r.in.keyDown("1"));
  EXPECT_TRUE(r.in.keyDown("Escape"));
  // Fed during a frame, a key waits for the next input phase.
  r.in.pressKey("L");
  EXPECT_FALSE(r.in.key("L"));
  r.frame();
  EXPECT_TRUE(r.in.keyDown("L"));
  r.in.releaseAllKeys();
  r.frame();
  for (const char* k : {"Keypad 1", "Escape", "L"}) {
    EXPECT_TRUE(r.in.keyUp(k)) << k;
    EXPECT_FALSE(r.in.key(k)) << k;
  }
}

TEST(InputAxes, KeysStickAndScriptOverrides) {
  Rig r;
  struct Case {
    std::vector<const char*> held;
    Vec2 stick;
    float h, v;
  };
  const Case cases[] = {
      {{}, {}, 0, 0},
      {{"Right"}, {}, 1, 0},
      {{"A"}, {}, -1, 0},
      {{"Left", "D"}, {}, 0, 0},  // opposite keys cancel
      {{"Up"}, {}, 0, 1},
      {{"S"}, {}, 0, -1},
      {{}, {0.5f, -0.75f}, 0.5f, -0.75f},
      {{}, {0.1f, -0.14f}, 0, 0},          // inside the dead zone
      {{}, {3.0f, -9.0f}, 1, -1},          // clamped
      {{"Left"}, {0.9f, 0.4f}, -1, 0.4f},  // keys win on their own axis only
  };
  for (const Case& c : cases) {
    r.in.releaseAllKeys();
    for (const char* k : c.held) r.in.pressKey(k);
    r.in.setGamepadStick(c.stick);
    r.frame();
    EXPECT_FLOAT_EQ(r.in.axis("Horizontal"), c.h) << c.stick.x;
    EXPECT_FLOAT_EQ(r.in.axis("Vertical"), c.v) << c.stick.y;
    // Axis names, like key names, ignore case.
    EXPECT_FLOAT_EQ(r.in.axis("hORIZONTAL"), c.h) << c.stick.x;
    EXPECT_FLOAT_EQ(r.in.axis("vertical"), c.v) << c.stick.y;
  }

  // An override wins over keys and holds across frames until changed or cleared.
  r.in.releaseAllKeys();
  r.in.pressKey("Right");
  r.in.setGamepadStick({});
  r.in.setAxisOverride("Horizontal", -0.3f);
  for (int i = 0; i < 3; ++i) {
    r.frame();
    EXPECT_FLOAT_EQ(r.in.axis("Horizontal"), -0.3f);
    EXPECT_FLOAT_EQ(r.in.axis("HORIZONTAL"), -0.3f);
  }
  r.in.setAxisOverride("Horizontal", 7);
  EXPECT_FLOAT_EQ(r.in.axis("Horizontal"), 1);
  r.in.clearAxisOverride("Horizontal");
  EXPECT_FLOAT_EQ(r.in.axis("Horizontal"), 1);
  EXPECT_FLOAT_EQ(r.in.axis("Sideways"), 0);
}

TEST(InputButtons, JumpFromSpaceOrPadGoesDownOnlyInItsFrame) {
  for (const char* k : {"Space", "Gamepad A"}) {
    Rig r;
    r.in.pressKey(k);
    r.frame();
    EXPECT_TRUE(r.in.buttonDown("Jump")) << k;
    EXPECT_TRUE(r.in.button("Jump")) << k;
    r.frame();
    EXPECT_FALSE(r.in.buttonDown("Jump")) << k;
    EXPECT_TRUE(r.in.button("Jump")) << k;
    r.in.releaseKey(k);
    r.frame();
    EXPECT_TRUE(r.in.buttonUp("Jump")) << k;
    EXPECT_FALSE(r.in.button("Jump")) << k;
    // A tap between two frames still jumps once.
    r.in.pressKey(k);
    r.in.releaseKey(k);
    r.frame();
    EXPECT_TRUE(r.in.buttonDown("Jump")) << k;
    r.frame();
    EXPECT_FALSE(r.in.buttonDown("Jump")) << k;
  }
}
