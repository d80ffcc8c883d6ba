#pragma once
// What --summary reports of the voices.
#include "platform/core/scene.h"

namespace voice {

struct Summary {
  bool tutorialRunning = false;  // a Tutorial is active in the scene
  float trackTime = 0;           // its last playback time, seconds
  int voices = 0;                // live voice copies (tutorial, jokes, lines)
};

Summary summary(const eng::Scene& scene);

}  // namespace voice
