#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "services_fixture.h"

namespace {

using svc_test::Game;
using svc_test::kFrame;

const std::string kNoInternet = "Пытался пройти уровень за рекламу. Интернета: НЕТ";
const std::string kNoAds = "Пытался пройти уровень за рекламу. Рекламы: НЕТ";

bool pressSkip(Game& g) {
  bool ok = g.scene.service<eng::UiSystem>()->pressByName("b_skipLevel");
  g.scene.frame(kFrame);
  return ok;
}

// A refused skip shows its notice and reports its event; the drive goes on
// with the same vehicle, load, timer and time scale.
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
    Game g(c.loading, 3);
    g.device->russianLocale = c.russian;
    if (!c.online) g.device->reach = eng::Reachability::NotReachable;
    g.scene.frame(kFrame);
    g.startLevel(3);
    g.frames(1.5f);
    eng::GameObject* truck = g.gc->Player.get();
    const float boxes = g.gc->boxCurrent, target = g.gc->boxCurrForWin, clock = g.gc->s;
    const size_t events = g.analytics->events.size();
    const int adCalls = g.spy->calls;

    ASSERT_TRUE(pressSkip(g));
    EXPECT_TRUE(g.popupShown());
    EXPECT_EQ(g.label->text, c.text);
    ASSERT_EQ(g.analytics->events.size(), events + 1);
    EXPECT_EQ(g.analytics->events.back(), c.event);
    // Offline: the ad service is not asked anything. No video: asked once.
    EXPECT_EQ(g.spy->calls - adCalls, c.online ? 1 : 0);

    EXPECT_EQ(g.gc->Player.get(), truck);
    EXPECT_FALSE(truck->destroyRequested());
    EXPECT_EQ(g.gc->boxCurrent, boxes);
    EXPECT_EQ(g.gc->boxCurrForWin, target);
    EXPECT_EQ(g.gc->lvl, 3);
    EXPECT_EQ(g.gc->need_lvl, 2);
    EXPECT_GT(g.gc->s, clock);
    EXPECT_EQ(g.scene.timeScale(), 1);
    EXPECT_FALSE(g.gc->panel_WinLoose->activeSelf());
    EXPECT_TRUE(g.gc->b_gas->activeSelf());
    EXPECT_FALSE(g.ads->videoShown());
    EXPECT_EQ(g.prefs->getInt("openedLevels"), 3);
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
    Game g(eng::AdLoading::Instant, c.opened);
    g.scene.frame(kFrame);
    g.startLevel(5);
    g.frames(0.5f);
    // One box already lost: the skip still wins with the full load.
    eng::GameObject* truck = g.gc->Player.get();
    const float fullLoad = g.gc->boxCurrForWin;
    ASSERT_GT(fullLoad, 1);
    g.scene.findWithTag("Box")->setTag("Untagged");
    g.frames(kFrame);
    ASSERT_EQ(g.gc->boxCurrent, fullLoad - 1);
    const size_t before = g.analytics->events.size();

    ASSERT_TRUE(pressSkip(g));
    // The old vehicle's boxes count in the tick of the press frame; they are
    // gone by the next one.
    g.scene.frame(kFrame);
    std::vector<std::string> events(g.analytics->events.begin() + before, g.analytics->events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"Прошел за рекламу уровень: 4", "Открыл уровень: 5",
                                                "Победил на уровне: 5"}));
    EXPECT_EQ(g.gc->lvl, 5);
    EXPECT_EQ(g.gc->need_lvl, 4);
    EXPECT_EQ(g.gc->boxCurrent, g.gc->boxCurrForWin);
    EXPECT_EQ(g.gc->stars_won, 3);
    EXPECT_EQ(g.gc->labelWinLoose->text, "Победа!");
    EXPECT_TRUE(g.gc->panel_WinLoose->activeSelf());
    EXPECT_FALSE(g.gc->b_gas->activeSelf());
    EXPECT_FALSE(g.gc->b_skipLevel->activeSelf());
    EXPECT_EQ(g.scene.timeScale(), 0);
    EXPECT_FALSE(g.gc->isConnected);
    EXPECT_EQ(g.gc->openedLevels, c.stored);
    EXPECT_EQ(eng::PrefStore(g.dir / "prefs.json").getInt("openedLevels"), c.stored);
    // A fresh vehicle; the old one went at the end of the frame.
    ASSERT_TRUE(g.gc->Player);
    EXPECT_NE(g.gc->Player.get(), truck);
    EXPECT_EQ(g.scene.findComponents<::Player>().size(), 1u);

    // The video runs over the result panel although the game's time stands
    // still; closing it leaves the won level's panel.
    EXPECT_TRUE(g.ads->videoShown());
    g.frames(5.1f);
    ASSERT_TRUE(g.scene.service<eng::UiSystem>()->pressByName("ad_close"));
    g.scene.frame(kFrame);
    EXPECT_FALSE(g.ads->videoShown());
    EXPECT_TRUE(g.gc->panel_WinLoose->activeSelf());
    // isConnected comes back with the next test once time runs.
    g.scene.setTimeScale(1);
    g.frames(3.05f);
    EXPECT_TRUE(g.gc->isConnected);
  }
}

// On level 7 and above the skip shows a video, then the level start asks for
// one again; the house ads have just used theirs up, so it shows once.
TEST(SkipLevel, OnLevelSevenTheLevelStartAsksForASecondVideo) {
  Game g(eng::AdLoading::Instant, 7);
  g.scene.frame(kFrame);
  g.startLevel(7);
  // The level start itself showed a video; close it and let the next load.
  ASSERT_TRUE(g.ads->videoShown());
  g.frames(5.1f);
  ASSERT_TRUE(g.scene.service<eng::UiSystem>()->pressByName("ad_close"));
  g.scene.frame(kFrame);
  ASSERT_TRUE(g.ads->isLoaded(eng::kAdRewardedVideo));

  g.spy->log.clear();
  ASSERT_TRUE(pressSkip(g));
  auto count = [&](const std::string& s) { return std::count(g.spy->log.begin(), g.spy->log.end(), s); };
  EXPECT_EQ(count("loaded? 128"), 3);  // the skip's check, its ShowAd, the level start's ShowAd
  EXPECT_EQ(count("show 128"), 1);
  EXPECT_EQ(g.ads->videosShown(), 2);
  EXPECT_EQ(g.analytics->events.back(), "Победил на уровне: 7");
}

}  // namespace
