#include <gtest/gtest.h>

#include <string>

#include "support/fake_game.h"

namespace {

using support::controllerWithHouseAds;
using support::FakeGame;

const std::string kNoInternet = "Пытался пройти уровень за рекламу. Интернета: НЕТ";
const std::string kNoAds = "Пытался пройти уровень за рекламу. Рекламы: НЕТ";

// A refused skip shows its notice and reports its event; the drive goes on
// with the same vehicle, load, timer and time scale. The notice fades after
// 2 s and closes after 3 s.
TEST(SkipLevel, ARefusedSkipOnlyShowsTheNoticeAndReports) {
  struct Case {
    const char* name;
    bool online;
    eng::AdLoading loading;
    bool russian;
    std::string text, event;
  } cases[] = {
      {"offline ru", false, eng::AdLoading::Instant, true, "Включи Интернет!", kNoInternet},
      {"offline en", false, eng::AdLoading::Instant, false, "Turn On Yhe INTERNET!", kNoInternet},
      {"no video ru", true, eng::AdLoading::None, true, "Рекламы нет, попробуй позже", kNoAds},
      {"no video en", true, eng::AdLoading::None, false, "No ads, try again later", kNoAds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setup = controllerWithHouseAds(3, c.loading);
    setup.russian = c.russian;
    if (!c.online) setup.reach = eng::Reachability::NotReachable;
    FakeGame g(setup);
    auto& gc = g.gc();
    g.startLevel(3);
    g.seconds(1.5f);
    eng::GameObject* truck = gc.Player.get();
    const float boxes = gc.boxCurrent, target = gc.boxCurrForWin, clock = gc.s;
    const size_t events = g.analytics->events.size();
    const size_t adCalls = g.ads->calls.size();

    ASSERT_TRUE(g.press("b_skipLevel"));
    EXPECT_TRUE(g.popupShown());
    EXPECT_EQ(g.text(gc.systemNesageLabel), c.text);
    ASSERT_EQ(g.analytics->events.size(), events + 1);
    EXPECT_EQ(g.analytics->events.back(), c.event);
    // Offline: the ad service is not asked anything. No video: asked once.
    EXPECT_EQ(g.ads->calls.size() - adCalls, c.online ? 1u : 0u);

    EXPECT_EQ(gc.Player.get(), truck);
    EXPECT_FALSE(truck->destroyRequested());
    EXPECT_EQ(gc.boxCurrent, boxes);
    EXPECT_EQ(gc.boxCurrForWin, target);
    EXPECT_EQ(gc.lvl, 3);
    EXPECT_EQ(gc.need_lvl, 2);
    EXPECT_GT(gc.s, clock);
    EXPECT_EQ(g.scene.timeScale(), 1);
    EXPECT_FALSE(gc.panel_WinLoose->activeSelf());
    EXPECT_TRUE(gc.b_gas->activeSelf());
    EXPECT_FALSE(g.houseAds->videoShown());
    EXPECT_EQ(g.prefs->getInt("openedLevels"), 3);

    g.seconds(2.2f);
    EXPECT_TRUE(g.popupShown());
    EXPECT_LT(gc.systemNesageLabel->color.a, 1.0f);
    g.seconds(1);
    EXPECT_FALSE(g.popupShown());
  }
}

// A successful skip on the level shown as 5 reports index 4, then wins level
// 5 afresh; the progression is that of any win.
TEST(SkipLevel, ASuccessfulSkipWinsTheSameLevelWithItsProgression) {
  struct Case {
    int opened;  // before the skip
    int stored;  // after it
  } cases[] = {
      {5, 6},  // the highest opened level: the next one opens
      {8, 8},  // a lower one: nothing opens
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened);
    FakeGame g(controllerWithHouseAds(c.opened));
    auto& gc = g.gc();
    g.startLevel(5);
    g.seconds(0.5f);
    // One box already lost: the skip still wins with the full load.
    eng::Ref<eng::GameObject> truck = gc.Player;
    const float fullLoad = gc.boxCurrForWin;
    ASSERT_GT(fullLoad, 1);
    g.scene.findWithTag("Box")->setTag("Untagged");
    g.frames(1);
    ASSERT_EQ(gc.boxCurrent, fullLoad - 1);
    const size_t before = g.analytics->events.size();

    ASSERT_TRUE(g.press("b_skipLevel"));
    // The old vehicle's boxes count in the tick of the press frame; they are
    // gone by the next one.
    g.frames(1);
    std::vector<std::string> events(g.analytics->events.begin() + before,
                                    g.analytics->events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"Прошел за рекламу уровень: 4", "Открыл уровень: 5",
                                                "Победил на уровне: 5"}));
    EXPECT_EQ(gc.lvl, 5);
    EXPECT_EQ(gc.need_lvl, 4);
    EXPECT_EQ(gc.boxCurrent, gc.boxCurrForWin);
    EXPECT_EQ(gc.stars_won, 3);
    EXPECT_EQ(gc.labelWinLoose->text, "Победа!");
    EXPECT_TRUE(gc.panel_WinLoose->activeSelf());
    EXPECT_FALSE(gc.b_gas->activeSelf());
    EXPECT_FALSE(gc.b_skipLevel->activeSelf());
    EXPECT_EQ(g.scene.timeScale(), 0);
    EXPECT_FALSE(gc.isConnected);
    EXPECT_EQ(gc.openedLevels, c.stored);
    EXPECT_EQ(eng::PrefStore(g.dir / "prefs.json").getInt("openedLevels"), c.stored);
    // A fresh vehicle; the old one went at the end of the frame.
    EXPECT_FALSE(truck);
    ASSERT_TRUE(gc.Player);
    EXPECT_EQ(g.scene.findComponents<::Player>().size(), 1u);

    // The video runs over the result panel although the game's time stands
    // still; closing it leaves the won level's panel.
    EXPECT_TRUE(g.houseAds->videoShown());
    g.seconds(5.1f);
    ASSERT_TRUE(g.press("ad_close"));
    EXPECT_FALSE(g.houseAds->videoShown());
    EXPECT_TRUE(gc.panel_WinLoose->activeSelf());
    // isConnected comes back with the next test once time runs.
    g.scene.setTimeScale(1);
    g.seconds(3.05f);
    EXPECT_TRUE(gc.isConnected);
  }
}

// On level 7 and above the skip shows a video, then the level start asks for
// one again: the house ads have just used theirs up, so it shows once; a
// service with another one loaded shows both.
TEST(SkipLevel, OnLevelSevenTheLevelStartAsksForASecondVideo) {
  FakeGame g(controllerWithHouseAds(7));
  g.startLevel(7);
  // The level start itself showed a video; close it and let the next load.
  ASSERT_TRUE(g.houseAds->videoShown());
  g.seconds(5.1f);
  ASSERT_TRUE(g.press("ad_close"));
  ASSERT_TRUE(g.houseAds->isLoaded(eng::kAdRewardedVideo));

  g.ads->calls.clear();
  ASSERT_TRUE(g.press("b_skipLevel"));
  EXPECT_EQ(g.ads->count("loaded 128"), 3);  // the skip's check, its ShowAd, the level start's
  EXPECT_EQ(g.ads->count("show 128"), 1);
  EXPECT_EQ(g.houseAds->videosShown(), 2);
  EXPECT_EQ(g.analytics->events.back(), "Победил на уровне: 7");

  FakeGame loaded({.scene = support::FakeGameSetup::Scene::Controller, .openedLevels = 8});
  loaded.ads->videoLoaded = true;
  loaded.startLevel(8);
  loaded.ads->calls.clear();
  ASSERT_TRUE(loaded.press("b_skipLevel"));
  EXPECT_EQ(loaded.ads->count("show 128"), 2);  // the skip's own and the level start's
  EXPECT_EQ(loaded.analytics->events.back(), "Победил на уровне: 8");
}

}  // namespace
