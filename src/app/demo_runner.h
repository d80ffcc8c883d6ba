#pragma once
// What a finished drive of the driving bot (levels::Autopilot) does to the
// run. Left alone, the bot ends the run; a window and the demo change that.
#include "platform/core/scene.h"

namespace app {

// The demo that runs when no display opens: each finished drive prints its
// result on stdout, one line, and the bot plays on through the levels that
// were open when the demo began; then the run ends. Call after the game scene
// is built with its careful bot.
void addDemoRunner(eng::Scene& scene);

// In a window a finished drive leaves the result panel up for the player.
void keepResultPanelUp(eng::Scene& scene);

}  // namespace app
