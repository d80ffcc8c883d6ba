#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "support/fake_game.h"

namespace {

using support::controllerWithHouseAds;
using support::FakeGame;

TEST(TestInternet, AnyRouteCountsAsConnectedFromTheFirstTick) {
  struct Case {
    eng::Reachability reach;
    bool connected;
  } cases[] = {
      {eng::Reachability::NotReachable, false},
      {eng::Reachability::ViaCarrierData, true},
      // A local network without internet access still counts.
      {eng::Reachability::ViaLocalArea, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reach));
    auto setup = controllerWithHouseAds();
    setup.reach = c.reach;
    FakeGame g(setup);
    EXPECT_EQ(g.gc().isConnected, c.connected);
  }
}

// The poll runs every 3 s of scaled time and not at all while time stands still.
TEST(TestInternet, PollsEveryThreeScaledSeconds) {
  FakeGame g(controllerWithHouseAds());
  ASSERT_TRUE(g.gc().isConnected);
  g.device->reach = eng::Reachability::NotReachable;
  g.seconds(2.9f);
  EXPECT_TRUE(g.gc().isConnected);
  g.seconds(0.15f);
  EXPECT_FALSE(g.gc().isConnected);

  g.device->reach = eng::Reachability::ViaCarrierData;
  g.scene.setTimeScale(0);
  g.seconds(10);
  EXPECT_FALSE(g.gc().isConnected);
  g.scene.setTimeScale(1);
  g.seconds(3.05f);
  EXPECT_TRUE(g.gc().isConnected);
}

// The tutorial turns the mini-restart off; no test turns it on until the
// tutorial is over, and then the first one does.
TEST(TestInternet, TheMiniRestartStaysOffThroughTheTutorial) {
  FakeGame g(controllerWithHouseAds());
  g.startLevel(1);
  ASSERT_TRUE(g.gc().tutorial);
  auto* restart = g.gc().b_mini_restart->getComponent<eng::Button>();
  ASSERT_FALSE(restart->interactable);
  for (int i = 0; i < 4; ++i) {
    g.seconds(3);
    EXPECT_TRUE(g.gc().isConnected);
    EXPECT_FALSE(restart->interactable) << "after " << (i + 1) * 3 << " s";
  }
  g.gc().tutorial = false;
  g.seconds(3.05f);
  EXPECT_TRUE(restart->interactable);
  // Never switched off by the test itself.
  g.gc().tutorial = true;
  g.seconds(3.05f);
  EXPECT_TRUE(restart->interactable);
}

// The next-level notice over the result panel (time scale 0): fully visible
// while time stands still; fades 2 s and closes 3 s after time runs again.
TEST(SystemMessage, ANoticeShownAtTimeScaleZeroWaitsForTimeToRun) {
  for (bool russian : {true, false}) {
    SCOPED_TRACE(russian ? "ru" : "en");
    auto setup = controllerWithHouseAds();
    setup.russian = russian;
    FakeGame g(setup);
    auto& gc = g.gc();
    g.startLevel(1);
    gc.boxCurrent = gc.boxCurrForWin - 1;  // a lost box: no level opens
    gc.Finish();
    ASSERT_EQ(g.scene.timeScale(), 0);
    eng::devlog::Capture log;
    gc.NextLevel();
    EXPECT_TRUE(log.contains("Пройди уровень сначала"));
    EXPECT_TRUE(g.popupShown());
    EXPECT_EQ(g.text(gc.systemNesageLabel),
              russian ? "Открой уровень сначала" : "Открой уровень снаала");
    EXPECT_EQ(gc.systemMesage->getComponent<eng::Image>()->color,
              eng::Color::rgba8(255, 255, 255, 255));
    EXPECT_EQ(gc.systemNesageLabel->color, eng::Color::rgba8(241, 255, 0, 255));

    g.seconds(10);
    EXPECT_TRUE(g.popupShown());
    EXPECT_EQ(g.popupAlpha(), 1);
    EXPECT_EQ(gc.systemNesageLabel->color.a, 1);

    g.scene.setTimeScale(1);
    g.seconds(1.95f);
    EXPECT_EQ(g.popupAlpha(), 1);
    g.seconds(0.55f);  // 2.5 s: half way through the fade
    EXPECT_NEAR(g.popupAlpha(), 0.5f, 0.05f);
    EXPECT_NEAR(gc.systemNesageLabel->color.a, 0.5f, 0.05f);
    EXPECT_TRUE(g.popupShown());
    g.seconds(0.55f);
    EXPECT_FALSE(g.popupShown());
  }
}

// Delayed calls are never cancelled: a second showing 1 s after the first is
// faded and closed on the first one's schedule, and its own calls later find
// the popup already closed.
TEST(SystemMessage, TwoShowingsOneSecondApartFollowTheFirstSchedule) {
  auto setup = controllerWithHouseAds();
  setup.reach = eng::Reachability::NotReachable;
  FakeGame g(setup);
  g.startLevel(3);
  ASSERT_TRUE(g.press("b_skipLevel"));
  g.seconds(1);
  ASSERT_TRUE(g.press("b_skipLevel"));
  EXPECT_EQ(g.popupAlpha(), 1);
  g.seconds(0.95f);  // 1.98 s after the first
  EXPECT_EQ(g.popupAlpha(), 1);
  g.seconds(0.1f);  // 2.08 s
  EXPECT_LT(g.popupAlpha(), 1);
  EXPECT_TRUE(g.popupShown());
  g.seconds(0.95f);  // 3.03 s
  EXPECT_FALSE(g.popupShown());

  // The second showing's own calls: a fade on the hidden popup and a close of
  // an inactive one change nothing visible.
  g.seconds(1.1f);
  EXPECT_FALSE(g.popupShown());

  // A new showing starts opaque even though the last fade left alpha at 0.
  ASSERT_EQ(g.popupAlpha(), 0);
  g.gc().SkipLevel_ADS();
  EXPECT_TRUE(g.popupShown());
  EXPECT_EQ(g.popupAlpha(), 1);
  EXPECT_EQ(g.gc().systemNesageLabel->color.a, 1);
  EXPECT_EQ(g.analytics->count("Пытался пройти уровень за рекламу. Интернета: НЕТ"), 3);
}

// The map's privacy button, on the game's own scene, opens the configured
// address through the device, and only a valid http(s) one.
TEST(PrivacyPolicy, OpensOnlyAValidHttpUrl) {
  struct Case {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://cargorun.example/privacy", true},
      {"http://cargorun.example/p?x=1", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"https://cargorun.example/a b", false},
      {"https://x.org/\n--flag", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FakeGame g({.privacyUrl = c.url});
    eng::devlog::Capture log;
    ASSERT_TRUE(g.press("b_privacy"));
    if (c.opens) {
      ASSERT_EQ(g.device->opened.size(), 1u);
      EXPECT_EQ(g.device->opened[0], c.url);
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_TRUE(g.device->opened.empty());
      EXPECT_EQ(log.lines().size(), 1u);
    }
  }
}

// Start-up asks the service to skip its storage check, initialises it once
// with the key, 136 and consent, and asks for the banner 3 s of scaled time
// later, once.
TEST(AdStartUp, InitialisesThenShowsTheBannerThreeScaledSecondsLater) {
  FakeGame g(controllerWithHouseAds());
  ASSERT_GE(g.ads->calls.size(), 2u);
  EXPECT_EQ(g.ads->calls[0], "disableStorageCheck");
  EXPECT_EQ(g.ads->calls[1], "init 136 consent");
  EXPECT_EQ(g.ads->appKey, support::kAdKey);
  EXPECT_FALSE(g.houseAds->storagePermissionCheck());
  g.scene.setTimeScale(0);
  g.seconds(5);
  EXPECT_FALSE(g.houseAds->bannerShown());
  g.scene.setTimeScale(1);
  g.seconds(2.9f);
  EXPECT_FALSE(g.houseAds->bannerShown());
  EXPECT_EQ(g.ads->count("show 8"), 0);
  g.seconds(0.15f);
  EXPECT_TRUE(g.houseAds->bannerShown());
  EXPECT_EQ(g.ads->calls.back(), "show 8");
  EXPECT_GT(g.ui->bottomInset(), 0);
  g.seconds(5);
  EXPECT_EQ(g.ads->count("show 8"), 1);
  EXPECT_EQ(g.ads->count("init 136 consent"), 1);
}

// Not loaded when asked: nothing is shown and nothing retries until the
// next level start.
TEST(AdStartUp, ABannerNotLoadedInTimeWaitsForTheNextLevelStart) {
  FakeGame g(controllerWithHouseAds(1, eng::AdLoading::Normal, 5.0f));
  g.seconds(3.05f);
  EXPECT_FALSE(g.houseAds->bannerShown());
  EXPECT_EQ(g.ads->calls.back(), "loaded 4");
  g.seconds(3);
  ASSERT_TRUE(g.houseAds->isLoaded(eng::kAdBanner));
  g.seconds(5);
  EXPECT_FALSE(g.houseAds->bannerShown());
  g.startLevel(1);
  EXPECT_TRUE(g.houseAds->bannerShown());
}

}  // namespace
