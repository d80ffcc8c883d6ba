/*
 * Turns the command line into an AppOptions, or into an exit code with a message for the caller to
 * print. Plain options are written by CLI11 straight into the struct. Numbers, the window size and
 * the render scale arrive as text: a validator tests the text during the parse, and the same parse
 * function reads it again afterwards for the typed value. Help, version and a parse error return
 * early with exitCode set.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/script.h"
#include "platform/device/read_regular_file.h"
#include "platform/device/settings.h"

namespace app {
namespace {

// CLI11's ExistingFile only checks that the path is there; this reads it as
// the game will, so a FIFO or a device is refused here instead of hanging.
CLI::Validator readableFile(std::size_t maxBytes) {
  // CLI11 takes an empty string as a pass and anything else as the error text. The limit is
  // captured by value because the lambda outlives this call.
  return CLI::Validator(
      [maxBytes](std::string& path) -> std::string {
        const eng::RegularFileRead r = eng::readRegularFile(path, maxBytes);
        return r.ok() ? std::string() : r.error;
      },
      "FILE", "readable file");
}

// Decimal digits only: no sign, no 0x, and a leading zero is still decimal
// (CLI11 reads "010" as octal and wraps "-1" round to the largest value).
// nullopt when not a number or beyond `max`, overflow included.
std::optional<uint64_t> parseDecimal(std::string_view s, uint64_t max) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // On overflow from_chars leaves v at 0 and reports it only through ec: without that test
  // 18446744073709551616 would pass as 0.
  if (ec != std::errc() || end != s.data() + s.size() || v > max) return std::nullopt;
  return v;
}

// Both ends are inclusive. The lower one is tested only here, so the read after the parse relies
// on it: "--level 0" is refused by this validator, while parseDecimal("0", 30) gives 0.
CLI::Validator decimal(uint64_t min, uint64_t max, const char* name) {
  return CLI::Validator(
      [=](std::string& s) -> std::string {
        auto v = parseDecimal(s, max);
        if (v && *v >= min) return {};
        // CLI11 puts the option's name in front.
        return "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
               ", not " + s;
      },
      "N", name);
}

// WxH, each side kMinScreenSide..kMaxScreenSide pixels.
std::optional<std::pair<int, int>> parseScreenSize(std::string_view s) {
  auto side = [](std::string_view v) -> std::optional<int> {
    auto n = parseDecimal(v, kMaxScreenSide);
    if (!n || *n < kMinScreenSide) return std::nullopt;
    return static_cast<int>(*n);
  };
  // Splits at the first lowercase x: "1280x720" gives 1280 and 720. In "1280x720x2" the height is
  // "720x2", which the digit test refuses; "x720" fails on its empty width.
  auto x = s.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto w = side(s.substr(0, x)), h = side(s.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return std::pair{*w, *h};
}

const CLI::Validator kScreenSize(
    [](std::string& s) -> std::string {
      if (parseScreenSize(s)) return {};
      return "screen size must be WxH, each side " + std::to_string(kMinScreenSide) + " to " +
             std::to_string(kMaxScreenSide) + " pixels, e.g. 1280x720, not " + s;
    },
    "WxH", "screen size");

// A plain decimal fraction in the render scale's range: "0.7", "1", ".5".
std::optional<float> parseRenderScale(std::string_view s) {
  if (s.empty() || s.size() > 16 || s == ".") return std::nullopt;
  // Read by hand: the browser build's library has no from_chars for floats,
  // and strtof would follow the locale's decimal mark.
  uint64_t digits = 0;  // at most 16 of them: no overflow
  double scale = 1;
  bool point = false;
  for (char c : s) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= '0' && c <= '9') {
      // Collects the digits as one integer and counts the places after the point in scale: "0.75"
      // ends with digits 75 and scale 100, so 0.75.
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      if (point) scale *= 10;
    } else {
      return std::nullopt;
    }
  }
  const double v = static_cast<double>(digits) / scale;
  // The range is tested on the narrowed float, the very value returned: "0.49999999999" has
  // already become 0.5f here.
  if (!eng::isValidRenderScale(static_cast<float>(v))) return std::nullopt;
  return static_cast<float>(v);
}

const CLI::Validator kRenderScale(
    [](std::string& s) -> std::string {
      if (parseRenderScale(s)) return {};
      // The limits in this text are written by hand, while eng::isValidRenderScale decides: change
      // them together.
      return "must be a number from 0.5 to 1 (a share of the window's size), not " + s;
    },
    "F", "render scale");

}  // namespace

// CARGORUN_VERSION must be a string literal, as the two are joined at compile time. There is no
// line break at the end; the --version message adds its own.
std::string versionText() { return "cargorun " CARGORUN_VERSION; }

ParseOutcome parseOptions(int argc, const char* const* argv) {
  ParseOutcome out;
  // CLI11 keeps references to these fields and to the local strings below and fills them during
  // cli.parse. After an error some may already be set, so callers look at exitCode first.
  AppOptions& o = out.options;
  CLI::App cli{"Cargo Run: drive the truck and bring every box to the finish.", "cargorun"};
  cli.set_version_flag("-v,--version", versionText());

  cli.add_flag("--headless", o.headless, "No window or audio device; fixed 1/60 s frames");
  constexpr uint64_t kAny = std::numeric_limits<uint64_t>::max();
  // Numbers are taken as text and read here, decimal only (see parseDecimal).
  std::string frames;
  auto* framesOpt = cli.add_option("--frames", frames, "Stop after N frames")
                        ->check(decimal(0, kAny, "--frames"))
                        ->option_text("N");
  // An empty path is refused because an empty dataDir means "not given": main then makes a
  // temporary folder for a monkey run.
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
  cli.add_option("-s,--screensize", size,
                 "Window size, each side " + std::to_string(kMinScreenSide) + "-" +
                     std::to_string(kMaxScreenSide) + " pixels")
      ->check(kScreenSize)
      ->option_text("WxH");
  std::string renderScale;
  auto* scaleOpt =
      cli.add_option("--render-scale", renderScale,
                     "Draw the world at this share of the window's size (0.5-1), the UI at full")
          ->check(kRenderScale)
          ->option_text("F");

  std::string level;
  auto* levelOpt = cli.add_option("--level", level, "Start level N at once")
                       ->check(decimal(1, 30, "--level"))
                       ->option_text("N (1-30)");
  cli.add_option("--autopilot", o.autopilot, "A bot drives")
      ->check(CLI::IsMember({"careful", "reckless"}))
      ->option_text("careful|reckless");
  cli.add_option("--levels-dir", o.levelsDir, "Level files folder")
      ->check(CLI::ExistingDirectory)
      ->option_text("DIR");
  // The folder is optional, so the string alone cannot show that the option was used;
  // o.checkLevels is taken from count() after the parse.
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
  std::string seed;
  auto* monkey = cli.add_option("--monkey", seed, "Random presses from SEED")
                     ->check(decimal(0, kAny, "--monkey"))
                     ->option_text("SEED");
  // Giving both is a parse error. get_option throws for an unknown name, so both flags must be
  // registered above.
  auto* fs = cli.get_option("--fullscreen");
  fs->excludes(cli.get_option("--windowed"));

  try {
    // CLI11 derives the help and version exceptions from ParseError, so their handlers must come
    // first or --help would end as an error with code 2.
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
    // Keeps the error on one line, even when a quoted argument contains line breaks; the only one
    // left is the closing one added below.
    for (char& c : what)
      if (c == '\n') c = ' ';
    out.message = "cargorun: " + what + "\n";
    return out;
  }
  // Each was checked by its validator, so these reads cannot fail.
  if (framesOpt->count()) o.frames = parseDecimal(frames, kAny);
  // Seed 0 is a real seed: count() tells it apart from no --monkey.
  if (monkey->count()) o.monkeySeed = parseDecimal(seed, kAny);
  // The 30 repeats the validator's upper bound. Raised only there, level 31 would pass the check
  // and become 0 here.
  if (levelOpt->count()) o.level = static_cast<int>(parseDecimal(level, 30).value_or(0));
  o.checkLevels = check->count() > 0;
  if (scaleOpt->count()) o.renderScale = parseRenderScale(renderScale);
  // Needs no count() test: without -s the text is empty, has no x, and the default size stays.
  if (auto wh = parseScreenSize(size)) std::tie(o.screenWidth, o.screenHeight) = *wh;
  return out;
}

}  // namespace app
