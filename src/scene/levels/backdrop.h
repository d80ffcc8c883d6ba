#pragma once
// The three seasonal backdrops: layers of land far behind the course. They sit
// at growing depth, so the perspective camera moves them at different rates
// (the parallax) with no code of their own.
#include <vector>

#include "platform/core/scene.h"
#include "scene/levels/level_file.h"

namespace levels {

struct Backdrop {
  eng::GameObject* root = nullptr;
  std::vector<eng::GameObject*> layers;  // nearest first
};

// Spans course x from -100 to `length` + 200 around the course origin.
Backdrop buildBackdrop(eng::Scene& scene, Theme theme, eng::GameObject& parent, float length = 800);

}  // namespace levels
