#include "app/lifecycle.h"

#include <chrono>
#include <thread>

#include "platform/core/log.h"
#include "platform/device/prefs.h"
#include "platform/input/input.h"
#include "platform/ui/ui_system.h"

namespace app {

void AppLifecycle::saveAndLetGo() {
  // Waits for a frame in flight: nothing else touches the scene meanwhile.
  std::lock_guard<std::recursive_mutex> lock(frame_);
  if (eng::PrefStore* prefs = scene_->service<eng::PrefStore>()) {
    // The game saves at once when it stores progress; this catches a save
    // that failed then (a full disk) before the OS may kill the app.
    if (prefs->save()) saves_.fetch_add(1);
  }
  // The fingers left the screen: no pedal may be held on return, and the
  // first frame back hears that the player left (a drive pauses).
  if (auto* ui = scene_->service<eng::UiSystem>()) ui->cancelPointers();
  if (auto* in = scene_->service<eng::Input>()) in->loseFocus();
}

AppLifecycle::~AppLifecycle() = default;

void AppLifecycle::watchPlatformEvents() {
  watch_ = std::make_unique<eng::AppEventWatch>([this](AppEvent e) { onAppEvent(e); });
}

void AppLifecycle::unwatchPlatformEvents() { watch_.reset(); }

void AppLifecycle::onAppEvent(AppEvent e) {
  switch (e) {
    case AppEvent::WillEnterBackground:
      if (background_.load()) return;
      saveAndLetGo();
      background_.store(true);
      eng::devlog::write("app: in the background, progress saved, frames stopped");
      return;
    case AppEvent::DidEnterBackground:
      background_.store(true);
      return;
    case AppEvent::WillEnterForeground:
      return;
    case AppEvent::DidEnterForeground:
      if (!background_.load()) return;
      resumed_.store(true);
      background_.store(false);
      eng::devlog::write("app: back in the foreground");
      return;
    case AppEvent::LowMemory:
      return;
    case AppEvent::Terminating: {
      std::lock_guard<std::recursive_mutex> lock(frame_);
      if (eng::PrefStore* prefs = scene_->service<eng::PrefStore>())
        if (prefs->save()) saves_.fetch_add(1);
      return;
    }
  }
}

bool AppLifecycle::beginFrame() {
  frame_.lock();
  if (background_.load()) {
    frame_.unlock();
    return false;
  }
  return true;
}

void AppLifecycle::endFrame() { frame_.unlock(); }

float LifecycleBackend::beginFrame(eng::Scene& scene) {
  float dt = inner_.beginFrame(scene);
  // In the background: keep pumping events (the return comes as one), but
  // run no frame and so make no GL call.
  while (!life_.beginFrame()) {
    if (inner_.closeRequested()) {
      // Closed from the background: one last frame runs, then the loop ends.
      life_.onAppEvent(AppEvent::DidEnterForeground);
      continue;
    }
    ++polls_;
    if (!wait_) return kNoFrame;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    dt = inner_.beginFrame(scene);
  }
  // The time away is not game time: the first frame back is one step.
  if (life_.takeResumed()) dt = HeadlessBackend::kStep;
  return dt;
}

void LifecycleBackend::endFrame(eng::Scene& scene) {
  inner_.endFrame(scene);
  life_.endFrame();
}

}  // namespace app
