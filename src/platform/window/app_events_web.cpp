// The browser's application events. SDL sends none in a browser: a hidden
// tab (another tab, the phone's home screen) is the background, and
// `pagehide` (the tab closing or navigating away) may be the last moment to
// save, so it counts as going to the background too. Both arrive from the
// page's own event loop, between frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <utility>

#include "platform/window/app_events.h"

namespace eng {
namespace {
// The one watch of the page (the app makes one at a time).
std::function<void(AppEvent)>* gHandler = nullptr;

void deliver(bool hidden) {
  if (!gHandler) return;
  if (hidden) {
    (*gHandler)(AppEvent::WillEnterBackground);
    (*gHandler)(AppEvent::DidEnterBackground);
  } else {
    (*gHandler)(AppEvent::WillEnterForeground);
    (*gHandler)(AppEvent::DidEnterForeground);
  }
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  deliver(e->hidden != 0);
  return EM_FALSE;
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void cargorun_page_shown(int shown) { deliver(shown == 0); }

struct AppEventWatch::Impl {
  std::function<void(AppEvent)> handler;
};

AppEventWatch::AppEventWatch(std::function<void(AppEvent)> handler)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  gHandler = &impl_->handler;
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
  EM_ASM({
    if (Module.pageWatch) return;
    Module.pageWatch = true;
    window.addEventListener(
        'pagehide', function() { Module._cargorun_page_shown(0); });
    window.addEventListener(
        'pageshow', function(e) {
          if (e.persisted) Module._cargorun_page_shown(1);
        });
  });
}

AppEventWatch::~AppEventWatch() {
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
  if (gHandler == &impl_->handler) gHandler = nullptr;
}

}  // namespace eng
