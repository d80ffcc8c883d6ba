// The controller's calls into the ad service, the device and the system
// message, as the level flow makes them.
#include <gtest/gtest.h>

#include "game_fixture.h"

using testing_game::Game;
using testing_game::GameSetup;

TEST(AdStartUp, InitialisesOnceAndAsksForTheBannerThreeSecondsLater) {
  Game g;
  g.ads->bannerLoaded = true;
  // The storage check has to be switched off before initialise, so the position in the list
  // matters and not just the presence of both calls.
  EXPECT_EQ(g.ads->calls.front(), "noStorageCheck");
  EXPECT_EQ(g.ads->calls.at(1), "init 136 consent");
  EXPECT_EQ(g.ads->count("show 8"), 0);
  // 182 frames are a little over three seconds, enough for the delayed banner request to have been
  // made once.
  g.frames(60 * 3 + 2);
  EXPECT_EQ(g.ads->count("show 8"), 1);
  EXPECT_EQ(g.ads->count("init 136 consent"), 1);
}

TEST(SkipForAd, RefusedOfflineOrWithoutVideoLeavesTheDriveAlone) {
  struct Case {
    bool online, video;
    const char* notice;
    const char* event;
  };
  // Each row takes away one condition and keeps the other, so the notice and the event show which
  // check refused.
  const Case cases[] = {
      {false, true, "Включи Интернет!", "Пытался пройти уровень за рекламу. Интернета: НЕТ"},
      {true, false, "Рекламы нет, попробуй позже", "Пытался пройти уровень за рекламу. Рекламы: НЕТ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    Game g({.storedOpenedLevels = 5});
    g.device->net = c.online ? eng::Reachability::ViaCarrierData : eng::Reachability::NotReachable;
    g.ads->videoLoaded = c.video;
    g.press("5");
    // 200 frames are about 3.3 seconds, so the changed network state has been picked up before the
    // press.
    g.frames(200);  // a connectivity poll has run
    eng::GameObject* v = g.vehicle();
    const float timerS = g.gc().s;
    ASSERT_TRUE(g.press("b_skipLevel"));
    EXPECT_EQ(g.analytics->events.back(), c.event);
    EXPECT_EQ(g.text(g.gc().systemNesageLabel), c.notice);
    EXPECT_TRUE(g.shown(g.gc().systemMesage));
    EXPECT_EQ(g.vehicle(), v);
    // The level timer moved on during the press, so the refusal neither paused nor restarted the
    // drive.
    EXPECT_GT(g.gc().s, timerS);
    EXPECT_EQ(g.ads->count("show 128"), 0);
    // Fades after 2 s, closes after 3 s.
    g.frames(60 * 2 + 10);
    // About 2.2 seconds after the press the message is still open but already partly transparent.
    // Sixty more frames take it past three seconds.
    EXPECT_TRUE(g.shown(g.gc().systemMesage));
    EXPECT_LT(g.gc().systemNesageLabel->color.a, 1.0f);
    g.frames(60);
    EXPECT_FALSE(g.shown(g.gc().systemMesage));
  }
}

TEST(SkipForAd, SuccessCountsAsAWinWithTheFullLoad) {
  Game g({.storedOpenedLevels = 8});
  g.ads->videoLoaded = true;
  g.press("8");
  g.frames(5);
  // With one box missing, the three stars below can only come from the fresh load that the skip
  // brings.
  g.liveBoxes().front()->setTag("Untagged");  // a box already lost
  g.frames(1);
  // Drops what the first start of level 8 recorded, so the exact event list and the video count
  // cover the skip alone.
  g.analytics->events.clear();
  g.ads->calls.clear();
  eng::Ref<eng::GameObject> v = g.vehicle();
  ASSERT_TRUE(g.press("b_skipLevel"));
  auto& gc = g.gc();
  // The first event carries the zero-based index and the other two the level number, so 7 and 8
  // mean the same level.
  EXPECT_EQ(g.analytics->events,
            (std::vector<std::string>{"Прошел за рекламу уровень: 7", "Открыл уровень: 8", "Победил на уровне: 8"}));
  EXPECT_EQ(g.ads->count("show 128"), 2);  // the skip's own and the level start's
  EXPECT_FALSE(v);  // the old truck is gone
  EXPECT_TRUE(gc.Player);
  EXPECT_EQ(gc.need_lvl, 7);
  EXPECT_EQ(g.text(gc.labelWinLoose), "Победа!");
  EXPECT_EQ(gc.stars_won, 3);
  // The skip opens the next level just as a driven win does: from 8 to 9.
  EXPECT_EQ(gc.openedLevels, 9);
  EXPECT_FALSE(gc.isConnected);
  EXPECT_EQ(g.scene.timeScale(), 0);
}

TEST(Connectivity, RestartButtonComesBackOnlyAfterTheTutorial) {
  Game g;
  g.device->net = eng::Reachability::ViaLocalArea;
  g.press("1");
  auto* restart = g.gc().b_mini_restart->getComponent<eng::Button>();
  g.frames(60 * 4);
  EXPECT_TRUE(g.gc().isConnected);
  // Being connected is not enough while the tutorial runs. Four seconds leave time for a poll, so
  // the button is held back by the tutorial and not by a late check.
  EXPECT_FALSE(restart->interactable);
  g.gc().tutorial = false;
  // The button is not switched on by clearing the flag alone; a further poll has to run first.
  g.frames(60 * 3 + 1);
  EXPECT_TRUE(restart->interactable);
}

TEST(PrivacyLink, OpensTheConfiguredAddressThroughTheDevice) {
  Game g({.privacyUrl = "https://example.org/privacy"});
  ASSERT_TRUE(g.press("b_privacy"));
  EXPECT_EQ(g.device->opened, (std::vector<std::string>{"https://example.org/privacy"}));
  // No address is configured in this second game, so the button must not reach the device at all.
  Game none;
  none.press("b_privacy");
  EXPECT_TRUE(none.device->opened.empty());
}
