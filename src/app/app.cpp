#include "app/app.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "app/ads_setup.h"
#include "app/demo_runner.h"
#include "app/level_picker.h"
#include "app/lifecycle.h"
#include "app/monkey.h"
#include "app/window_backend.h"
#include "camera/camera_rig_scene.h"
#include "platform/ads/ad_service.h"
#include "platform/analytics/event_log.h"
#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/device/file_screen_capture.h"
#include "platform/device/log_file.h"
#include "platform/device/prefs.h"
#include "platform/device/system_device.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/ui_system.h"
#include "platform/window/window.h"
#include "scene/game_scene.h"
#include "scene/levels/level_file.h"
#include "water/water_demo_scene.h"

namespace app {

namespace fs = std::filesystem;

namespace {

const char* env(const char* name) { return std::getenv(name); }

// A run that cannot go on: one line, its quoted text escaped, and exit 2.
int exitWith(const std::string& why) {
  std::cerr << "cargorun: " << eng::escapeControls(why) << std::endl;
  return 2;
}

extern "C" void onStopSignal(int) { requestStop(); }

// Ctrl-C, kill and a closed terminal end the run through the frame loop, so
// the summary and the events are still written. Caught from the very start
// of the run; a signal ignored at launch (nohup) stays ignored.
class StopSignals {
 public:
  StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction now {};
      sigaction(kSignals[i], nullptr, &before_[i]);
      if (before_[i].sa_handler == SIG_IGN) continue;
      now.sa_handler = onStopSignal;
      sigemptyset(&now.sa_mask);
      sigaction(kSignals[i], &now, nullptr);
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &before_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction before_[std::size(kSignals)]{};
};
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
  eng::Input::install(scene);
  eng::PhysicsWorld::install(scene);
  auto& ui = eng::UiSystem::install(scene);
  if (o.screenWidth > 0) ui.setScreenSize(o.screenWidth, o.screenHeight);

  const fs::path dataDir = resolveDataDir(o);
  if (std::string problem = eng::prepareDataDir(dataDir); !problem.empty()) return problem;
  scene.setService<eng::PrefStore>(std::make_shared<eng::PrefStore>(dataDir / "prefs.json"));

  eng::DeviceOptions d;
  d.lang = o.lang;
  d.offline = o.offline;
  d.dataDir = dataDir;
  // A headless run (tests, bots) must not start a browser on the machine.
  const bool windowed = !o.headless;
  if (!windowed) d.launcher = &eng::SystemDevice::logOnlyOpenUrl;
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

std::string refuseStoreFile(const fs::path& file, const fs::path& dataDir) {
  std::error_code ec;
  const fs::path data = fs::weakly_canonical(fs::absolute(dataDir, ec), ec);
  auto isStoreName = [&](const fs::path& p) {
    std::error_code e;
    const fs::path c = fs::weakly_canonical(fs::absolute(p, e), e);
    return !e && !ec && c.parent_path() == data &&
           eng::isPrefStoreFileName("prefs.json", c.filename().string());
  };
  bool refused = isStoreName(file);
  // A symlink, dangling too, that leads to the store; or a hard link to it.
  if (!refused && fs::is_symlink(file, ec)) {
    const fs::path target = fs::read_symlink(file, ec);
    refused = !ec && isStoreName(target.is_absolute() ? target : file.parent_path() / target);
  }
  if (!refused && fs::exists(file, ec) && fs::exists(dataDir / "prefs.json", ec))
    refused = fs::equivalent(file, dataDir / "prefs.json", ec);
  if (!refused) return {};
  return file.string() + " is the progress store or one of its files in " + dataDir.string();
}

nlohmann::json makeSummary(eng::Scene& scene) {
  nlohmann::json j = {{"frames", scene.time().frameCount},
                      {"time", scene.time().time},
                      {"timeScale", scene.timeScale()}};
  game::addSummary(scene, j);
  addAdsSummary(scene, j);
  return j;
}

int checkLevels(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::cerr << "cargorun: --check-levels: " << eng::escapeControls(dir.string())
              << " is not a folder\n";
    return 2;
  }
  auto errors = levels::checkLevelsDir(dir);
  // A message quotes the file's own text: escaped, it cannot pass for a line of ours.
  for (auto& e : errors) std::cerr << eng::escapeControls(e.message()) << "\n";
  if (errors.empty()) std::cout << "levels OK: " << eng::escapeControls(dir.string()) << "\n";
  return errors.empty() ? 0 : 1;
}

// Everything a run holds while its frames go: on the heap, so a host that
// calls the frames itself (a browser) keeps it after start-up returns.
struct AppRun::State {
  explicit State(const AppOptions& options) : o(options), run(options) {}
  AppOptions o;
  // The options in force: a window that cannot open makes the run headless.
  AppOptions run;
  StopSignals stopSignals;
  eng::LogFile logFile;
  fs::path dataDir;
  ScriptPlayer script;
  bool demo = false;
  // The window outlives the scene: the renderer's GL objects go with the scene.
  std::unique_ptr<WindowBackend> window;
  std::unique_ptr<eng::Scene> scene;
  // Why a headless run could not start the level it was asked for.
  std::string notStarted;
  HeadlessBackend headless;
  AppBackend* backend = &headless;
  std::unique_ptr<AppLifecycle> lifecycle;
  std::optional<LifecycleBackend> withLifecycle;
  std::optional<FrameLoop> loop;
  int code = 0;
};

AppRun::AppRun() = default;
AppRun::~AppRun() {
  if (s_ && s_->window && s_->lifecycle) s_->lifecycle->unwatchPlatformEvents();
}

std::variant<int, std::unique_ptr<AppRun>> AppRun::start(const AppOptions& o,
                                                         const fs::path& exeDir,
                                                         const StartOptions& how) {
  std::unique_ptr<AppRun> self(new AppRun());
  self->s_ = std::make_unique<State>(o);
  State& st = *self->s_;
  std::string error;
  st.dataDir = resolveDataDir(o);
  const fs::path& dataDir = st.dataDir;
  // An output file over the progress store would wipe it.
  for (const auto& [option, file] : {std::pair{"--log", &o.logFile}, {"--events", &o.eventsFile}}) {
    if (file->empty()) continue;
    if (std::string why = refuseStoreFile(*file, dataDir); !why.empty()) {
      return exitWith(std::string(option) + ": " + why);
    }
  }
  if (!o.logFile.empty() && !st.logFile.open(o.logFile, &error)) {
    return exitWith(error);
  }

  // The one place the assets folder is decided; every module reads this one.
  const fs::path assets = findAssetsDir(exeDir);
  eng::setAssetsDir(assets);
  if (o.checkLevels) {
    fs::path dir = !o.checkLevelsDir.empty() ? fs::path(o.checkLevelsDir)
                   : !o.levelsDir.empty()    ? fs::path(o.levelsDir)
                                             : assets / "levels";
    return checkLevels(dir);
  }

  if (!o.scriptFile.empty()) {
    ScriptParse p = loadScript(o.scriptFile);
    if (!p.error.empty()) {
      return exitWith(p.error);
    }
    st.script = ScriptPlayer(std::move(p.actions));
  }

  // A run that could not keep progress is no run: say so, in the window's
  // case where the player looks too.
  if (std::string why = eng::prepareDataDir(dataDir); !why.empty()) {
    const int code = exitWith(why);
    if (!o.headless) eng::showErrorMessage("Cargo Run", why);
    return code;
  }

  AppOptions& run = st.run;
  // No display for a windowed run: the careful bot shows the game working headless.
  if (!run.headless) {
    st.window = WindowBackend::open(run, &error);
    if (!st.window) {
      std::cerr << "cargorun: " << eng::escapeControls(error)
                << "; running the headless demo instead" << std::endl;
      run.headless = true;
      st.demo = o.scriptFile.empty() && o.autopilot.empty() && !o.monkeySeed && !o.cameraRig &&
                !o.waterDemo;
      error.clear();
    }
  }
  // A window tries the sound device (silent if none); headless never opens one.
  eng::audio::configure({.headless = run.headless});

  st.scene = std::make_unique<eng::Scene>();
  eng::Scene& scene = *st.scene;
  if (error = installEngine(scene, run); !error.empty()) {
    return exitWith(error);
  }
  const eng::Settings settings = installAds(scene, o, dataDir, assets);
  if (st.window) {
    const float renderScale = o.renderScale.value_or(settings.renderScale);
    if (error = st.window->attach(scene, renderScale); !error.empty()) {
      return exitWith(error);
    }
  }
  game::GameOptions g;
  g.assetsDir = assets.string();
  g.adAppKey = settings.adAppKey;
  g.privacyPolicyUrl = settings.privacyPolicyUrl;
  g.levelsDir = o.levelsDir.empty() ? (assets / "levels").string() : o.levelsDir;
  // The demo is the careful bot playing from level 1.
  const bool demo = st.demo;
  g.autopilot = demo ? "careful" : o.autopilot;
  g.headless = run.headless;
  // --camera-rig and --water-demo: their test scenes stand in for the game.
  if (o.cameraRig) {
    camera_rig::buildCameraRigScene(scene);
  } else if (o.waterDemo) {
    water::buildWaterDemoScene(scene);
  } else {
    game::buildGameScene(scene, g);
    // Headless, the bot's finished drive ends the run by itself.
    if (demo)
      addDemoRunner(scene);
    else if (!run.headless)
      keepResultPanelUp(scene);
    // Headless, nothing would ever end a run whose level did not start (no
    // drive to finish, no player to pick another): it stops, and says why.
    // A window stays on the map.
    if (o.level != 0 || demo) {
      std::function<void(const std::string&)> onFailed;
      if (run.headless)
        onFailed = [&scene, &notStarted = st.notStarted, demo,
                    level = o.level](const std::string& reason) {
          notStarted = (demo ? std::string("the headless demo: ")
                             : "--level " + std::to_string(level) + ": ") +
                       reason;
          scene.requestQuit();
        };
      addLevelPicker(scene, demo ? 1 : o.level, std::move(onFailed));
    }
  }

  // A window on a phone goes to the background and back: frames stop and
  // progress is saved from the platform's event watch (app/lifecycle.h).
  st.lifecycle = std::make_unique<AppLifecycle>(scene);
  if (st.window) {
    st.lifecycle->watchPlatformEvents();
    st.withLifecycle.emplace(*st.window, *st.lifecycle, how.waitInBackground);
    st.backend = &*st.withLifecycle;
  }
  st.loop.emplace(scene, *st.backend, st.script, o.frames);
  return self;
}

bool AppRun::frame() {
  State& st = *s_;
  if (st.o.monkeySeed) {
    // The monkey drives its own loop around the run's backend.
    st.code = runMonkey(*st.scene, *st.backend, st.script, st.o.frames, *st.o.monkeySeed);
    return false;
  }
  return st.loop->step();
}

eng::Scene& AppRun::scene() { return *s_->scene; }

int AppRun::finish() {
  State& st = *s_;
  if (st.window && st.lifecycle) st.lifecycle->unwatchPlatformEvents();
  if (!st.notStarted.empty()) return exitWith(st.notStarted);
  eng::Scene& scene = *st.scene;
  if (st.o.dumpUi)
    if (auto* ui = scene.service<eng::UiSystem>()) {
      // One JSON object a line: only the lines' own breaks stay.
      std::string lines = ui->dumpJsonLines();
      for (size_t at = 0; at < lines.size();) {
        size_t end = std::min(lines.find('\n', at), lines.size());
        std::cout << eng::escapeControls(std::string_view(lines).substr(at, end - at),
                                         eng::EscapeForm::Json)
                  << "\n";
        at = end + 1;
      }
      std::cout << std::flush;
    }
  if (st.o.summary) {
    std::cout.flush();
    // The dump escapes C0 itself; DEL and C1 are left for escapeControls.
    std::cout << eng::escapeControls(makeSummary(scene).dump(
                                         -1, ' ', false, nlohmann::json::error_handler_t::replace),
                                     eng::EscapeForm::Json)
              << std::endl;
  }
  return st.code;
}

int runApp(const AppOptions& o, const fs::path& exeDir) {
  auto started = AppRun::start(o, exeDir);
  if (auto* code = std::get_if<int>(&started)) return *code;
  auto& run = *std::get<std::unique_ptr<AppRun>>(started);
  while (run.frame()) {
  }
  return run.finish();
}

}  // namespace app
