// Pausing as a player expects: Escape, P and Back do what the pause control
// does, and only where the control is offered; a player who leaves the game
// mid-drive comes back to it paused. Nothing resumes but the resume control.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "app/script.h"
#include "flow/GameController.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "support/real_game.h"

namespace {

struct Game : support::RealGame {
  Game() : RealGame({.openedLevels = 3, .lang = "en"}) {
    EXPECT_TRUE(ok()) << error;
    frames(2);
  }
  GameController& c() { return gc(); }
  bool paused() {
    return scene->timeScale() == 0 && c().b_close->activeInHierarchy() &&
           c().panel_WinLoose->activeInHierarchy() && c().labelWinLoose->text == "Pause";
  }
  // `key` goes down in the next frame through an input script, as --script
  // plays it; then `after` more frames run.
  void scriptKey(const std::string& key, int after = 30) {
    const uint64_t at = scene->time().frameCount + 1;
    app::ScriptPlayer script(
        app::parseScript("{\"frame\": " + std::to_string(at) + ", \"key\": \"" + key + "\"}",
                         "pause.jsonl")
            .actions);
    app::HeadlessBackend headless;
    app::runFrames(*scene, headless, script, 1 + after);
  }
};

// Where the player is when the key goes down.
struct Screen {
  const char* name;
  std::function<void(Game&)> reach;
  bool offersPause;
};

const Screen kScreens[] = {
    {"drive", [](Game& g) { ASSERT_TRUE(g.press("3")); }, true},
    {"map", [](Game&) {}, false},
    {"result",
     [](Game& g) {
       ASSERT_TRUE(g.press("3"));
       g.c().finish = true;
       g.frames(1);
     },
     false},
    // The tutorial's first seconds: its timeline has not shown the control yet.
    {"tutorial hold", [](Game& g) { ASSERT_TRUE(g.press("1")); }, false},
    {"paused",
     [](Game& g) {
       ASSERT_TRUE(g.press("3"));
       ASSERT_TRUE(g.press("b_pause"));
     },
     false},
};

}  // namespace

TEST(PauseKeys, EscapePAndBackPauseADriveOnlyWhereTheControlIsOffered) {
  support::QuietLog quiet;
  for (const char* key : {"Escape", "P", "AC Back"}) {
    for (const Screen& s : kScreens) {
      SCOPED_TRACE(std::string(key) + " on " + s.name);
      Game g;
      s.reach(g);
      ASSERT_EQ(g.c().b_pause->activeInHierarchy(), s.offersPause);
      const float scaleBefore = g.scene->timeScale();
      const bool panelBefore = g.c().panel_WinLoose->activeInHierarchy();
      const std::string titleBefore = g.c().labelWinLoose->text;
      const bool mapBefore = g.c().map->activeInHierarchy();
      g.scriptKey(key);
      if (s.offersPause) {
        EXPECT_TRUE(g.paused());
        for (const auto& o : g.c().hudGroup()) EXPECT_FALSE(o->activeInHierarchy()) << o->name();
        // Resumed by the resume control alone, to the whole HUD.
        ASSERT_TRUE(g.press("b_close"));
        EXPECT_EQ(g.scene->timeScale(), 1);
        for (const auto& o : g.c().hudGroup()) EXPECT_TRUE(o->activeInHierarchy()) << o->name();
      } else {
        EXPECT_EQ(g.scene->timeScale(), scaleBefore);
        EXPECT_EQ(g.c().panel_WinLoose->activeInHierarchy(), panelBefore);
        EXPECT_EQ(g.c().labelWinLoose->text, titleBefore);
        EXPECT_EQ(g.c().map->activeInHierarchy(), mapBefore);
      }
    }
  }
}

// The window lost focus or was minimised, or the app went to the background
// (the platform tells Input so): a drive pauses and stays paused however long
// the player is away and after the return; elsewhere nothing changes.
TEST(PauseKeys, LeavingTheGameMidDrivePausesItAndNothingResumesIt) {
  support::QuietLog quiet;
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.name);
    Game g;
    s.reach(g);
    const float scaleBefore = g.scene->timeScale();
    const std::string titleBefore = g.c().labelWinLoose->text;
    g.scene->service<eng::Input>()->loseFocus();
    g.frames(1);
    const std::string clock = g.c().timer->getComponent<eng::Text>()->text;
    g.frames(600);
    if (s.offersPause) {
      EXPECT_TRUE(g.paused());
      EXPECT_EQ(g.c().timer->getComponent<eng::Text>()->text, clock) << "the clock ran on";
    } else {
      EXPECT_EQ(g.scene->timeScale(), scaleBefore);
      EXPECT_EQ(g.c().labelWinLoose->text, titleBefore);
    }
  }
}
