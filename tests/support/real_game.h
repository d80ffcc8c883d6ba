#pragma once
// The real game as the app starts it, in-process: the app's engine and
// services, the house ads when asked, the game's scene from the source tree's
// assets; headless, or in a real window with the renderer. For end-to-end
// tests, soaks and benches.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/window_backend.h"
#include "flow/GameController.h"
#include "platform/core/scene.h"
#include "platform/device/settings.h"
#include "platform/render/gl_renderer.h"
#include "platform/ui/ui_system.h"
#include "support/files.h"

namespace support {

// The command line's options a run is started with, and what it starts from.
struct RealGameSetup {
  std::filesystem::path dataDir;    // "": a fresh one of its own, removed with the game
  std::optional<int> openedLevels;  // stored before the start
  std::string lang;                 // --lang: "" for the device's
  bool offline = false;             // --offline
  std::string ads;                  // --ads: "" leaves the game without ads
  int level = 0;                    // --level: that map entry is pressed after start-up
  std::string autopilot;            // --autopilot
  std::filesystem::path levelsDir;  // --levels-dir: "" for the source tree's
  // A real window of this size, vsync off, with the renderer. The video
  // driver is the caller's to choose (useOffscreenVideo, or a display).
  bool window = false;
  int width = 1280, height = 720;
  bool sound = false;     // the audio device rather than the silent output
  float renderScale = 1;  // --render-scale
};

class RealGame {
 public:
  explicit RealGame(const RealGameSetup& setup = {});
  // The scene, and its GL objects with it, goes before the window.
  ~RealGame();
  RealGame(const RealGame&) = delete;
  RealGame& operator=(const RealGame&) = delete;

  // Started; else `error` says why (no window, an unwritable events file).
  bool ok() const { return error.empty(); }
  const std::filesystem::path& dataDir() const { return dir_; }
  // The run's analytics events, one JSON line each (truncated at the start).
  std::filesystem::path eventsFile() const { return dir_ / "events.jsonl"; }

  // Frames of `dt` game seconds; windowed, each with the window's events
  // before it and the present after it.
  void frames(int n, float dt = app::HeadlessBackend::kStep);
  // A press as a finger makes it, handled in the next frame's UI phase.
  bool press(const std::string& name);
  GameController& gc() { return *gc_; }
  // The game's part of --summary.
  nlohmann::json summary();
  // Ends the run as the app does: the scene goes and every reported event is
  // on disk. Returns the events in order.
  std::vector<std::string> finish();

  std::string error;
  eng::Settings settings;  // as read with the house ads
  std::unique_ptr<app::WindowBackend> window;
  std::unique_ptr<eng::Scene> scene;
  eng::UiSystem* ui = nullptr;
  eng::GlRenderer* renderer = nullptr;  // windowed

 private:
  std::optional<TempDir> ownDir_;
  std::filesystem::path dir_;
  GameController* gc_ = nullptr;
};

// A course file (level 2's, a hill road) at every limit the loader sets, or
// with `groundPoints` points and nothing else over the shipped courses' size.
std::string levelAtLimits();
std::string levelWithGround(size_t groundPoints);
// A copy of the shipped level files in `dir` with `level2` as 02.json.
void writeLevelsWith(const std::filesystem::path& dir, const std::string& level2);

// The "event" of each line of an events file.
std::vector<std::string> eventsIn(const std::filesystem::path& file);

// Runs a shell command: its standard output, and its exit status in *status.
std::string runCommand(const std::string& command, int* status = nullptr);
// The last line of a run's output, where --summary puts its JSON.
nlohmann::json lastJsonLine(const std::string& output);

// Keeps the development log off stderr while it lives.
struct QuietLog {
  QuietLog();
  ~QuietLog();
};

}  // namespace support
