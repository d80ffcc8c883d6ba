// SDL's application events onto AppLifecycle. An event watch runs when SDL
// posts the event, on the posting thread (on Android the OS's own thread),
// before SDL_APP_WILLENTERBACKGROUND returns to the OS: the save happens in
// that window, as SDL asks.
#include <SDL.h>

#include "app/lifecycle.h"

namespace app {
namespace {

int SDLCALL onSdlEvent(void* user, SDL_Event* e) {
  auto* life = static_cast<AppLifecycle*>(user);
  switch (e->type) {
    case SDL_APP_WILLENTERBACKGROUND: life->onAppEvent(AppEvent::WillEnterBackground); break;
    case SDL_APP_DIDENTERBACKGROUND: life->onAppEvent(AppEvent::DidEnterBackground); break;
    case SDL_APP_WILLENTERFOREGROUND: life->onAppEvent(AppEvent::WillEnterForeground); break;
    case SDL_APP_DIDENTERFOREGROUND: life->onAppEvent(AppEvent::DidEnterForeground); break;
    case SDL_APP_LOWMEMORY: life->onAppEvent(AppEvent::LowMemory); break;
    case SDL_APP_TERMINATING: life->onAppEvent(AppEvent::Terminating); break;
    default: break;
  }
  return 1;
}

}  // namespace

void watchSdlAppEvents(AppLifecycle& lifecycle) { SDL_AddEventWatch(onSdlEvent, &lifecycle); }
void unwatchSdlAppEvents(AppLifecycle& lifecycle) { SDL_DelEventWatch(onSdlEvent, &lifecycle); }

}  // namespace app
