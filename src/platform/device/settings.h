#pragma once
// The game's settings, read from settings.json:
//   {"adAppKey": "<48 lowercase hex digits>", "privacyPolicyUrl": "https://...",
//    "renderScale": 0.7}
// Every problem is a message naming the file, the field (a JSON pointer) and
// the reason, never a crash and never the key's value: the key identifies the
// game to the ad service and stays out of logs and screens.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The share of the window's width and height the world is drawn at before it
// is scaled up to fill it; the UI is always drawn at the window's size.
inline constexpr float kMinRenderScale = 0.5f;
inline constexpr float kMaxRenderScale = 1.0f;

struct Settings {
  // "" when missing or invalid: ads stay off.
  std::string adAppKey;
  // "" when missing or invalid: the privacy link does nothing.
  std::string privacyPolicyUrl;
  // Optional; 1 when missing or invalid.
  float renderScale = 1;
};

// A number from kMinRenderScale to kMaxRenderScale (NaN is none).
bool isValidRenderScale(double scale);

struct SettingsLoad {
  Settings settings;
  bool fileFound = false;
  // One line per problem, ready for the development log.
  std::vector<std::string> errors;
};

// Exactly 48 characters, each 0-9 or a-f.
bool isValidAdAppKey(std::string_view key);
// http:// or https:// followed by a host; no spaces or control characters.
bool isValidPrivacyUrl(std::string_view url);

// An adAppKey text this long or longer is kept out of every message, valid or
// not (a mistyped key is still mostly the key); shorter text identifies
// nothing, and keeping it out would refuse ordinary URLs.
inline constexpr std::size_t kShortestSecretKey = 8;

// The largest settings file read (two short strings need far less).
inline constexpr std::size_t kSettingsMaxBytes = 64 * 1024;

// A missing file is not an error (fileFound false, empty settings). Unknown
// fields are ignored so older builds read newer files.
SettingsLoad loadSettings(const std::filesystem::path& file);
SettingsLoad parseSettings(std::string_view json, const std::string& fileName);

// Which file to read: an explicit --settings file wins; else settings.json in
// the data dir if there is one; else the defaults shipped in the assets.
std::filesystem::path chooseSettingsFile(const std::filesystem::path& explicitFile,
                                         const std::filesystem::path& dataDir,
                                         const std::filesystem::path& assetsDir);

// Loads the chosen file and writes each problem to the development log once.
Settings loadSettingsLogged(const std::filesystem::path& file);
// Its second half: logs what `load` (of `file`) found and returns the settings.
Settings logSettingsLoad(const SettingsLoad& load, const std::filesystem::path& file);

}  // namespace eng
