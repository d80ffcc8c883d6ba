// A browser holds sound until the page's first gesture. The OpenAL context,
// once made, says so by its state (emscripten resumes it on the first tap,
// click or key); before any sound was made the page's own activation tells.
#include <emscripten.h>

#include "platform/audio/audio.h"

namespace eng::audio {
bool canPlay() {
  return EM_ASM_INT({
    if (typeof AL != 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx)
      return AL.currentCtx.audioCtx.state == 'running' ? 1 : 0;
    if (navigator.userActivation) return navigator.userActivation.hasBeenActive ? 1 : 0;
    return 1;
  }) != 0;
}
}  // namespace eng::audio
