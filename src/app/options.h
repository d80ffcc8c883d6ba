#pragma once
// The command line of cargorun, parsed by CLI11 into AppOptions.
#include <cstdint>
#include <optional>
#include <string>

namespace app {

// -s WxH: each side of the window (or headless, the virtual screen) in pixels.
inline constexpr int kMinScreenSide = 240;
inline constexpr int kMaxScreenSide = 8192;

struct AppOptions {
  bool headless = false;
  std::optional<uint64_t> frames;  // stop after this many frames
  std::string dataDir;             // "" = $XDG_DATA_HOME/cargorun
  std::string lang;                // "", "ru", "en"
  bool offline = false;
  std::string scriptFile;
  std::string logFile;
  std::string eventsFile;  // "" = analytics.jsonl in the data dir (appended)
  bool summary = false;

  // Windowed options: accepted now, used once a window exists.
  bool fullscreen = false;
  bool windowed = false;
  int screenWidth = 0, screenHeight = 0;  // 0: the default size
  // --render-scale: wins over the settings file's.
  std::optional<float> renderScale;

  // Game options, passed through to the scene.
  int level = 0;          // 1..30, 0 = start on the map
  std::string autopilot;  // "", "careful", "reckless"
  std::string levelsDir;
  bool checkLevels = false;
  std::string checkLevelsDir;  // "" = the levels dir in use
  std::string settingsFile;
  std::string ads;  // "", "none", "instant", "normal"
  bool cameraRig = false;
  bool waterDemo = false;
  bool dumpUi = false;
  std::optional<uint64_t> monkeySeed;
};

struct ParseOutcome {
  AppOptions options;
  // Set when the program should exit at once: 0 after --help/--version, 2 on
  // a bad command line. `message` is what to print (stdout for 0, stderr for 2).
  std::optional<int> exitCode;
  std::string message;
};

ParseOutcome parseOptions(int argc, const char* const* argv);
std::string versionText();

}  // namespace app
