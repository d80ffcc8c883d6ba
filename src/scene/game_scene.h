#pragma once
// Builds the game's scene on an engine scene that the app has prepared (its
// systems and services installed), and reports the game's state.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/scene.h"

namespace game {

struct GameOptions {
  std::string assetsDir;   // where levels/, audio/, ads/ ... are found
  std::string levelsDir;   // courses (default <assetsDir>/levels)
  int startLevel = 0;      // --level N: press map entry N after start-up (0: none)
  std::string autopilot;   // "", "careful", "reckless"
  bool headless = true;
  // The demo where no display opens: the careful bot plays each level opened
  // at start-up (level 1 on a first run), prints each result, then ends the run.
  bool demo = false;
  // Settings handed to the game (settings.json): "" leaves ads off and the
  // privacy link doing nothing.
  std::string adAppKey;
  std::string privacyPolicyUrl;
};

void buildGameScene(eng::Scene& scene, const GameOptions& options);
// Adds the game's state to the --summary object.
void addSummary(eng::Scene& scene, nlohmann::json& summary);

}  // namespace game
