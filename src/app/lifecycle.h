#pragma once
// The mobile lifecycle. A phone's OS sends the app to the background at any
// moment (a call, the home button) and may kill it there without a word, and
// it takes the GL surface away while the app is in the background. So:
//   - the background notice (WillEnterBackground, delivered as the OS posts
//     it, on Android from the OS's own thread) saves the stored progress
//     before it returns, and lets go of every finger and key;
//   - it waits for a frame in flight to end, and from then on no frame runs,
//     so no GL call happens, until the app is in the foreground again;
//   - back in the foreground the game goes on where it was: the same level,
//     the same state, and the first frame is one ordinary step, not the time
//     spent away; that frame hears that the player left (Input::loseFocus),
//     so a drive comes back paused.
// The logic has no SDL in it: it sits on platform/window's AppEventWatch,
// which each platform implements.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/app.h"
#include "platform/window/app_events.h"

namespace app {

using AppEvent = eng::AppEvent;

class AppLifecycle {
 public:
  explicit AppLifecycle(eng::Scene& scene) : scene_(&scene) {}
  ~AppLifecycle();

  // The windowed build's hook-up: the platform's application events reach
  // onAppEvent from watchPlatformEvents until unwatchPlatformEvents (or the
  // end of this object).
  void watchPlatformEvents();
  void unwatchPlatformEvents();

  // From the event watch, on whatever thread delivers it. Returns once what
  // the event needs is done (the save, for the background notices).
  void onAppEvent(AppEvent e);

  // The frame loop's side: a frame runs between beginFrame (true: go ahead)
  // and endFrame. false while in the background: skip the frame.
  bool beginFrame();
  void endFrame();

  bool inBackground() const { return background_.load(); }
  // Saves done by the background notices (for tests and the log).
  int saves() const { return saves_.load(); }
  // True once, on the first frame after a return to the foreground.
  bool takeResumed() { return resumed_.exchange(false); }

 private:
  void saveAndLetGo();

  eng::Scene* scene_;
  // Held for the whole of a frame: a background notice waits for it, and a
  // notice delivered on the loop's own thread (desktop SDL) re-enters.
  std::recursive_mutex frame_;
  std::atomic<bool> background_{false};
  std::atomic<bool> resumed_{false};
  std::atomic<int> saves_{0};
  std::unique_ptr<eng::AppEventWatch> watch_;
};

// Wraps the run's backend: frames stop while the app is in the background
// (events are still pumped, so the return is seen), and the first frame back
// is one ordinary 1/60 s step.
class LifecycleBackend : public AppBackend {
 public:
  // waitInBackground false: a frame asked for in the background is skipped
  // (kNoFrame) instead of waited for, for a loop that must not block.
  LifecycleBackend(AppBackend& inner, AppLifecycle& lifecycle, bool waitInBackground = true)
      : inner_(inner), life_(lifecycle), wait_(waitInBackground) {}
  float beginFrame(eng::Scene& scene) override;
  void endFrame(eng::Scene& scene) override;
  bool closeRequested() const override { return inner_.closeRequested(); }

  // Polls of the platform's events while in the background.
  uint64_t backgroundPolls() const { return polls_; }

 private:
  AppBackend& inner_;
  AppLifecycle& life_;
  bool wait_;
  uint64_t polls_ = 0;
};

}  // namespace app
