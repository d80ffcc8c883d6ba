#pragma once
// Builds the game's scene on an engine scene that the app has prepared (its
// systems and services installed), and reports the game's state.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace game {

// The follow camera's place relative to the truck (world axes) and its
// downward tilt, degrees.
inline constexpr eng::Vec3 kCameraOffset{15.0f, 3.0f, -34.0f};
inline constexpr float kCameraPitch = 3.0f;

struct GameOptions {
  std::string assetsDir;  // where levels/, audio/, ads/ ... are found
  std::string levelsDir;  // courses (default <assetsDir>/levels)
  // "", "careful", "reckless": a driving bot (levels::Autopilot) joins the
  // scene. Its finished drive ends the run unless the app says otherwise.
  std::string autopilot;
  bool headless = true;
  // Settings handed to the game (settings.json): "" leaves ads off and the
  // privacy link doing nothing.
  std::string adAppKey;
  std::string privacyPolicyUrl;
};

void buildGameScene(eng::Scene& scene, const GameOptions& options);
// Why level `number` (1..30) will not start because of its file, "" when
// its file is sound (or the scene has no game).
std::string levelProblem(const eng::Scene& scene, int number);
// Adds the game's state to the --summary object.
void addSummary(eng::Scene& scene, nlohmann::json& summary);

}  // namespace game
