#pragma once
// The application's lifecycle as the OS tells it: going to the background and
// back, low memory, termination. No SDL here: the app's lifecycle logic sits on
// this, and each platform delivers its own notices (app_events.cpp: SDL's).
#include <functional>
#include <memory>

namespace eng {

enum class AppEvent {
  WillEnterBackground,
  DidEnterBackground,
  WillEnterForeground,
  DidEnterForeground,
  LowMemory,
  Terminating,
};

// Hands every application event to `handler` from construction until
// destruction. The handler runs when the OS posts the notice, on the posting
// thread (on Android the OS's own), before the notice returns to the OS: what
// it must do before the app may be killed (a save) happens there.
class AppEventWatch {
 public:
  explicit AppEventWatch(std::function<void(AppEvent)> handler);
  ~AppEventWatch();
  AppEventWatch(const AppEventWatch&) = delete;
  AppEventWatch& operator=(const AppEventWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
