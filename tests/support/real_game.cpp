#include "support/real_game.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/ads_setup.h"
#include "app/demo_runner.h"
#include "app/level_picker.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "scene/game_scene.h"
#include "support/gl.h"
#include "support/source_assets.h"

namespace fs = std::filesystem;

namespace support {

RealGame::RealGame(const RealGameSetup& setup) {
  if (setup.dataDir.empty()) {
    ownDir_.emplace("real-game");
    dir_ = ownDir_->path();
  } else {
    dir_ = setup.dataDir;
    fs::create_directories(dir_);
  }
  if (setup.openedLevels) storeOpenedLevels(dir_, *setup.openedLevels);

  app::AppOptions o;
  o.headless = !setup.window;
  o.lang = setup.lang;
  o.offline = setup.offline;
  o.ads = setup.ads;
  o.dataDir = dir_.string();
  o.eventsFile = eventsFile().string();
  o.level = setup.level;
  o.autopilot = setup.autopilot;
  if (setup.window) {
    o.screenWidth = setup.width;
    o.screenHeight = setup.height;
  }
  // The engine reads its assets from the source tree, and a window tries the
  // sound device only when asked: both decided here, as the app decides them.
  const fs::path assets = useSourceAssets();
  eng::audio::configure({.headless = !setup.sound});
  if (setup.window) {
    setenv("CARGORUN_VSYNC", "0", 1);
    GlDriverScope driver;
    window = app::WindowBackend::open(o, &error);
    if (!window) return;
  }
  scene = std::make_unique<eng::Scene>();
  if (error = app::installEngine(*scene, o); !error.empty()) return;
  if (!setup.ads.empty()) settings = app::installAds(*scene, o, dir_, assets);
  if (window) {
    GlDriverScope driver;
    if (error = window->attach(*scene); !error.empty()) return;
  }
  game::GameOptions g;
  g.assetsDir = assets.string();
  g.levelsDir = (assets / "levels").string();
  g.autopilot = setup.autopilot;
  g.headless = !setup.window;
  g.adAppKey = settings.adAppKey;
  g.privacyPolicyUrl = settings.privacyPolicyUrl;
  game::buildGameScene(*scene, g);
  // As the app does: a window keeps the bot's result up, headless it ends the run.
  if (window) app::keepResultPanelUp(*scene);
  if (setup.level != 0) app::addLevelPicker(*scene, setup.level);
  ui = scene->service<eng::UiSystem>();
  renderer = scene->service<eng::GlRenderer>();
  gc_ = scene->find("GameController")->getComponent<GameController>();
}

RealGame::~RealGame() {
  scene.reset();
  window.reset();
}

void RealGame::frames(int n, float dt) {
  for (int i = 0; i < n; ++i) {
    if (window) window->beginFrame(*scene);
    scene->frame(dt);
    if (window) window->endFrame(*scene);
  }
}

bool RealGame::press(const std::string& name) {
  const bool ok = ui->pressByName(name);
  frames(1);
  return ok;
}

nlohmann::json RealGame::summary() {
  nlohmann::json j;
  game::addSummary(*scene, j);
  return j;
}

std::vector<std::string> RealGame::finish() {
  gc_ = nullptr;
  ui = nullptr;
  renderer = nullptr;
  scene.reset();
  return eventsIn(eventsFile());
}

std::vector<std::string> eventsIn(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(nlohmann::json::parse(line).at("event").get<std::string>());
  return out;
}

std::string runCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

nlohmann::json lastJsonLine(const std::string& output) {
  return nlohmann::json::parse(lastLine(output));
}

QuietLog::QuietLog() { eng::devlog::setStderr(false); }
QuietLog::~QuietLog() { eng::devlog::setStderr(true); }

}  // namespace support
