/*
 * Gives each frame a slot one period long and sleeps out the rest of it. Clock and sleep are
 * passed in, so the arithmetic can run without real time.
 */
#include "app/frame_pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace app {
namespace {
// Hz: above any common display, below what burns a laptop's battery.
constexpr double kDefaultCapHz = 240;
}  // namespace

// With vsync, 60 Hz gives 240 and 300 Hz gives 300; without it, 60 gives 60 and 0 gives 240.
double frameCapHz(bool vsync, int refreshHz) {
  if (vsync) return std::max(kDefaultCapHz, static_cast<double>(refreshHz));
  return refreshHz > 0 ? refreshHz : kDefaultCapHz;
}

FramePacer::FramePacer(double capHz)
    : FramePacer(
          capHz,
          [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
          },
          [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }) {}

// A cap of 0 or less makes the period 0, which turns waiting off.
FramePacer::FramePacer(double capHz, Clock clock, Sleep sleep)
    : period_(capHz > 0 ? 1.0 / capHz : 0), clock_(std::move(clock)), sleep_(std::move(sleep)) {}

void FramePacer::endFrame() {
  const double now = clock_();
  if (slotStart_ < 0 || period_ <= 0) {
    slotStart_ = now;
    return;
  }
  const double due = slotStart_ + period_;
  if (now < due) {
    sleep_(due - now);
    // Uses the due time, not the wake-up time, so oversleeping doesn't add up from frame to frame.
    slotStart_ = due;
  } else {
    slotStart_ = now;
  }
}

}  // namespace app
