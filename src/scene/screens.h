#pragma once
// The game's UI screens, built in this order by buildGameScene: the HUD, the
// result panel (also the pause panel), the level map and, above them all,
// the system message.
#include <memory>

#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "scene/wiring.h"

namespace game {

// The in-drive controls (hidden: the game opens on the map), the timer, the
// level caption, and the tutorial's sound-on caption, which is returned.
eng::Ref<eng::GameObject> buildHud(const Wiring& w);
// The tutorial's subtitle line (on a backing plate, above the pedals) and
// its release mark, both hidden.
struct TutorialCaptions {
  eng::Ref<eng::GameObject> subtitle, go;
};
TutorialCaptions buildTutorialCaptions(const Wiring& w);
// Title, level number, the stars with their grey overlays, restart, map, next
// and resume.
void buildResultPanel(const Wiring& w);
// Thirty entries in rows of ten, one season a row, locked but for level 1
// until the controller loads the progress; reset and privacy below. An entry
// whose course could not be loaded logs why instead of starting it.
void buildLevelMap(const Wiring& w, const std::shared_ptr<const Courses>& courses);
// The level's name, shown under the caption for a few seconds when a level
// starts (the Russian name on a Russian device, where the file gives one).
void buildLevelTitle(const Wiring& w, const std::shared_ptr<const Courses>& courses);
void buildSystemMessage(const Wiring& w);

}  // namespace game
