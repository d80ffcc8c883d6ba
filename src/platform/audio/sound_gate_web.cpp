// A browser holds sound until the page's first gesture. The OpenAL context,
// once made, says so by its state; before any sound was made the page's own
// activation tells.
#include <emscripten.h>

#include "platform/audio/audio.h"

// Emscripten resumes the context on the first touchstart, which is no gesture
// to a browser (a tap's touchend is), and then stops listening: on a phone
// sound would never start. So every gesture that counts resumes it here.
EM_JS(void, cargorun_resume_sound_on_gestures, (), {
  var resume = function() {
    if (typeof AL != "undefined" && AL.currentCtx && AL.currentCtx.audioCtx &&
        AL.currentCtx.audioCtx.state == "suspended")
      AL.currentCtx.audioCtx.resume().catch(function(){});
  };
  [ "touchend", "pointerup", "mousedown", "keydown", "click" ].forEach(
      function(e) { document.addEventListener(e, resume, true); });
});

EM_JS(int, cargorun_sound_can_play, (), {
  if (typeof AL != "undefined" && AL.currentCtx && AL.currentCtx.audioCtx)
    return AL.currentCtx.audioCtx.state == "running" ? 1 : 0;
  if (navigator.userActivation) return navigator.userActivation.hasBeenActive ? 1 : 0;
  return 1;
});

namespace eng::audio {
namespace {
struct ResumeOnGestures {
  ResumeOnGestures() { cargorun_resume_sound_on_gestures(); }
} gResumeOnGestures;
}  // namespace

bool canPlay() { return cargorun_sound_can_play() != 0; }
}  // namespace eng::audio
