#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FramePacer, TheCapIsTheDisplaysRateWithoutVsyncAndASafetyNetWithIt) {
  struct Case {
    bool vsync;
    int refresh;
    double cap;
  } cases[] = {{false, 60, 60}, {false, 144, 144}, {false, 0, 240},
               {true, 60, 240}, {true, 0, 240},    {true, 360, 360}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vsync << " " << c.refresh);
    EXPECT_DOUBLE_EQ(app::frameCapHz(c.vsync, c.refresh), c.cap);
  }
}

// A stubbed clock: each frame's work takes `work` seconds, a sleep moves the
// clock by what was asked.
struct FakeClock {
  double now = 100;
  std::vector<double> sleeps;
  app::FramePacer pacer(double hz) {
    return app::FramePacer(
        hz, [this] { return now; },
        [this](double s) {
          sleeps.push_back(s);
          now += s;
        });
  }
};

TEST(FramePacer, FastFramesWaitForTheirSlotAndALateOneIsNotMadeUp) {
  FakeClock c;
  app::FramePacer p = c.pacer(60);
  p.endFrame();  // the first frame only starts the clock
  for (int i = 0; i < 60; ++i) {
    c.now += 0.001;
    p.endFrame();
  }
  // A second of frames that each took a millisecond.
  EXPECT_NEAR(c.now, 101, 1e-6);
  ASSERT_EQ(c.sleeps.size(), 60u);
  EXPECT_NEAR(c.sleeps.back(), 1.0 / 60 - 0.001, 1e-9);

  // A stall of five seconds: no sleep after it, and the next fast frames are
  // paced from its end, not hurried to catch up.
  c.sleeps.clear();
  c.now += 5;
  p.endFrame();
  EXPECT_TRUE(c.sleeps.empty());
  const double after = c.now;
  for (int i = 0; i < 3; ++i) {
    c.now += 0.001;
    p.endFrame();
  }
  EXPECT_NEAR(c.now - after, 3.0 / 60, 1e-9);
  EXPECT_EQ(c.sleeps.size(), 3u);
}

}  // namespace
