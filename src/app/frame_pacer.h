#pragma once
// Paces a windowed frame loop. Where the driver waits on vsync the present
// does the pacing and the cap only stands behind it (a driver may take the
// swap interval and not wait on it); without vsync the cap does it, at the
// display's refresh rate. Headless runs are never paced: their frames step a
// fixed time and repeat exactly.
#include <functional>

namespace app {

// Frames per second a windowed loop is held to: with vsync, a safety net no
// real display outruns; without, the display's rate (0 unknown).
double frameCapHz(bool vsync, int refreshHz);

class FramePacer {
 public:
  using Clock = std::function<double()>;      // monotonic seconds
  using Sleep = std::function<void(double)>;  // seconds
  // The steady clock and a thread sleep.
  explicit FramePacer(double capHz);
  FramePacer(double capHz, Clock clock, Sleep sleep);

  // After the present: waits out what is left of the frame's share of a
  // second. A late frame starts the next slot afresh instead of being made
  // up by a burst of short ones.
  void endFrame();
  double period() const { return period_; }

 private:
  double period_;
  Clock clock_;
  Sleep sleep_;
  double slotStart_ = -1;
};

}  // namespace app
