// The tutorial and the skip-for-video line in the game's own scene: how a
// drive of level 1 that ends early ends its tutorial, and when the result
// panel offers the skip aloud.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/audio/audio.h"
#include "support/fake_game.h"
#include "voice/Tutorial.h"
#include "voice/TutorialSpawner.h"
#include "voice/voice_summary.h"

namespace {

using support::FakeGame;

Tutorial* tutorialOf(FakeGame& g) {
  return g.gc().levels[0]->getComponent<TutorialSpawner>()->current();
}

// Seeks the voice-over, then the ticks that read it.
void playVoiceTo(FakeGame& g, float at) {
  Tutorial* t = tutorialOf(g);
  ASSERT_NE(t, nullptr);
  t->voiceOver()->getComponent<eng::AudioSource>()->setTime(at);
  g.frames(2);
}

// Level 1 for an English player, driving after the release with its load.
struct EnglishLevel1 {
  FakeGame g;
  eng::Ref<eng::GameObject> prompt;
  explicit EnglishLevel1(support::FakeGameSetup setup = {}) : g((setup.russian = false, setup)) {
    g.startLevel(1);
    g.frames(1);
    prompt = tutorialOf(g)->text_SoundOn;
    playVoiceTo(g, 10.6f);
    playVoiceTo(g, 39.6f);
    EXPECT_FALSE(g.gc().tutorial);
    EXPECT_TRUE(FakeGame::shown(prompt));
    EXPECT_EQ(g.liveBoxes().size(), 28u);
  }
  int wins() const {
    return static_cast<int>(std::count(g.analytics->events.begin(), g.analytics->events.end(),
                                       std::string("Победил на уровне: 1")));
  }
  // The drive reaches the finish line.
  void finish() {
    g.gc().finish = true;
    g.frames(1);
  }
};

// However level 1 is left before the send-off, the tutorial ends as the
// send-off would end it: no prompt, no voice-over, no tutorial flag; and a
// finished drive gets no pause control later, so it is won once.
TEST(TutorialFlow, LeavingLevelOneEarlyEndsTheTutorialAsTheSendOffWould) {
  const char* ways[] = {"finish", "finish, map", "pause, map"};
  for (std::string way : ways) {
    SCOPED_TRACE(way);
    EnglishLevel1 l;
    if (way.starts_with("finish")) {
      l.finish();
      EXPECT_EQ(FakeGame::text(l.g.gc().labelWinLoose), "Победа!");
    } else {
      ASSERT_TRUE(l.g.press("b_pause"));
    }
    if (way.ends_with("map")) {
      ASSERT_TRUE(l.g.press("b_map"));
    }
    l.g.frames(1);
    EXPECT_FALSE(FakeGame::shown(l.prompt));
    EXPECT_FALSE(l.g.gc().tutorial);
    const voice::Summary s = voice::summary(l.g.scene);
    EXPECT_FALSE(s.tutorialRunning);
    EXPECT_EQ(s.voices, 0);
    // Long past the send-off's moment.
    for (int i = 0; i < 60 * 32; ++i) l.g.scene.frame(FakeGame::kFrame);
    EXPECT_FALSE(FakeGame::shown(l.prompt));
    EXPECT_FALSE(FakeGame::shown(l.g.gc().b_pause));
    EXPECT_FALSE(l.g.press("b_pause"));
    EXPECT_EQ(l.wins(), way.starts_with("finish") ? 1 : 0);
  }
}

// Paused, restarted and skipped for a video: the won panel stays alone, with
// no fresh tutorial behind it.
TEST(TutorialFlow, SkippingLevelOneForAVideoStartsNoTutorialBehindTheWonPanel) {
  EnglishLevel1 l;
  l.g.ads->videoLoaded = true;
  auto& gc = l.g.gc();
  ASSERT_TRUE(l.g.press("b_pause"));
  ASSERT_TRUE(l.g.press("b_restart"));
  ASSERT_TRUE(l.g.press("b_skipLevel"));
  EXPECT_EQ(FakeGame::text(gc.labelWinLoose), "Победа!");
  EXPECT_EQ(l.wins(), 1);
  // The voice-over of a fresh tutorial would have revealed these by now.
  for (int i = 0; i < 60 * 30; ++i) l.g.scene.frame(FakeGame::kFrame);
  EXPECT_FALSE(gc.tutorial);
  const voice::Summary s = voice::summary(l.g.scene);
  EXPECT_FALSE(s.tutorialRunning);
  EXPECT_EQ(s.voices, 0);
  EXPECT_TRUE(FakeGame::shown(gc.panel_WinLoose));
  for (const auto& o : gc.hudGroup()) EXPECT_FALSE(FakeGame::shown(o));
  EXPECT_FALSE(FakeGame::shown(l.prompt));
  EXPECT_FALSE(FakeGame::shown(l.g.player()->cargos[0]));
  EXPECT_EQ(l.g.scene.timeScale(), 0);
}

int skipLines(FakeGame& g) {
  int n = 0;
  for (auto* o : g.scene.findAllWithTag("audio")) {
    auto* src = o->getComponent<eng::AudioSource>();
    n += src && eng::clipName(src->clip).starts_with("voice/tutorads_");
  }
  return n;
}

// The skip-for-video line follows the finish's verdict, on a drive that
// offered the skip control; leaving the panel for the map changes nothing,
// and each such loss is heard again.
TEST(SkipHint, TheSkipLineIsHeardOnALossWhereTheSkipIsOffered) {
  enum class End { Finish, Pause };
  struct Case {
    const char* name;
    int level;
    bool lose;
    End end;
    int linesPerDrive;
  } cases[] = {
      {"won level 2", 2, false, End::Finish, 0},
      {"lost level 3", 3, true, End::Finish, 1},
      {"paused level 3 with a box lost", 3, true, End::Pause, 0},
      {"lost level 1's first drive: no skip control in it", 1, true, End::Finish, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::FakeGameSetup setup;
    setup.russian = false;
    setup.openedLevels = 3;
    FakeGame g(setup);
    g.startLevel(c.level);
    if (c.level == 1) {
      g.frames(1);
      playVoiceTo(g, 10.6f);
      playVoiceTo(g, 39.6f);
    }
    const int drives = c.level == 1 ? 1 : 2;
    for (int drive = 1; drive <= drives; ++drive) {
      if (drive > 1) {
        ASSERT_TRUE(g.press("b_restart"));
      }
      ASSERT_FALSE(g.liveBoxes().empty());
      if (c.lose) {
        g.scene.destroy(*g.liveBoxes().front());
        g.frames(2);  // gone at the frame's end, counted by the next tick
      }
      if (c.end == End::Finish) {
        g.gc().finish = true;
        g.frames(2);
      } else {
        ASSERT_TRUE(g.press("b_pause"));
      }
      EXPECT_EQ(skipLines(g), c.linesPerDrive * drive);
    }
    ASSERT_TRUE(g.press("b_map"));
    g.frames(2);
    EXPECT_EQ(skipLines(g), c.linesPerDrive * drives);
  }
}

}  // namespace
