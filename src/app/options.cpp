#include "app/options.h"

#include <CLI/CLI.hpp>
#include <string_view>

#include "app/script.h"
#include "platform/device/read_regular_file.h"
#include "platform/device/settings.h"

namespace app {
namespace {

// CLI11's ExistingFile only checks that the path is there; this reads it as
// the game will, so a FIFO or a device is refused here instead of hanging.
CLI::Validator readableFile(std::size_t maxBytes) {
  return CLI::Validator(
      [maxBytes](std::string& path) -> std::string {
        const eng::RegularFileRead r = eng::readRegularFile(path, maxBytes);
        return r.ok() ? std::string() : r.error;
      },
      "FILE", "readable file");
}

// WxH, each side 10..99999 pixels without a leading zero.
bool isScreenSize(const std::string& s) {
  auto side = [](std::string_view v) {
    if (v.size() < 2 || v.size() > 5 || v[0] == '0') return false;
    for (char c : v)
      if (c < '0' || c > '9') return false;
    return true;
  };
  auto x = s.find('x');
  return x != std::string::npos && side(std::string_view(s).substr(0, x)) &&
         side(std::string_view(s).substr(x + 1));
}

const CLI::Validator kScreenSize(
    [](std::string& s) -> std::string {
      if (!isScreenSize(s)) return "screen size must be WxH, e.g. 1280x720, not " + s;
      return {};
    },
    "WxH", "screen size");

}  // namespace

std::string versionText() { return "cargorun " CARGORUN_VERSION; }

ParseOutcome parseOptions(int argc, const char* const* argv) {
  ParseOutcome out;
  AppOptions& o = out.options;
  CLI::App cli{"Cargo Run: drive the truck and bring every box to the finish.", "cargorun"};
  cli.set_version_flag("-v,--version", versionText());

  cli.add_flag("--headless", o.headless, "No window or audio device; fixed 1/60 s frames");
  uint64_t frames = 0;
  auto* framesOpt = cli.add_option("--frames", frames, "Stop after N frames")
                        ->check(CLI::NonNegativeNumber)
                        ->option_text("N");
  cli.add_option("--data-dir", o.dataDir, "Per-user data folder")
      ->check(CLI::Validator(
          [](std::string& dir) { return dir.empty() ? std::string("empty data dir") : ""; }, "DIR",
          "non-empty path"))
      ->option_text("DIR");
  cli.add_option("--lang", o.lang, "UI language")
      ->check(CLI::IsMember({"ru", "en"}))
      ->option_text("ru|en");
  cli.add_flag("--offline", o.offline, "Network reads as not reachable");
  cli.add_option("--script", o.scriptFile, "Input script (JSON lines)")
      ->check(readableFile(kScriptMaxBytes))
      ->option_text("FILE");
  cli.add_option("--log", o.logFile, "Development log also goes to FILE")->option_text("FILE");
  cli.add_option("--events", o.eventsFile, "Analytics events go to FILE (JSON lines)")
      ->option_text("FILE");
  cli.add_flag("--summary", o.summary, "Print a JSON summary as the last line of stdout");

  cli.add_flag("-f,--fullscreen", o.fullscreen, "Full-screen window");
  cli.add_flag("-w,--windowed", o.windowed, "Window (the default)");
  std::string size;
  cli.add_option("-s,--screensize", size, "Window size")->check(kScreenSize)->option_text("WxH");

  cli.add_option("--level", o.level, "Start level N at once")
      ->check(CLI::Range(1, 30))
      ->option_text("N (1-30)");
  cli.add_option("--autopilot", o.autopilot, "A bot drives")
      ->check(CLI::IsMember({"careful", "reckless"}))
      ->option_text("careful|reckless");
  cli.add_option("--levels-dir", o.levelsDir, "Level files folder")
      ->check(CLI::ExistingDirectory)
      ->option_text("DIR");
  auto* check = cli.add_option("--check-levels", o.checkLevelsDir,
                               "Validate the level files (in DIR) and exit")
                    ->expected(0, 1)
                    ->option_text("[DIR]");
  cli.add_option("--settings", o.settingsFile, "Settings file")
      ->check(readableFile(eng::kSettingsMaxBytes))
      ->option_text("FILE");
  cli.add_option("--ads", o.ads, "Ad service")
      ->check(CLI::IsMember({"none", "instant", "normal"}))
      ->option_text("none|instant|normal");
  cli.add_flag("--camera-rig", o.cameraRig, "Camera preset test scene");
  cli.add_flag("--water-demo", o.waterDemo, "Water demo scene");
  cli.add_flag("--dump-ui", o.dumpUi, "Print the UI controls as JSON lines at exit");
  uint64_t seed = 0;
  auto* monkey = cli.add_option("--monkey", seed, "Random presses from SEED")->option_text("SEED");
  auto* fs = cli.get_option("--fullscreen");
  fs->excludes(cli.get_option("--windowed"));

  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out.exitCode = 0;
    out.message = cli.help();
    return out;
  } catch (const CLI::CallForVersion&) {
    out.exitCode = 0;
    out.message = versionText() + "\n";
    return out;
  } catch (const CLI::ParseError& e) {
    out.exitCode = 2;
    std::string what = e.what();
    for (char& c : what)
      if (c == '\n') c = ' ';
    out.message = "cargorun: " + what + "\n";
    return out;
  }
  if (framesOpt->count()) o.frames = frames;
  if (monkey->count()) o.monkeySeed = seed;
  o.checkLevels = check->count() > 0;
  if (!size.empty()) {
    auto x = size.find('x');
    o.screenWidth = std::stoi(size.substr(0, x));
    o.screenHeight = std::stoi(size.substr(x + 1));
  }
  return out;
}

}  // namespace app
