#pragma once
// What the end-to-end tests share: the real game on the app's engine,
// headless, and a development log kept off stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../support/source_assets.h"
#include "app/app.h"
#include "platform/core/log.h"
#include "scene/game_scene.h"

namespace e2e {

inline const std::filesystem::path kAssets = std::filesystem::path(CARGORUN_SOURCE_DIR) / "assets";

// The game in English, its data and event log in `dir`.
inline std::unique_ptr<eng::Scene> startGame(const std::filesystem::path& dir) {
  app::AppOptions o;
  o.headless = true;
  o.lang = "en";
  o.dataDir = dir.string();
  o.eventsFile = (dir / "events.jsonl").string();
  auto scene = std::make_unique<eng::Scene>();
  EXPECT_EQ(app::installEngine(*scene, o), "");
  game::GameOptions g;
  g.assetsDir = test_support::useSourceAssets();
  game::buildGameScene(*scene, g);
  return scene;
}

// Keeps the development log off stderr while it lives.
struct QuietLog {
  QuietLog() { eng::devlog::setStderr(false); }
  ~QuietLog() { eng::devlog::setStderr(true); }
};

}  // namespace e2e
