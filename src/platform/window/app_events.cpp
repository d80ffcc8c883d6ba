// SDL's application events. An event watch runs when SDL posts the event, on
// the posting thread, before SDL_APP_WILLENTERBACKGROUND returns to the OS:
// the save happens in that window, as SDL asks.
#include "platform/window/app_events.h"

#include <utility>

#include "platform/sdl/sdl_library.h"

namespace eng {

struct AppEventWatch::Impl {
  std::function<void(AppEvent)> handler;

  static int SDLCALL onSdlEvent(void* user, SDL_Event* e) {
    auto& h = static_cast<Impl*>(user)->handler;
    switch (e->type) {
      case SDL_APP_WILLENTERBACKGROUND:
        h(AppEvent::WillEnterBackground);
        break;
      case SDL_APP_DIDENTERBACKGROUND:
        h(AppEvent::DidEnterBackground);
        break;
      case SDL_APP_WILLENTERFOREGROUND:
        h(AppEvent::WillEnterForeground);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        h(AppEvent::DidEnterForeground);
        break;
      case SDL_APP_LOWMEMORY:
        h(AppEvent::LowMemory);
        break;
      case SDL_APP_TERMINATING:
        h(AppEvent::Terminating);
        break;
      default:
        break;
    }
    return 1;
  }
};

AppEventWatch::AppEventWatch(std::function<void(AppEvent)> handler)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  // Without SDL no notice can come: nothing to watch.
  if (const sdl::Api* api = sdl::load()) api->SDL_AddEventWatch(Impl::onSdlEvent, impl_.get());
}

AppEventWatch::~AppEventWatch() {
  if (const sdl::Api* api = sdl::load()) api->SDL_DelEventWatch(Impl::onSdlEvent, impl_.get());
}

}  // namespace eng
