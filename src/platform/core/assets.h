#pragma once
// The folder the game's data is read from: levels/, audio/, shaders/,
// textures/, ads/, settings.json. The app finds it once at start-up and sets
// it before building a scene; tests set the source tree's. The engine never
// guesses one (no current directory, no environment).
#include <filesystem>

namespace eng {

void setAssetsDir(std::filesystem::path dir);
// Empty until set.
const std::filesystem::path& assetsDir();
// <assets>/<relative>; while no folder is set, an empty path (logged), so a
// load fails as for a missing file instead of reading the current directory.
std::filesystem::path assetPath(const std::filesystem::path& relative);

}  // namespace eng
