/*
 * Starts the app's engine and the game's scene inside the calling process, steps them frame by
 * frame, and supplies level files and output helpers for the same runs. The RealGame constructor
 * goes in a fixed order: data folder, options, assets and audio, window, engine, ads, renderer,
 * game scene. A step that fails leaves its reason in `error` and returns at once, so the pointers
 * gathered at the end stay null and a caller must check ok() before stepping or pressing. The
 * level builders write JSON whose sizes come from the loader's own constants, so they follow when
 * a limit changes.
 */
#include "support/real_game.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/ads_setup.h"
#include "app/demo_runner.h"
#include "app/level_picker.h"
#include "platform/analytics/event_log.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "scene/game_scene.h"
#include "scene/levels/level_file.h"
#include "support/gl.h"
#include "support/source_assets.h"

namespace fs = std::filesystem;

namespace support {

RealGame::RealGame(const RealGameSetup& setup) {
  // The folder made here belongs to ownDir_ and lasts as long as this object. One the caller names
  // is created if missing and left in place, so a second run can start from what the first stored.
  if (setup.dataDir.empty()) {
    ownDir_.emplace("real-game");
    dir_ = ownDir_->path();
  } else {
    dir_ = setup.dataDir;
    fs::create_directories(dir_);
  }
  // Written before the engine and the scene exist, so the stored value is already there when they
  // start.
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
    // Set before the window opens. It changes the whole process's environment and is not put back,
    // so later windows and child processes see it too.
    setenv("CARGORUN_VSYNC", "0", 1);
    // This scope ends with the block, so it covers only the opening of the window; attaching the
    // renderer below takes a scope of its own.
    GlDriverScope driver;
    window = app::WindowBackend::open(o, &error);
    if (!window) return;
    // Tests and benches measure and check frames, not the wait between them.
    window->unpaced();
  }
  scene = std::make_unique<eng::Scene>();
  // The assignment and the test share one statement: an empty string means success, and anything
  // else stays in `error` for ok() to report.
  if (error = app::installEngine(*scene, o); !error.empty()) return;
  // Without ads, `settings` keeps its default values, and those are what the game options below
  // receive.
  if (!setup.ads.empty()) settings = app::installAds(*scene, o, dir_, assets);
  if (window) {
    GlDriverScope driver;
    if (error = window->attach(*scene, setup.renderScale); !error.empty()) return;
  }
  game::GameOptions g;
  g.assetsDir = assets.string();
  g.levelsDir = (setup.levelsDir.empty() ? assets / "levels" : setup.levelsDir).string();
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
  // Looked up last because the object comes from buildGameScene; this line relies on that scene
  // having an object with exactly this name and component.
  gc_ = scene->find("GameController")->getComponent<GameController>();
}

// The explicit resets matter for ownDir_ as well: it is declared after `scene`, so by member order
// alone the temporary folder would be removed first, while the scene that uses it still existed.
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
  // The frame runs even when no such button was found, so each call moves the game on by one step.
  frames(1);
  return ok;
}

nlohmann::json RealGame::summary() {
  nlohmann::json j;
  game::addSummary(*scene, j);
  return j;
}

std::vector<std::string> RealGame::finish() {
  // These three point into the scene and would dangle after the reset. The game cannot be stepped
  // or pressed after this; the window, if there is one, stays until the destructor.
  gc_ = nullptr;
  ui = nullptr;
  renderer = nullptr;
  scene.reset();
  return eventsIn(eventsFile());
}

std::vector<std::string> eventsIn(const fs::path& file) {
  std::vector<std::string> out;
  for (eng::EventLine& e : eng::EventLog::read(file)) out.push_back(std::move(e.event));
  return out;
}

// Only standard output is collected. *status gets the raw value of pclose, not the plain exit
// code: on Linux a command that exits with 1 gives 256. Zero still means success, and -1 also
// stands for a pipe that could not be opened.
std::string runCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  // The output is drained before pclose waits for the command, since a command blocked on a full
  // pipe would never end. Appending by count keeps zero bytes.
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// Throws a parse error when the last line is not JSON, for example after a run that stopped early.
nlohmann::json lastJsonLine(const std::string& output) {
  return nlohmann::json::parse(lastLine(output));
}

QuietLog::QuietLog() { eng::devlog::setStderr(false); }
// Turns stderr on whatever it was before, so when two of these are nested the end of the inner one
// already ends the quiet.
QuietLog::~QuietLog() { eng::devlog::setStderr(true); }

namespace {

// Rolling ground from x -10 to the end of the longest course, in `points` points.
nlohmann::json rollingGround(size_t points, float endX) {
  nlohmann::json g = nlohmann::json::array();
  // N points have N - 1 intervals between them, so at least two points are needed. With endX 90
  // and 101 points the step is 100 / 100 = 1.
  const float step = (endX + 10) / static_cast<float>(points - 1);
  for (size_t i = 0; i < points; ++i) {
    // The last point is set to endX itself, so that rounding in the steps cannot leave the ground
    // short of it.
    const float x = i + 1 == points ? endX : -10 + step * static_cast<float>(i);
    // Gentle waves (slope under 0.2), flat near the spawn point.
    const float y = x < 20 ? 0 : 2 * std::sin((x - 20) * 0.05f);
    g.push_back({x, y});
  }
  return g;
}

nlohmann::json baseLevel(size_t points) {
  // The ground runs 16 past the finish, so it ends at kMaxCourseLength - 4, just inside the limit.
  const float finish = levels::kMaxCourseLength - 20;
  return {{"name", "Limits"},
          {"theme", "summer"},
          {"surface", "grass"},
          {"ground", rollingGround(points, finish + 16)},
          {"finish", finish}};
}

}  // namespace

std::string levelWithGround(size_t groundPoints) { return baseLevel(groundPoints).dump(); }

std::string levelAtLimits() {
  nlohmann::json lv = baseLevel(levels::kMaxGroundPoints);
  const float finish = lv["finish"].get<float>();
  // Gaps 4 wide every 60 m from x 200, each with a bridge over it.
  nlohmann::json gaps = nlohmann::json::array(), props = nlohmann::json::array();
  // Gap 0 spans 200 to 204 with its bridge at 202, gap 1 spans 260 to 264 with its bridge at 262.
  for (size_t i = 0; i < levels::kMaxGaps; ++i) {
    const float x0 = 200 + 60 * static_cast<float>(i);
    gaps.push_back({x0, x0 + 4});
    props.push_back({{"kind", "bridge"}, {"x", x0 + 2}});
  }
  // The rest: loose crates, signs and logs beside the road and rocks behind it.
  const char* kinds[] = {"crate", "sign", "log", "rock"};
  // The bridges count towards kMaxProps too, so this loop starts after them and only fills what is
  // left.
  for (size_t i = props.size(); i < levels::kMaxProps; ++i) {
    float x = 30 + (finish - 60) * static_cast<float>(i) / levels::kMaxProps;
    // Props stand on the ground: one that would fall near a gap goes midway
    // to the next.
    const float along = x - 200;
    const float lastGap = 60 * static_cast<float>(levels::kMaxGaps - 1);
    if (along > -5 && along < lastGap + 9) {
      // Adding 60 keeps the remainder positive just before the first gap: x 197 gives along -3 and
      // rel 57.
      const float rel = std::fmod(along + 60, 60.0f);
      // Positions from 5 before a gap's start to 9 after it are moved. The + 5 counts the stretch
      // before a gap with that gap: x 257 and x 262 both go to 200 + 60 + 30 = 290.
      if (rel < 9 || rel > 55) x = 200 + 60 * std::floor((along + 5) / 60) + 30;
    }
    const char* kind = kinds[i % 4];
    nlohmann::json p = {{"kind", kind}, {"x", x}, {"z", i % 4 == 3 ? 8 : 5}};
    // Index 0 of the four kinds is the crate, so only crates are loose.
    if (i % 4 == 0) p["dynamic"] = true;
    props.push_back(p);
  }
  nlohmann::json water = nlohmann::json::array();
  for (size_t w = 0; w < levels::kMaxWaterBodies; ++w) {
    // Body w = 1 covers x 2000 to 2050, and its floating props start at 2005, one every 2.5. Their
    // z of -10 lies inside the water's -40 to -4.
    const float x0 = 1000 * static_cast<float>(w + 1);
    nlohmann::json floating = nlohmann::json::array();
    for (size_t k = 0; k < levels::kMaxFloatingProps; ++k)
      floating.push_back({{"kind", k % 2 ? "buoy" : "crate"},
                          {"x", x0 + 5 + 2.5f * static_cast<float>(k)},
                          {"z", -10}});
    water.push_back({{"x0", x0},
                     {"x1", x0 + 50},
                     {"level", -3},
                     {"z0", -40},
                     {"z1", -4},
                     {"style", "sea"},
                     {"floating", floating}});
  }
  // Landmarks of every kind along the whole course.
  nlohmann::json scenery = nlohmann::json::array();
  // The kinds repeat in order while z cycles from 5 to 13, so neighbours differ in depth.
  for (size_t i = 0; i < levels::kMaxScenery; ++i)
    scenery.push_back({{"kind", levels::kSceneryKinds[i % std::size(levels::kSceneryKinds)]},
                       {"x", 10 + (finish - 20) * static_cast<float>(i) / levels::kMaxScenery},
                       {"z", 5 + static_cast<float>(i % 9)}});
  lv["gaps"] = gaps;
  lv["props"] = props;
  lv["water"] = water;
  lv["scenery"] = scenery;
  return lv.dump();
}

void writeLevelsWith(const std::filesystem::path& dir, const std::string& level2) {
  fs::create_directories(dir);
  // All files are copied first and 02.json is written last; the other way round the copy would
  // replace `level2`. A folder used before is fine, as existing files are overwritten. Each pass
  // also sets the engine's assets folder.
  for (int n = 1; n <= levels::kLevelFileCount; ++n)
    fs::copy_file(fs::path(useSourceAssets()) / "levels" / levels::levelFileName(n),
                  dir / levels::levelFileName(n), fs::copy_options::overwrite_existing);
  writeText(dir / "02.json", level2);
}

}  // namespace support
