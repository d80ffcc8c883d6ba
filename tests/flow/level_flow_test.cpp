// Level start, restart, next level and the cargo layouts on the real scene.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flow/Lvl_Button.h"
#include "platform/core/log.h"
#include "support/fake_game.h"

using support::FakeGame;

namespace {

// Index of the active cargo set on the current vehicle, -1 when no set is active and -2 when there
// is no vehicle. Emptied entries are skipped. If several sets were active, the highest index would
// be returned.
int activeCargoSet(FakeGame& g) {
  ::Player* p = g.player();
  if (!p) return -2;
  int found = -1;
  for (size_t i = 0; i < p->cargos.size(); ++i)
    if (p->cargos[i] && p->cargos[i]->activeSelf()) found = static_cast<int>(i);
  return found;
}

}  // namespace

TEST(LevelStart, FirstRunTutorialStartsWithHiddenHudAndAnEmptyCounter) {
  FakeGame g;
  auto& gc = g.gc();
  // Starting level 1 is what raises this to 1, as checked after the press.
  EXPECT_EQ(gc.openedLevels, 0);  // nothing stored
  EXPECT_TRUE(g.shown(gc.map));
  ASSERT_TRUE(g.press("1"));
  EXPECT_EQ(gc.lvl, 1);
  // While a level runs, need_lvl is its zero-based index and lvl its number, so level 1 gives 0
  // and 1.
  EXPECT_EQ(gc.need_lvl, 0);
  EXPECT_TRUE(gc.tutorial);
  EXPECT_EQ(gc.openedLevels, 1);
  // The target is already the full 28 although no box is active yet, hence the text "0/28".
  EXPECT_EQ(gc.boxCurrForWin, 28);
  EXPECT_EQ(g.text(gc.boxCurrText), "0/28");
  EXPECT_EQ(g.text(gc.textLevel), "Уровень 1");
  EXPECT_FALSE(g.shown(gc.map));
  EXPECT_FALSE(g.shown(gc.panel_WinLoose));
  for (const auto& o : gc.hudGroup()) EXPECT_FALSE(g.shown(o)) << o->name();
  EXPECT_FALSE(gc.b_mini_restart->getComponent<eng::Button>()->interactable);
  // Set 0 waits for the tutorial timeline; the other six are gone.
  EXPECT_EQ(activeCargoSet(g), -1);
  // The unused sets are gone from the scene only once frames have run. The list keeps its seven
  // entries, and the references to removed sets turn empty, so one of seven is left.
  g.frames(2);
  EXPECT_TRUE(g.liveBoxes().empty());
  EXPECT_EQ(g.player()->cargos.size(), 7u);
  int alive = 0;
  for (const auto& c : g.player()->cargos) alive += c ? 1 : 0;
  EXPECT_EQ(alive, 1);
  ASSERT_FALSE(g.analytics->events.empty());
  EXPECT_EQ(g.analytics->events.front(), "Открыл уровень: 1");
  EXPECT_EQ(g.scene.timeScale(), 1);
}

TEST(LevelStart, RestartOfLevelOneShowsTheFullLoadAtOnceAndKeepsTheTarget) {
  FakeGame g;
  g.press("1");
  g.gc().jokeNow = false;  // as if a joke had played
  eng::GameObject* first = g.vehicle();
  g.gc().Restart();
  // Restart creates the new vehicle at once, while the old one is only marked for destruction and
  // remains until the frame ends.
  EXPECT_NE(g.vehicle(), first);
  EXPECT_TRUE(first->destroyRequested());
  // No frame has run since Restart, so the count comes from the restart itself. It is 28, not 0 as
  // on the tutorial's first start.
  EXPECT_EQ(g.gc().boxCurrent, 28);
  EXPECT_EQ(g.text(g.gc().boxCurrText), "28/28");
  EXPECT_FALSE(g.gc().jokeNow);
  EXPECT_EQ(g.analytics->events.back(), "Рестарт на уровне: 1");
  // The tutorial is still running: no skip button.
  EXPECT_FALSE(g.shown(g.gc().b_skipLevel));
  EXPECT_TRUE(g.shown(g.gc().b_gas));
  g.frames(1);
  // The old truck is gone after one frame. Were it still there, 56 boxes and two Player components
  // could be found.
  EXPECT_EQ(g.liveBoxes().size(), 28u);
  EXPECT_EQ(g.scene.findComponents<::Player>().size(), 1u);
}

TEST(LevelStart, CargoLayoutAndVideoRequestPerLevel) {
  struct Case {
    int level, set, boxes;
    bool video;
  };
  // The rows cover different cargo sets and both sides of the video limit: level 6 asks for no
  // video, level 7 asks for one.
  const Case cases[] = {{2, 0, 28, false}, {3, 2, 12, false}, {6, 0, 28, false}, {7, 0, 28, true},
                        {10, 5, 20, true}, {19, 4, 16, true}, {30, 5, 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // A new game for each row, so neither calls nor vehicles carry over from the row before.
    FakeGame g({.openedLevels = 30});
    g.ads->videoLoaded = true;
    ASSERT_TRUE(g.press(std::to_string(c.level)));
    EXPECT_EQ(activeCargoSet(g), c.set);
    EXPECT_EQ(g.gc().boxCurrForWin, c.boxes);
    EXPECT_EQ(g.ads->count("show 128"), c.video ? 1 : 0);
    // The video is asked for after the cargo step: the load counts anyway.
    EXPECT_EQ(g.gc().boxCurrent, c.boxes);
    // Forgets the request made by the level start, so the count below belongs to Restart alone,
    // which must not ask for a video.
    g.ads->calls.clear();
    g.gc().Restart();
    EXPECT_EQ(g.ads->count("show 128"), 0);
    EXPECT_EQ(g.gc().boxCurrent, c.boxes);
  }
}

TEST(LevelStart, BackdropFollowsTheSeason) {
  // Each backdrop covers ten levels, index (level - 1) / 10: level 10 gives 0, level 11 gives 1
  // and level 30 gives 2.
  const std::pair<int, int> cases[] = {{1, 0}, {10, 0}, {11, 1}, {20, 1}, {21, 2}, {30, 2}};
  FakeGame g({.openedLevels = 30});
  for (auto [level, backdrop] : cases) {
    SCOPED_TRACE(level);
    // EnabelParalax reads the zero-based index and derives lvl and the label from it: 10 becomes
    // level 11.
    g.gc().need_lvl = level - 1;
    g.gc().EnabelParalax();
    EXPECT_EQ(g.gc().lvl, level);
    EXPECT_EQ(g.text(g.gc().label_level), std::to_string(level));
    // Exactly one of the three may show. The same game serves all rows, so this also checks that
    // the previous backdrop was switched off.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.shown(g.gc().Paralaxes[i]), i == backdrop);
  }
}

// Starting level 1 lifts progress from 0 to 1 on a first run; here it must not pull 7 down to 1.
TEST(LevelStart, StartingLevelOneKeepsHigherProgress) {
  FakeGame g({.openedLevels = 7});
  g.press("1");
  EXPECT_EQ(g.gc().openedLevels, 7);
}

TEST(LevelStart, ATutorialLeftForTheMapDoesNotCarryIntoAnotherLevel) {
  FakeGame g({.openedLevels = 3});
  g.press("1");
  // Without a running tutorial the checks after the map would pass for the wrong reason.
  ASSERT_TRUE(g.gc().tutorial);
  g.gc().OpenMap();
  g.frames(1);
  ASSERT_TRUE(g.press("3"));
  EXPECT_FALSE(g.gc().tutorial);
  EXPECT_EQ(g.gc().boxCurrForWin, 12);
  // The tutorial start hides this group, so another level's start has to bring it back as well as
  // clear the flag.
  for (const auto& o : g.gc().hudGroup()) EXPECT_TRUE(g.shown(o)) << o->name();
}

TEST(NextLevel, OnTheHighestOpenedLevelOnlyLogsAndShowsTheNotice) {
  FakeGame g({.openedLevels = 4});
  g.press("4");
  g.gc().finish = true;  // reach the line with everything: 4 is won, 5 opens
  g.frames(1);
  ASSERT_EQ(g.gc().openedLevels, 5);
  g.gc().NextLevel();  // starts level 5
  g.frames(1);
  ASSERT_EQ(g.gc().lvl, 5);
  // Three boxes are too few to win, so openedLevels stays at 5 and there is no opened level after
  // this one.
  g.gc().boxCurrent = 3;
  g.gc().Finish();  // a loss: 5 stays the highest opened level
  eng::GameObject* v = g.vehicle();
  const auto events = g.analytics->events.size();
  // Capturing starts after the set-up, so the message found below comes from the refused call and
  // not from the earlier NextLevel.
  eng::devlog::Capture log;
  g.gc().NextLevel();
  EXPECT_TRUE(log.contains("Пройди уровень сначала"));
  EXPECT_TRUE(g.shown(g.gc().systemMesage));
  EXPECT_EQ(g.text(g.gc().systemNesageLabel), "Открой уровень сначала");
  // A refusal must change nothing but the notice: same vehicle, result panel still up, time still
  // stopped, same level and no new analytics event.
  EXPECT_EQ(g.vehicle(), v);
  EXPECT_FALSE(v->destroyRequested());
  EXPECT_TRUE(g.shown(g.gc().panel_WinLoose));
  EXPECT_EQ(g.scene.timeScale(), 0);
  EXPECT_EQ(g.gc().lvl, 5);
  EXPECT_EQ(g.gc().need_lvl, 4);
  EXPECT_EQ(g.analytics->events.size(), events);
}

TEST(NextLevel, AfterLevelFourTheTargetIsSetTwoAlone) {
  FakeGame g({.openedLevels = 6});
  g.press("4");
  g.frames(5);
  g.gc().finish = true;
  g.frames(1);
  g.press("b_next");
  EXPECT_EQ(g.gc().lvl, 5);
  EXPECT_EQ(g.gc().need_lvl, 4);
  // The old truck and its 12 boxes are still in the scene this frame.
  EXPECT_EQ(g.gc().boxCurrForWin, 12);
  EXPECT_EQ(g.analytics->events.back(), "Открыл уровень: 5");
  g.frames(1);
  EXPECT_EQ(g.liveBoxes().size(), 12u);
  EXPECT_EQ(g.text(g.gc().boxCurrText), "12/12");
}

// The vehicle left by a restart or Next stays in the scene, boxes and all,
// until its frame ends; that frame's tick must not count its boxes.
TEST(BoxCounter, NeverShowsAboveTheLoadOnTheFrameOfARestartOrNext) {
  const struct {
    const char* control;
    bool fromResultPanel;
  } cases[] = {{"b_mini_restart", false}, {"b_restart", true}, {"b_next", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    FakeGame g({.openedLevels = 6});
    g.press("4");
    g.frames(5);
    // Restart and Next on the result panel need a finished level, whereas the mini restart is
    // pressed during the drive.
    if (c.fromResultPanel) {
      g.gc().finish = true;
      g.frames(1);
    }
    ASSERT_TRUE(g.press(c.control));
    // With the old truck's boxes counted too, this would read 24.
    EXPECT_EQ(g.gc().boxCurrent, 12);
    EXPECT_EQ(g.text(g.gc().boxCurrText), "12/12");
  }
}

TEST(BoxCounter, FollowsEveryWayABoxLeavesOrJoinsTheLoad) {
  FakeGame g({.openedLevels = 6});
  g.press("4");
  g.frames(5);
  // Fetched once, because later steps return to boxes that were switched off or retagged. After
  // the destroy step boxes[2] must not be used again.
  std::vector<eng::GameObject*> boxes = g.liveBoxes();
  ASSERT_GE(boxes.size(), 4u);
  const int full = static_cast<int>(boxes.size());
  // Each step, then the load the counter shows on the next frame.
  const struct {
    const char* what;
    std::function<void()> step;
    int load;
  } steps[] = {
      {"nothing happens", [] {}, full},
      {"switched off", [&] { boxes[0]->setActive(false); }, full - 1},
      {"retagged", [&] { boxes[1]->setTag("Untagged"); }, full - 2},
      {"destroyed", [&] { g.scene.destroy(*boxes[2]); }, full - 3},
      {"switched on again", [&] { boxes[0]->setActive(true); }, full - 2},
      {"tagged again", [&] { boxes[1]->setTag("Box"); }, full - 1},
      {"a new one", [&] { g.scene.createObject("spare").setTag("Box"); }, full},
  };
  // The steps build on each other, so their order matters. With a full load of 12 the counter
  // reads 12, 11, 10, 9, 10, 11, 12.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.step();
    g.frames(1);
    EXPECT_EQ(g.gc().boxCurrent, s.load);
    // Only the left-hand number follows the boxes; the target stays as the level start set it. The
    // cast prints it as a whole number.
    EXPECT_EQ(
        g.text(g.gc().boxCurrText),
        std::to_string(s.load) + "/" + std::to_string(static_cast<int>(g.gc().boxCurrForWin)));
  }
}

TEST(NextLevel, AfterTheLastLevelGoesBackToTheMap) {
  FakeGame g({.openedLevels = 30});
  g.press("30");
  g.gc().finish = true;
  g.frames(1);
  // A win normally opens the following level, but 30 is the last, so both the field and the stored
  // value stop there.
  EXPECT_EQ(g.gc().openedLevels, 30);
  EXPECT_EQ(g.prefs->getInt("openedLevels"), 30);
  g.gc().NextLevel();
  g.frames(1);
  EXPECT_TRUE(g.shown(g.gc().map));
  // Going back to the map removes the vehicle, while need_lvl keeps the index of the level just
  // played.
  EXPECT_EQ(g.gc().Player.get(), nullptr);
  EXPECT_EQ(g.gc().need_lvl, 29);
}

TEST(MapEntry, OnlyOpenedEntriesStartTheirLevelAndAStrayNameLogs) {
  FakeGame g({.openedLevels = 5});
  // A locked entry refuses the press itself, so no level start is attempted.
  EXPECT_FALSE(g.press("6"));  // locked
  EXPECT_TRUE(g.shown(g.gc().map));
  ASSERT_TRUE(g.press("5"));
  EXPECT_EQ(g.gc().lvl, 5);
  EXPECT_EQ(g.analytics->events.back(), "Открыл уровень: 5");

  // An entry named other than by a level number.
  FakeGame h({.openedLevels = 5});
  h.gc().levelsUi[2]->setName("three");
  auto* lb = h.gc().levelsUi[2]->getComponent<Lvl_Button>();
  // Start is run again by hand after the rename, so that the entry takes up its new name.
  lb->Start();
  eng::devlog::Capture log;
  lb->Press();
  // A name that is no number leaves 0, which is not a level. The press then logs the name and
  // leaves the map open.
  EXPECT_EQ(lb->toLVL, 0);
  EXPECT_TRUE(log.contains("three"));
  EXPECT_EQ(h.gc().Player.get(), nullptr);
  EXPECT_TRUE(h.shown(h.gc().map));
  EXPECT_TRUE(h.analytics->events.empty());
}

// A first run loads no progress, yet level 1 responds: it must not look locked.
TEST(MapEntry, AnEntryThatRespondsNeverLooksLocked) {
  const struct {
    std::optional<int> stored;
    int responding;
  } cases[] = {{std::nullopt, 1}, {0, 1}, {5, 5}};
  // Nothing stored and a stored 0 must look alike: one entry responds in both cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or(-1));
    FakeGame g({.openedLevels = c.stored});
    int responding = 0;
    for (const auto& e : g.gc().levelsUi) {
      const bool on = e->getComponent<eng::Button>()->interactable;
      const std::string& sprite = e->getComponent<eng::Image>()->sprite;
      responding += on ? 1 : 0;
      // Checks both directions: a responding entry never has the locked sprite, and an entry that
      // does not respond always has it.
      EXPECT_EQ(sprite == "level_locked", !on) << e->name();
      if (on) {
        EXPECT_EQ(sprite, e->getComponent<Lvl_Button>()->openedColor) << e->name();
      }
    }
    EXPECT_EQ(responding, c.responding);
  }
}

TEST(LevelStart, ANumberThatIsNoLevelStartsNothing) {
  for (int bad : {0, -1, 31}) {
    SCOPED_TRACE(bad);
    FakeGame g({.openedLevels = 30});
    eng::devlog::Capture log;
    // StartLevel expects the level's number here, not its index, which is why 0 is refused
    // although a running level 1 has need_lvl 0.
    g.gc().need_lvl = bad;
    g.gc().StartLevel();
    EXPECT_TRUE(log.contains("StartLevel"));
    EXPECT_EQ(g.gc().Player.get(), nullptr);
    EXPECT_TRUE(g.shown(g.gc().map));
    EXPECT_TRUE(g.analytics->events.empty());
    // cargoSetForLevel takes the zero-based index: 31 is looked up as 30, one past the last row,
    // while level 30 is index 29 and gives set 5.
    EXPECT_EQ(cargoSetForLevel(bad - 1), -1);  // no row for its index either
  }
  EXPECT_EQ(cargoSetForLevel(29), 5);
}
