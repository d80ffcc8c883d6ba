/*
 * Drives buttons through real pointer events and through calls by name, and checks which press,
 * release and click events come out and in what order. Input is only queued when it arrives; the
 * handlers run during the next frame, so the tests alternate input with frame() and then compare
 * the journal. A press is tied to its finger until that finger lifts, is cancelled, or its button
 * goes away. Calls by name are refused, with a logged reason, when a finger could not have reached
 * the control.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "platform/core/log.h"
#include "ui_fixture.h"

using namespace eng;
using uitest::Journal;
using uitest::UiScene;

namespace {

// Two pedals side by side at the bottom right. On the fixture's 1280 x 720 screen the gas spans x
// 1060 to 1260 and the handbrake 820 to 1020, so a point on one is never on the other.
struct Pedals : UiScene {
  Button& gas = button("b_gas", nullptr, {1, 0}, {-120, 120}, {200, 200});
  Button& hand = button("b_handbrake", nullptr, {1, 0}, {-360, 120}, {200, 200});
  // Members initialise in declaration order, so the centres must follow the buttons. They are
  // stored values, which lets tests aim at a button's place after it was hidden or destroyed.
  Vec2 gasAt = centre(gas.gameObject());
  Vec2 handAt = centre(hand.gameObject());
};

}  // namespace

TEST(UiPointer, PressAndReleaseInOnePollClickInOrderDuringTheUiPhase) {
  Pedals p;
  p.ui.pointerDown(0, p.gasAt);
  p.ui.pointerUp(0, p.gasAt);
  // Nothing happens until the frame's UI phase.
  EXPECT_TRUE(p.journal.empty());
  p.frame();
  // Both events arrived before the frame, yet neither is lost or merged.
  EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_gas:release", "b_gas:click"}));
  EXPECT_FALSE(p.gas.held());
}

TEST(UiPointer, TwoFingersHoldTwoButtonsAndLiftIndependently) {
  Pedals p;
  p.ui.pointerDown(11, p.gasAt);
  p.ui.pointerDown(12, p.handAt);
  p.frame();
  EXPECT_TRUE(p.gas.held());
  EXPECT_TRUE(p.hand.held());
  p.ui.pointerUp(11, p.gasAt);
  p.frame();
  EXPECT_FALSE(p.gas.held());
  EXPECT_TRUE(p.hand.held());
  EXPECT_EQ(p.journal,
            (Journal{"b_gas:press", "b_handbrake:press", "b_gas:release", "b_gas:click"}));

  // The same by name: each name has a finger of its own.
  p.ui.pointerUp(12, p.handAt);
  p.frame();
  // Drops the entries of the handbrake's lift, so the journal below starts with the presses by
  // name.
  p.journal.clear();
  EXPECT_TRUE(p.ui.downByName("b_gas"));
  EXPECT_TRUE(p.ui.downByName("b_handbrake"));
  p.frame();
  EXPECT_TRUE(p.gas.held() && p.hand.held());
  EXPECT_TRUE(p.ui.upByName("b_handbrake"));
  p.frame();
  EXPECT_TRUE(p.gas.held());
  EXPECT_FALSE(p.hand.held());
  EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_handbrake:press", "b_handbrake:release",
                                "b_handbrake:click"}));
}

TEST(UiPointer, AHeldButtonIsReleasedWhereverAndWhateverHappenedMeanwhile) {
  // The lambdas capture nothing, so they convert to plain function pointers and take the scene as
  // an argument.
  struct Case {
    const char* what;
    void (*meanwhile)(Pedals&);
    Vec2 (*liftAt)(const Pedals&);
  };
  const Case cases[] = {
      {"moved off",
       [](Pedals& p) {
         // The top-left corner holds no control.
         p.ui.pointerMove(0, {10, 10});
       },
       [](const Pedals&) {
         return Vec2{10, 10};
       }},
      {"slid onto another button", [](Pedals&) {}, [](const Pedals& p) { return p.handAt; }},
      {"hidden", [](Pedals& p) { p.gas.gameObject().setActive(false); },
       [](const Pedals& p) { return p.gasAt; }},
      {"made non-interactable", [](Pedals& p) { p.gas.interactable = false; },
       [](const Pedals& p) { return p.gasAt; }},
  };
  for (const Case& c : cases) {
    // A new scene for each case, since some cases hide or switch off the button.
    Pedals p;
    p.ui.pointerDown(0, p.gasAt);
    p.frame();
    c.meanwhile(p);
    // The change gets a frame of its own before the finger lifts. The journal is compared only at
    // the end, so the release may come in either frame.
    p.frame();
    p.ui.pointerUp(0, c.liftAt(p));
    p.frame();
    // Released, never clicked, and the other button untouched.
    EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_gas:release"})) << c.what;
    EXPECT_FALSE(p.gas.held()) << c.what;
  }
}

TEST(UiPointer, CancelReleasesEveryHeldButtonWithoutClicks) {
  Pedals p;
  p.ui.pointerDown(0, p.gasAt);
  // One real finger and one scripted finger are down together, and the cancel must lift both.
  EXPECT_TRUE(p.ui.downByName("b_handbrake"));
  p.frame();
  p.ui.cancelPointers();
  p.frame();
  EXPECT_FALSE(p.gas.held() || p.hand.held());
  EXPECT_EQ(p.journal,
            (Journal{"b_gas:press", "b_handbrake:press", "b_gas:release", "b_handbrake:release"}));
  // The scripted finger knows it was lifted: a new hold presses again.
  EXPECT_TRUE(p.ui.downByName("b_handbrake"));
  p.frame();
  EXPECT_TRUE(p.hand.held());
}

TEST(UiPointer, APressThatCannotReachTheControlDoesNothingButLogOnce) {
  // The reason is a piece of text expected in the log line, not the whole line.
  struct Case {
    const char* what;
    void (*setup)(Pedals&);
    const char* reason;
  };
  const Case cases[] = {
      {"absent", [](Pedals& p) { p.gas.gameObject().setName("renamed"); }, "absent"},
      {"hidden itself", [](Pedals& p) { p.gas.gameObject().setActive(false); }, "hidden"},
      {"hidden parent",
       [](Pedals& p) {
         // Only the parent is switched off. The button's own flag stays on, so the check has to
         // look up the hierarchy.
         GameObject& hud = p.scene.createObject("hud");
         p.gas.gameObject().setParent(&hud);
         hud.setActive(false);
       },
       "hidden"},
      {"not interactable", [](Pedals& p) { p.gas.interactable = false; }, "not responding"},
      {"button switched off", [](Pedals& p) { p.gas.setEnabled(false); }, "not responding"},
      {"covered",
       [](Pedals& p) {
         // Created after the gas at the same centre, the 300-unit popup lies on top and covers the
         // 200-unit button completely.
         p.box("popup", nullptr, {1, 0}, {-120, 120}, {300, 300});
       },
       "covered by \"popup\""},
      {"off the screen",
       [](Pedals& p) {
         // The centre moves to x = 1280 + 150 = 1430, so the left edge at 1330 is already past the
         // screen.
         p.gas.gameObject().getComponent<RectTransform>()->place({1, 0}, {150, 120}, {200, 200});
       },
       "off the screen"},
  };
  for (const Case& c : cases) {
    // Pointers to members run each case through both entry points, which must refuse for the same
    // reasons.
    for (auto act : {&UiSystem::pressByName, &UiSystem::downByName}) {
      Pedals p;
      c.setup(p);
      // Capturing starts after the setup, so the single expected line can only come from the call
      // or the frames after it.
      devlog::Capture log;
      EXPECT_FALSE((p.ui.*act)("b_gas")) << c.what;
      p.frame();
      // The second frame would expose a refused press that stayed queued or a message repeated
      // every frame.
      p.frame();
      EXPECT_TRUE(p.journal.empty()) << c.what;
      // This must stop the test on failure, because lines()[0] is read below.
      ASSERT_EQ(log.lines().size(), 1u) << c.what;
      EXPECT_TRUE(log.contains("\"b_gas\"")) << c.what;
      EXPECT_TRUE(log.contains(c.reason)) << c.what << ": " << log.lines()[0];
    }
  }
}

TEST(UiPointer, ANonInteractableButtonOnTopStopsThePressButDoesNotTakeIt) {
  Pedals p;
  // The lid is created last and is larger, so it is what the finger hits first.
  Button& lid = p.button("lid", nullptr, {1, 0}, {-120, 120}, {250, 250});
  lid.interactable = false;
  p.ui.pointerDown(0, p.gasAt);
  p.ui.pointerUp(0, p.gasAt);
  p.frame();
  EXPECT_TRUE(p.journal.empty());
  // A raycast-transparent overlay lets it through.
  lid.gameObject().getComponent<Image>()->raycastTarget = false;
  EXPECT_TRUE(p.ui.pressByName("b_gas"));
  p.frame();
  EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_gas:release", "b_gas:click"}));
}

TEST(UiPointer, PressOnALabelGoesToTheButtonAroundIt) {
  UiScene u;
  Button& entry = u.button("1", nullptr, {0, 1}, {100, -100}, {120, 120});
  GameObject& label = u.scene.createObject("Text", &entry.gameObject());
  // The label fills the button, so the finger lands on the label and the press has to climb to the
  // parent that has the Button.
  label.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
  label.addComponent<Text>().text = "1";
  u.ui.pointerDown(0, u.centre(label));
  u.ui.pointerUp(0, u.centre(label));
  u.frame();
  EXPECT_EQ(u.journal, (Journal{"1:press", "1:release", "1:click"}));
}

TEST(UiPointer, ScriptedUpAfterTheControlWasHiddenStillReleases) {
  Pedals p;
  EXPECT_TRUE(p.ui.downByName("b_gas"));
  p.frame();
  p.gas.gameObject().setActive(false);  // the level finished, the HUD went away
  devlog::Capture log;
  // False reports that the control could not be reached, but the held finger is lifted all the
  // same: the button gets its release and no click.
  EXPECT_FALSE(p.ui.upByName("b_gas"));
  p.frame();
  EXPECT_FALSE(p.gas.held());
  EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_gas:release"}));
  EXPECT_TRUE(log.contains("hidden"));
  // An up with no finger down is a script mistake: logged, nothing sent.
  EXPECT_FALSE(p.ui.upByName("b_handbrake"));
  EXPECT_TRUE(log.contains("not held"));
}

TEST(UiPointer, HandlersMayChangeTheSceneAndQueueMoreEvents) {
  Pedals p;
  // The press hides the HUD and starts a scripted press on the other button:
  // the release still reaches the gas, the new press waits for the next frame.
  p.gas.onPress = [&p] {
    // This handler replaces the journalling one from the fixture, so it writes the entry itself.
    p.journal.push_back("b_gas:press");
    p.gas.gameObject().setActive(false);
    // The handler removes itself and then still uses its captured p, so the caller must keep the
    // running closure alive, for example by calling a copy.
    p.gas.onPress = nullptr;
    EXPECT_TRUE(p.ui.pressByName("b_handbrake"));
  };
  p.ui.pointerDown(0, p.gasAt);
  p.ui.pointerUp(0, p.gasAt);
  p.frame();
  // There is no click, because the button was hidden before its release.
  EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_gas:release"}));
  p.frame();
  EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_gas:release", "b_handbrake:press",
                                "b_handbrake:release", "b_handbrake:click"}));
}

TEST(UiPointer, ADestroyedHeldButtonIsForgottenSafely) {
  Pedals p;
  p.ui.pointerDown(0, p.gasAt);
  p.frame();
  // From here on the test avoids p.gas, whose object is going away, and uses only the stored
  // positions.
  p.scene.destroy(p.gas.gameObject());
  p.frame();
  p.ui.pointerUp(0, p.gasAt);
  // The same finger id must be free for a new press. The journal shows no release for the
  // destroyed button.
  p.ui.pointerDown(0, p.handAt);
  p.frame();
  EXPECT_EQ(p.journal, (Journal{"b_gas:press", "b_handbrake:press"}));
}

TEST(UiPointer, DrawListShowsHeldAndDisabledButtonsWithTheirLabels) {
  Pedals p;
  GameObject& label = p.scene.createObject("label", &p.gas.gameObject());
  label.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
  label.addComponent<Text>().text = "GAS";
  p.hand.interactable = false;
  p.ui.pointerDown(0, p.gasAt);
  p.frame();
  std::map<std::string, std::pair<bool, bool>> look;  // name -> (pressed, disabled)
  // Keyed by object name, so the label has an entry of its own and can be seen to take the pressed
  // look of the button around it.
  for (const UiDrawItem& d : p.ui.drawList()) look[d.object->name()] = {d.pressed, d.disabled};
  EXPECT_EQ(look["b_gas"], std::pair(true, false));
  EXPECT_EQ(look["label"], std::pair(true, false));
  EXPECT_EQ(look["b_handbrake"], std::pair(false, true));
  p.ui.pointerUp(0, p.gasAt);
  p.frame();
  for (const UiDrawItem& d : p.ui.drawList()) EXPECT_FALSE(d.pressed) << d.object->name();
}
