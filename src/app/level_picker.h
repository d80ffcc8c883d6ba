#pragma once
// --level N: the run starts a level by pressing its map entry, as a player
// would, so a level that is not open yet does not start.
#include "platform/core/scene.h"

namespace app {

// Call after the game scene is built. The picker presses map entry `level`
// once the map is ready, then goes.
void addLevelPicker(eng::Scene& scene, int level);

}  // namespace app
