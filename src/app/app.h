#pragma once
// The app: turns options into an engine scene with its systems and services,
// builds the game on it, runs frames and reports. main.cpp only parses the
// command line and calls runApp; end-to-end tests call the pieces directly.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "app/options.h"
#include "app/script.h"
#include "platform/core/scene.h"

namespace app {

// Where frames come from. Headless: a fixed 1/60 s step, no window, no audio
// device. The windowed backend (window, renderer, SDL events) plugs in here.
class AppBackend {
 public:
  virtual ~AppBackend() = default;
  // Before each frame: pump the platform's events into the scene's input.
  // Returns the frame's real step in seconds.
  // kNoFrame: no frame runs this time (a browser tab in the background,
  // whose loop is called again later instead of waiting).
  virtual float beginFrame(eng::Scene& scene) = 0;
  static constexpr float kNoFrame = -1.0f;
  // After the frame ran (present, deliver screenshots).
  virtual void endFrame(eng::Scene&) {}
  // The player closed the window.
  virtual bool closeRequested() const { return false; }
};

class HeadlessBackend : public AppBackend {
 public:
  static constexpr float kStep = 1.0f / 60.0f;
  float beginFrame(eng::Scene&) override { return kStep; }
};

// $XDG_DATA_HOME/cargorun (or ~/.local/share/cargorun) unless --data-dir.
std::filesystem::path resolveDataDir(const AppOptions& o);
// Why an output file (--log, --events) may not be written: it is, or leads
// to, the preference store or one of its files in the data dir. "" if it may.
std::string refuseStoreFile(const std::filesystem::path& file,
                            const std::filesystem::path& dataDir);
// CARGORUN_DATA if set; else next to the binary (../share/cargorun, or
// ../../assets from build/bin); else the source tree's assets/.
std::filesystem::path findAssetsDir(const std::filesystem::path& exeDir);

// Adds the systems in frame order (input, physics, UI) and the services
// (PrefStore, Device, Analytics, AdService, ScreenCapture). "" on success,
// else the reason (an events file that cannot be written).
std::string installEngine(eng::Scene& scene, const AppOptions& o);

// {"frames", "time", "timeScale"} plus the game's own state.
nlohmann::json makeSummary(eng::Scene& scene);

struct LoopResult {
  uint64_t frames = 0;
  enum class End { Frames, Quit, Closed, Interrupted } end = End::Frames;
};
// The loop one frame at a time, for a host that calls it (a browser's
// animation frames) instead of looping itself.
class FrameLoop {
 public:
  FrameLoop(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
            std::optional<uint64_t> maxFrames);
  // Runs the next frame, if any; false once the run has ended.
  bool step();
  const LoopResult& result() const { return r_; }

 private:
  eng::Scene& scene_;
  AppBackend& backend_;
  ScriptPlayer& script_;
  std::optional<uint64_t> maxFrames_;
  LoopResult r_;
  bool ended_ = false;
};

// Runs frames until --frames, a scripted quit, a closed window or SIGINT/SIGTERM.
// maxFrames empty: no limit.
LoopResult runFrames(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
                     std::optional<uint64_t> maxFrames);
// Set by the SIGINT/SIGTERM handler; runFrames ends the run cleanly on it.
void requestStop();

// --check-levels: validates the level files; problems go to stderr. Exit
// code 0 when all are sound, 1 when any is not, 2 when no checker is built in.
int checkLevels(const std::filesystem::path& dir);

// A run set up and ready for its frames, for a host that calls each frame
// (a browser's animation frames); runApp is the loop that calls them itself.
class AppRun {
 public:
  struct StartOptions {
    // In the background a native loop waits for the return; a browser's
    // loop must not block, and skips frames instead.
    bool waitInBackground = true;
  };
  // The run, or the exit code of one that ended before its first frame.
  static std::variant<int, std::unique_ptr<AppRun>> start(const AppOptions& o,
                                                          const std::filesystem::path& exeDir,
                                                          const StartOptions& how);
  static std::variant<int, std::unique_ptr<AppRun>> start(const AppOptions& o,
                                                          const std::filesystem::path& exeDir) {
    return start(o, exeDir, StartOptions{});
  }
  ~AppRun();
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;
  // The next frame; false once the run has ended.
  bool frame();
  // After the last frame: the reports the options ask for; the exit code.
  int finish();
  eng::Scene& scene();

 private:
  AppRun();
  struct State;
  std::unique_ptr<State> s_;
};

// The whole program after the command line: exit code 0, or 2 on a bad
// file. `exeDir` finds the assets.
int runApp(const AppOptions& o, const std::filesystem::path& exeDir);

}  // namespace app
