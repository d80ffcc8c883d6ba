#include "app/app.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "app/ads_setup.h"
#include "app/lifecycle.h"
#include "app/monkey.h"
#include "platform/ads/ad_service.h"
#include "platform/analytics/event_log.h"
#include "platform/core/log.h"
#include "platform/device/file_screen_capture.h"
#include "platform/device/log_file.h"
#include "platform/device/prefs.h"
#include "platform/device/system_device.h"
#ifdef CARGORUN_HAS_INPUT
#include "platform/input/input.h"
#endif
#ifdef CARGORUN_HAS_PHYSICS
#include "platform/physics/physics_world.h"
#endif
#ifdef CARGORUN_HAS_UI
#include "platform/ui/ui_system.h"
#endif
#ifdef CARGORUN_HAS_GAME_SCENE
#include "scene/game_scene.h"
#endif
#ifdef CARGORUN_HAS_CAMERA_RIG
#include "camera/camera_rig_scene.h"
#endif
#ifdef CARGORUN_HAS_WATER_DEMO
#include "water/water_demo_scene.h"
#endif
#ifdef CARGORUN_HAS_WINDOW
#include "app/window_backend.h"
#include "platform/render/material.h"
#endif
#if defined(CARGORUN_HAS_LEVELS) && !defined(CARGORUN_HAS_CHECK_LEVELS)
#include "scene/levels/level_file.h"
#endif

namespace app {

namespace fs = std::filesystem;

namespace {
#ifdef CARGORUN_HAS_WINDOW
constexpr bool kWindowBackend = true;
#else
// The windowed backend (window, renderer) is not part of this build.
constexpr bool kWindowBackend = false;
#endif

const char* env(const char* name) { return std::getenv(name); }

extern "C" void onStopSignal(int) { requestStop(); }
}  // namespace

fs::path resolveDataDir(const AppOptions& o) {
  return o.dataDir.empty() ? eng::defaultDataDir(env) : fs::path(o.dataDir);
}

fs::path findAssetsDir(const fs::path& exeDir) {
  std::error_code ec;
  if (const char* d = env("CARGORUN_DATA"); d && *d) return d;
  for (const fs::path& p : {exeDir / ".." / "share" / "cargorun", exeDir / ".." / ".." / "assets"})
    if (fs::is_directory(p / "levels", ec)) return fs::weakly_canonical(p, ec);
  return CARGORUN_SOURCE_ASSETS;
}

std::string installEngine(eng::Scene& scene, const AppOptions& o) {
  // Systems run in the order added, which is the frame's order.
#ifdef CARGORUN_HAS_INPUT
  eng::Input::install(scene);
#endif
#ifdef CARGORUN_HAS_PHYSICS
  eng::PhysicsWorld::install(scene);
#endif
#ifdef CARGORUN_HAS_UI
  auto& ui = eng::UiSystem::install(scene);
  if (o.screenWidth > 0) ui.setScreenSize(o.screenWidth, o.screenHeight);
#endif

  const fs::path dataDir = resolveDataDir(o);
  eng::ensureDir(dataDir);
  scene.setService<eng::PrefStore>(std::make_shared<eng::PrefStore>(dataDir / "prefs.json"));

  eng::DeviceOptions d;
  d.lang = o.lang;
  d.offline = o.offline;
  d.dataDir = dataDir;
  // A headless run (tests, bots) must not start a browser on the machine.
  const bool windowed = !o.headless && kWindowBackend;
  if (!windowed)
    d.launcher = [](const std::string& url) {
      eng::devlog::write("headless: would open " + url);
      return true;
    };
  scene.setService<eng::Device>(std::make_shared<eng::SystemDevice>(std::move(d)));

  std::string error;
  std::shared_ptr<eng::EventLog> events;
  if (!o.eventsFile.empty()) {
    events = eng::EventLog::open(scene, o.eventsFile, eng::EventLog::Mode::Truncate, &error);
    if (!events) return error;
  } else {
    events = eng::EventLog::open(scene, dataDir / "analytics.jsonl", eng::EventLog::Mode::Append,
                                 &error);
    // The default log is a convenience: without it the game still runs.
    if (!events) eng::devlog::write(error);
  }
  if (events) {
    scene.setService<eng::EventLog>(events);
    scene.setService<eng::Analytics>(events);
  }

  scene.setService<eng::AdService>(std::make_shared<eng::NoAds>());

  auto capture = std::make_shared<eng::FileScreenCapture>(dataDir, windowed);
  scene.setService<eng::FileScreenCapture>(capture);
  scene.setService<eng::ScreenCapture>(capture);
  return {};
}

nlohmann::json makeSummary(eng::Scene& scene) {
  nlohmann::json j = {{"frames", scene.time().frameCount},
                      {"time", scene.time().time},
                      {"timeScale", scene.timeScale()}};
#ifdef CARGORUN_HAS_GAME_SCENE
  game::addSummary(scene, j);
#endif
  addAdsSummary(scene, j);
  return j;
}

int checkLevels(const fs::path& dir) {
#if defined(CARGORUN_HAS_CHECK_LEVELS)
  // The scene's checker decides; it may answer an exit code, a verdict or a list.
  auto r = game::checkLevels(dir.string());
  using R = decltype(r);
  if constexpr (std::is_same_v<R, bool>) {
    return r ? 0 : 1;
  } else if constexpr (std::is_integral_v<R>) {
    return static_cast<int>(r);
  } else {
    for (auto& e : r) std::cerr << e << "\n";
    return r.empty() ? 0 : 1;
  }
#elif defined(CARGORUN_HAS_LEVELS)
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::cerr << "cargorun: --check-levels: " << dir.string() << " is not a folder\n";
    return 2;
  }
  auto errors = levels::checkLevelsDir(dir);
  for (auto& e : errors) std::cerr << e.message() << "\n";
  if (errors.empty()) std::cout << "levels OK: " << dir.string() << "\n";
  return errors.empty() ? 0 : 1;
#else
  std::cerr << "cargorun: --check-levels: not available in this build (" << dir.string()
            << ")\n";
  return 2;
#endif
}

int runApp(const AppOptions& o, const fs::path& exeDir) {
  eng::LogFile logFile;
  std::string error;
  if (!o.logFile.empty() && !logFile.open(o.logFile, &error)) {
    std::cerr << "cargorun: " << error << "\n";
    return 2;
  }

  const fs::path assets = findAssetsDir(exeDir);
  if (o.checkLevels) {
    fs::path dir = !o.checkLevelsDir.empty() ? fs::path(o.checkLevelsDir)
                   : !o.levelsDir.empty()    ? fs::path(o.levelsDir)
                                             : assets / "levels";
    return checkLevels(dir);
  }

  ScriptPlayer script;
  if (!o.scriptFile.empty()) {
    ScriptParse p = loadScript(o.scriptFile);
    if (!p.error.empty()) {
      std::cerr << "cargorun: " << p.error << "\n";
      return 2;
    }
    script = ScriptPlayer(std::move(p.actions));
  }

  // The window outlives the scene: the renderer's GL objects go with the scene.
  AppOptions run = o;
  // No display for a windowed run: the careful bot shows the game working headless.
  bool demo = false;
#ifdef CARGORUN_HAS_WINDOW
  // Shaders by name resolve against the assets in use, windowed or not.
  eng::setShaderAssetsDir(assets.string());
  std::unique_ptr<WindowBackend> window;
  if (!run.headless) {
    window = WindowBackend::open(run, &error);
    if (!window) {
      std::cerr << "cargorun: " << error << "; running the headless demo instead" << std::endl;
      run.headless = true;
      demo = o.scriptFile.empty() && o.autopilot.empty() && !o.monkeySeed && !o.cameraRig && !o.waterDemo;
      error.clear();
    }
  }
#else
  if (!run.headless) eng::devlog::write("no window backend in this build: running headless");
  run.headless = true;
#endif
  (void)demo;

  int code = 0;
  {
    eng::Scene scene;
    if (error = installEngine(scene, run); !error.empty()) {
      std::cerr << "cargorun: " << error << "\n";
      return 2;
    }
    const eng::Settings settings = installAds(scene, o, resolveDataDir(o), assets);
#ifdef CARGORUN_HAS_WINDOW
    if (window) {
      if (error = window->attach(scene); !error.empty()) {
        std::cerr << "cargorun: " << error << "\n";
        return 2;
      }
    }
#endif
#ifdef CARGORUN_HAS_GAME_SCENE
    game::GameOptions g;
    g.assetsDir = assets.string();
    g.adAppKey = settings.adAppKey;
    g.privacyPolicyUrl = settings.privacyPolicyUrl;
    g.levelsDir = o.levelsDir.empty() ? (assets / "levels").string() : o.levelsDir;
    g.startLevel = o.level;
    g.autopilot = o.autopilot;
    g.headless = run.headless;
    g.demo = demo;
#ifdef CARGORUN_HAS_CAMERA_RIG
    // --camera-rig: the camera preset test scene stands in for the game.
    if (o.cameraRig)
      camera_rig::buildCameraRigScene(scene);
    else
#endif
#ifdef CARGORUN_HAS_WATER_DEMO
    // --water-demo: the wave tuning scene stands in for the game.
    if (o.waterDemo)
      water::buildWaterDemoScene(scene);
    else
#endif
      game::buildGameScene(scene, g);
#else
    eng::devlog::write("no game scene in this build: running an empty scene");
#endif

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    HeadlessBackend headless;
    AppBackend* backend = &headless;
#ifdef CARGORUN_HAS_WINDOW
    // A window on a phone goes to the background and back: frames stop and
    // progress is saved from SDL's event watch (app/lifecycle.h).
    AppLifecycle lifecycle(scene);
    std::optional<LifecycleBackend> withLifecycle;
    if (window) {
      watchSdlAppEvents(lifecycle);
      withLifecycle.emplace(*window, lifecycle);
      backend = &*withLifecycle;
    }
#endif
    if (o.monkeySeed)
      code = runMonkey(scene, *backend, script, o.frames, *o.monkeySeed);
    else
      runFrames(scene, *backend, script, o.frames);
#ifdef CARGORUN_HAS_WINDOW
    if (window) unwatchSdlAppEvents(lifecycle);
#endif
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

#ifdef CARGORUN_HAS_UI
    if (o.dumpUi)
      if (auto* ui = scene.service<eng::UiSystem>()) std::cout << ui->dumpJsonLines() << std::flush;
#endif
    if (o.summary) {
      std::cout.flush();
      std::cout << makeSummary(scene).dump(-1, ' ', false,
                                           nlohmann::json::error_handler_t::replace)
                << std::endl;
    }
  }
  return code;
}

}  // namespace app
