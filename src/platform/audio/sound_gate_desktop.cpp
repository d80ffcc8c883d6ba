// A desktop plays sound whenever the device is open.
#include "platform/audio/audio.h"

namespace eng::audio {
bool canPlay() { return true; }
}  // namespace eng::audio
