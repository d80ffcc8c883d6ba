#pragma once
// The app: turns options into an engine scene with its systems and services,
// builds the game on it, runs frames and reports. main.cpp only parses the
// command line and calls runApp; end-to-end tests call the pieces directly.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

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
  virtual float beginFrame(eng::Scene& scene) = 0;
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
// Runs frames until --frames, a scripted quit, a closed window or SIGINT/SIGTERM.
// maxFrames empty: no limit.
LoopResult runFrames(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
                     std::optional<uint64_t> maxFrames);
// Set by the SIGINT/SIGTERM handler; runFrames ends the run cleanly on it.
void requestStop();

// --check-levels: validates the level files; problems go to stderr. Exit
// code 0 when all are sound, 1 when any is not, 2 when no checker is built in.
int checkLevels(const std::filesystem::path& dir);

// The whole program after the command line: exit code 0, or 2 on a bad
// file. `exeDir` finds the assets.
int runApp(const AppOptions& o, const std::filesystem::path& exeDir);

}  // namespace app
