#include "voice/voice_summary.h"

#include <string_view>

#include "platform/audio/audio.h"
#include "voice/Tutorial.h"

namespace voice {

Summary summary(const eng::Scene& scene) {
  Summary s;
  for (const Tutorial* t : scene.findComponents<Tutorial>()) {
    s.tutorialRunning = true;
    s.trackTime = t->trackTime;
  }
  // Voice copies carry clips from voice/; the ambient copy does not count.
  for (const eng::GameObject* o : scene.findAllWithTag("audio")) {
    const auto* src = o->getComponent<eng::AudioSource>();
    if (src && std::string_view(eng::clipName(src->clip)).starts_with("voice/")) ++s.voices;
  }
  return s;
}

}  // namespace voice
