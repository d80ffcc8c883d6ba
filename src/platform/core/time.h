#pragma once
// Game time. Everything the game times runs on scaled time, which stands
// still while the time scale is 0 (pause, result panel).
#include <cstdint>

namespace eng {

struct Time {
  // Scaled seconds since start; one value for the whole frame.
  double time = 0;
  // This frame's scaled step (0 while timeScale is 0) and its real length.
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  double unscaledTime = 0;
  float timeScale = 1;
  // Physics steps at this much scaled time; at most maxStepTime of scaled
  // time is simulated in one frame, so a stall never snowballs. Frames show
  // bodies blended between their last two steps, so 25 steps a second drive
  // as smoothly as the display's rate; the load rides as it did at 50.
  static constexpr float fixedDeltaTime = 0.04f;
  static constexpr float maxStepTime = 0.3333f;
  // Frames started so far; the first frame is 1.
  uint64_t frameCount = 0;
  // True inside FixedUpdate and contact handlers.
  bool inFixedStep = false;

  float timef() const { return static_cast<float>(time); }
};

}  // namespace eng
