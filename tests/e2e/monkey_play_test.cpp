// The monkey on the real game: random presses over every screen with the
// invariants checked after each frame, and the checks themselves shown to
// catch each kind of break.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/monkey.h"
#include "flow/GameController.h"
#include "platform/device/prefs.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/skid_marks.h"
#include "support/real_game.h"

namespace fs = std::filesystem;

namespace {

// The app's own set-up of a run (engine, house ads, game scene), every
// level open.
support::RealGameSetup monkeyRun(bool offline = false, const char* ads = "instant") {
  return {.openedLevels = kLevelCount, .lang = "en", .offline = offline, .ads = ads};
}

}  // namespace

// Seeds run a while each, online and off, with ads and without; together
// they reach every screen, and no invariant breaks on any frame. A seed
// replays exactly.
TEST(MonkeyPlay, SeedsPlayEveryScreenAndKeepEveryInvariant) {
  support::QuietLog quiet;
  struct Run {
    uint64_t seed;
    bool offline;
    const char* ads;
  };
  const Run runs[] = {{11, false, "instant"}, {12, true, "instant"}, {13, false, "none"}};
  constexpr uint64_t kFrames = 5000;
  app::MonkeyScreens total;
  app::MonkeyStats first;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.seed);
    support::RealGame g(monkeyRun(run.offline, run.ads));
    app::HeadlessBackend headless;
    app::MonkeyBackend monkey(*g.scene, headless, run.seed);
    app::ScriptPlayer none;
    const app::LoopResult r = app::runFrames(*g.scene, monkey, none, kFrames);
    ASSERT_EQ(monkey.broken(), "");
    EXPECT_EQ(r.frames, kFrames);
    const app::MonkeyStats s = monkey.stats();
    if (run.seed == 11) first = s;
    total.map += s.screens.map;
    total.drive += s.screens.drive;
    total.pause += s.screens.pause;
    total.result += s.screens.result;
    total.notice += s.screens.notice;
    total.video += s.screens.video;
    EXPECT_GT(s.taps + s.holds, 40u);
  }
  EXPECT_GT(total.map, 0u);
  EXPECT_GT(total.drive, 0u);
  EXPECT_GT(total.pause, 0u);
  EXPECT_GT(total.result, 0u);
  EXPECT_GT(total.notice, 0u);
  EXPECT_GT(total.video, 0u);

  support::RealGame again(monkeyRun());
  app::HeadlessBackend headless;
  app::MonkeyBackend monkey(*again.scene, headless, 11);
  app::ScriptPlayer none;
  app::runFrames(*again.scene, monkey, none, kFrames);
  const app::MonkeyStats s = monkey.stats();
  EXPECT_EQ(s.taps, first.taps);
  EXPECT_EQ(s.holds, first.holds);
  EXPECT_EQ(s.screens.result, first.screens.result);
  EXPECT_EQ(s.peakObjects, first.peakObjects);
}

// Each kind of break is caught on the frame it happens, with what broke.
TEST(MonkeyPlay, ChecksCatchEachBreak) {
  support::QuietLog quiet;
  struct Case {
    const char* what;
    const char* reported;
    void (*breakIt)(eng::Scene&, GameController&);
  };
  const Case cases[] = {
      {"a second vehicle", "2 live vehicles",
       [](eng::Scene& s, GameController& gc) { s.spawn(*gc.PlayerPrefab); }},
      {"two backdrops", "2 backdrops active",
       [](eng::Scene&, GameController& gc) {
         for (auto& p : gc.Paralaxes) p->setActive(true);
         gc.Paralaxes[2]->setActive(false);
       }},
      {"no backdrop", "0 backdrops active",
       [](eng::Scene&, GameController& gc) {
         for (auto& p : gc.Paralaxes) p->setActive(false);
       }},
      {"stopped time while driving", "time scale 0",
       [](eng::Scene& s, GameController&) { s.setTimeScale(0); }},
      {"running time under the pause panel", "with the panel shown",
       [](eng::Scene& s, GameController& gc) {
         gc.Pause();
         s.setTimeScale(1);
       }},
      {"a counter left behind", "but the controller has",
       [](eng::Scene&, GameController& gc) {
         gc.setEnabled(false);
         gc.boxCurrForWin += 1;
       }},
      {"a tick that stopped counting", "the tick saw",
       [](eng::Scene& s, GameController& gc) {
         gc.setEnabled(false);
         s.createObject("stray box").setTag("Box");
       }},
      {"a second ambience", "2 ambience copies",
       [](eng::Scene& s, GameController&) {
         // The camera's own copy is there already.
         s.createObject("AmbientSummer(Clone)").setTag("audio");
       }},
      {"a voice that never goes", "outlived",
       [](eng::Scene& s, GameController&) { s.createObject("Joke1(Clone)").setTag("audio"); }},
      {"a skid holder left on the map", "skid-mark holder",
       [](eng::Scene& s, GameController& gc) {
         s.spawn(eng::SkidMarks::holderTemplate());
         s.destroy(*gc.Player);
       }},
      {"objects without bound", "over the bound",
       [](eng::Scene& s, GameController&) {
         for (int i = 0; i < 5000; ++i) s.createObject("leak");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::RealGame g(monkeyRun());
    app::MonkeyChecks checks(*g.scene);
    auto frame = [&] {
      g.scene->frame(app::HeadlessBackend::kStep);
      return checks.check(*g.scene);
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(), "");
    g.gc().need_lvl = 5;
    g.gc().StartLevel();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(frame(), "");
    c.breakIt(*g.scene, g.gc());
    std::string why;
    // A timed voice breaks only once its time is up.
    for (int i = 0; i < 60 * 25 && why.empty(); ++i) why = frame();
    EXPECT_NE(why.find(c.reported), std::string::npos) << why;
  }
}

// Found by the monkey: leaving a level for the map from the pause panel kept
// the skid-mark holder, so the next level started with the old course's marks.
TEST(MonkeyPlay, LeavingALevelForTheMapTakesItsSkidMarksAlong) {
  support::QuietLog quiet;
  support::RealGame g(monkeyRun());
  auto* ui = g.scene->service<eng::UiSystem>();
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) g.scene->frame(app::HeadlessBackend::kStep);
  };
  frames(3);
  ASSERT_TRUE(ui->pressByName("4"));
  frames(3);
  ASSERT_NE(g.scene->find("SkidmarksManager(Clone)"), nullptr);
  ASSERT_TRUE(ui->pressByName("b_pause"));
  frames(1);
  ASSERT_TRUE(ui->pressByName("b_map"));
  frames(2);
  EXPECT_EQ(g.scene->find("SkidmarksManager(Clone)"), nullptr);
  EXPECT_EQ(g.gc().Player.get(), nullptr);
}

// The command line: the monkey's verdict on stderr and in the exit code, and
// without --data-dir it plays in a data dir of its own, never the player's.
TEST(MonkeyPlay, CommandLineRunLeavesThePlayersDataAlone) {
  const support::TempDir home("monkey-home");
  const fs::path data = home / "data" / "cargorun";
  fs::create_directories(data);
  support::storeOpenedLevels(data, 7);
  const std::string cmd = "HOME=" + home.str() + " XDG_DATA_HOME=" + (home / "data").string() +
                          " " + CARGORUN_BIN + " --headless --monkey 3 --frames 3000 2>" +
                          (home / "err.txt").string();
  const int status = std::system(cmd.c_str());
  const std::string err = support::readText(home / "err.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_NE(err.find("monkey: seed 3: 3000 frames, every invariant held"), std::string::npos)
      << err;
  EXPECT_EQ(eng::PrefStore(data / "prefs.json").getInt("openedLevels"), 7);
  EXPECT_FALSE(fs::exists(data / "analytics.jsonl"));
}
