// The skip-for-video line in the game's own scene: when the result panel
// offers the skip aloud.
#include <gtest/gtest.h>

#include <string>

#include "platform/audio/audio.h"
#include "support/fake_game.h"
#include "voice/Tutorial.h"
#include "voice/TutorialSpawner.h"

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
