#pragma once
// --level N: the run starts a level by pressing its map entry, as a player
// would, so a level that is not open yet does not start.
#include <functional>
#include <string>

#include "platform/core/scene.h"

namespace app {

// Call after the game scene is built. The picker presses map entry `level`
// once the map is ready, sees whether the level started, then goes. When it
// did not, the reason is logged and handed to `onFailed` (if given): "level 5
// is not opened yet", or why its file cannot be played.
void addLevelPicker(eng::Scene& scene, int level,
                    std::function<void(const std::string& reason)> onFailed = {});

}  // namespace app
