#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "services_fixture.h"

namespace {

using svc_test::Game;
using svc_test::kFrame;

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
    Game g;
    g.device->reach = c.reach;
    g.scene.frame(kFrame);
    EXPECT_EQ(g.gc->isConnected, c.connected);
  }
}

// The poll runs every 3 s of scaled time and not at all while time stands still.
TEST(TestInternet, PollsEveryThreeScaledSeconds) {
  Game g;
  g.scene.frame(kFrame);
  ASSERT_TRUE(g.gc->isConnected);
  g.device->reach = eng::Reachability::NotReachable;
  g.frames(2.9f);
  EXPECT_TRUE(g.gc->isConnected);
  g.frames(0.15f);
  EXPECT_FALSE(g.gc->isConnected);

  g.device->reach = eng::Reachability::ViaCarrierData;
  g.scene.setTimeScale(0);
  g.frames(10);
  EXPECT_FALSE(g.gc->isConnected);
  g.scene.setTimeScale(1);
  g.frames(3.05f);
  EXPECT_TRUE(g.gc->isConnected);
}

// The tutorial turns the mini-restart off; no test turns it on until the
// tutorial is over, and then the first one does.
TEST(TestInternet, TheMiniRestartStaysOffThroughTheTutorial) {
  Game g;
  g.scene.frame(kFrame);
  g.startLevel(1);
  ASSERT_TRUE(g.gc->tutorial);
  auto* restart = g.gc->b_mini_restart->getComponent<eng::Button>();
  ASSERT_FALSE(restart->interactable);
  for (int i = 0; i < 4; ++i) {
    g.frames(3);
    EXPECT_FALSE(restart->interactable) << "after " << (i + 1) * 3 << " s";
  }
  g.gc->tutorial = false;
  g.frames(3.05f);
  EXPECT_TRUE(restart->interactable);
  // Never switched off by the test itself.
  g.gc->tutorial = true;
  g.frames(3.05f);
  EXPECT_TRUE(restart->interactable);
}

// The next-level notice over the result panel (time scale 0): fully visible
// while time stands still; fades 2 s and closes 3 s after time runs again.
TEST(SystemMessage, ANoticeShownAtTimeScaleZeroWaitsForTimeToRun) {
  for (bool russian : {true, false}) {
    SCOPED_TRACE(russian ? "ru" : "en");
    Game g;
    g.device->russianLocale = russian;
    g.scene.frame(kFrame);
    g.startLevel(1);
    g.gc->boxCurrent = g.gc->boxCurrForWin - 1;  // a lost box: no level opens
    g.gc->Finish();
    ASSERT_EQ(g.scene.timeScale(), 0);
    eng::devlog::Capture log;
    g.gc->NextLevel();
    EXPECT_TRUE(log.contains("Пройди уровень сначала"));
    EXPECT_TRUE(g.popupShown());
    EXPECT_EQ(g.label->text, russian ? "Открой уровень сначала" : "Открой уровень снаала");
    EXPECT_EQ(g.popup->getComponent<eng::Image>()->color, eng::Color::rgba8(255, 255, 255, 255));
    EXPECT_EQ(g.label->color, eng::Color::rgba8(241, 255, 0, 255));

    g.frames(10);
    EXPECT_TRUE(g.popupShown());
    EXPECT_EQ(g.popupAlpha(), 1);
    EXPECT_EQ(g.label->color.a, 1);

    g.scene.setTimeScale(1);
    g.frames(1.95f);
    EXPECT_EQ(g.popupAlpha(), 1);
    g.frames(0.55f);  // 2.5 s: half way through the fade
    EXPECT_NEAR(g.popupAlpha(), 0.5f, 0.05f);
    EXPECT_NEAR(g.label->color.a, 0.5f, 0.05f);
    EXPECT_TRUE(g.popupShown());
    g.frames(0.55f);
    EXPECT_FALSE(g.popupShown());
  }
}

// Delayed calls are never cancelled: a second showing 1 s after the first is
// faded and closed on the first one's schedule, and its own calls later find
// the popup already closed.
TEST(SystemMessage, TwoShowingsOneSecondApartFollowTheFirstSchedule) {
  Game g;
  g.device->reach = eng::Reachability::NotReachable;
  g.scene.frame(kFrame);
  g.startLevel(3);
  ASSERT_TRUE(g.scene.service<eng::UiSystem>()->pressByName("b_skipLevel"));
  g.scene.frame(kFrame);
  g.frames(1);
  ASSERT_TRUE(g.scene.service<eng::UiSystem>()->pressByName("b_skipLevel"));
  g.scene.frame(kFrame);
  EXPECT_EQ(g.popupAlpha(), 1);
  g.frames(0.95f);  // 1.98 s after the first
  EXPECT_EQ(g.popupAlpha(), 1);
  g.frames(0.1f);  // 2.08 s
  EXPECT_LT(g.popupAlpha(), 1);
  EXPECT_TRUE(g.popupShown());
  g.frames(0.95f);  // 3.03 s
  EXPECT_FALSE(g.popupShown());

  // The second showing's own calls: a fade on the hidden popup and a close of
  // an inactive one change nothing visible.
  g.frames(1.1f);
  EXPECT_FALSE(g.popupShown());

  // A new showing starts opaque even though the last fade left alpha at 0.
  ASSERT_EQ(g.popupAlpha(), 0);
  g.gc->SkipLevel_ADS();
  EXPECT_TRUE(g.popupShown());
  EXPECT_EQ(g.popupAlpha(), 1);
  EXPECT_EQ(g.label->color.a, 1);
  EXPECT_EQ(g.eventCount("Пытался пройти уровень за рекламу. Интернета: НЕТ"), 3);
}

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
    Game g;
    g.gc->privacyPolicyUrl = c.url;
    g.scene.frame(kFrame);
    eng::devlog::Capture log;
    g.gc->PrivacyPolicy();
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

// Start-up asks the service to skip its storage check, initialises it with
// the key, 136 and consent, and asks for the banner 3 s of scaled time later.
TEST(AdStartUp, InitialisesThenShowsTheBannerThreeScaledSecondsLater) {
  Game g;
  g.scene.frame(kFrame);
  ASSERT_GE(g.spy->log.size(), 2u);
  EXPECT_EQ(g.spy->log[0], "disable");
  EXPECT_EQ(g.spy->log[1], "init key 136 consent");
  EXPECT_FALSE(g.ads->storagePermissionCheck());
  g.scene.setTimeScale(0);
  g.frames(5);
  EXPECT_FALSE(g.ads->bannerShown());
  g.scene.setTimeScale(1);
  g.frames(2.9f);
  EXPECT_FALSE(g.ads->bannerShown());
  g.frames(0.15f);
  EXPECT_TRUE(g.ads->bannerShown());
  EXPECT_EQ(g.spy->log.back(), "show 8");
  EXPECT_GT(g.scene.service<eng::UiSystem>()->bottomInset(), 0);
}

// Not loaded when asked: nothing is shown and nothing retries until the
// next level start.
TEST(AdStartUp, ABannerNotLoadedInTimeWaitsForTheNextLevelStart) {
  Game g(eng::AdLoading::Normal, 1, 5.0f);
  g.scene.frame(kFrame);
  g.frames(3.05f);
  EXPECT_FALSE(g.ads->bannerShown());
  EXPECT_EQ(g.spy->log.back(), "loaded? 4");
  g.frames(3);
  ASSERT_TRUE(g.ads->isLoaded(eng::kAdBanner));
  g.frames(5);
  EXPECT_FALSE(g.ads->bannerShown());
  g.startLevel(1);
  EXPECT_TRUE(g.ads->bannerShown());
}

}  // namespace
