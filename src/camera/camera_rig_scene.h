#pragma once
// The camera rig's own small scene (cargorun --camera-rig): a floor with
// markers, a cube driven by the virtual axes and "Jump", and the follow
// camera. Keys 1-3 (or keypad 1-3) switch presets, L toggles look-at, Q
// saves a screenshot.
#include "platform/core/scene.h"

namespace camera_rig {

// Builds on a scene whose systems (physics, input, render) the app installed.
void buildCameraRigScene(eng::Scene& scene);

}  // namespace camera_rig
