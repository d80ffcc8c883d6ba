#pragma once
// The Device: locale from SDL (else the POSIX locale variables), reachability
// and URLs from the platform (os_services.h: the desktop's interface list and
// SDL_OpenURL, or the browser's). The
// decisions are plain functions so they can be checked without a machine of
// each kind.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/device.h"

namespace eng {

// A language tag or POSIX locale ("ru", "ru-RU", "ru_RU.UTF-8") names Russian.
bool localeIsRussian(std::string_view locale);
// From LC_ALL, then LC_MESSAGES, then LANG (POSIX precedence); empty and
// unset variables are skipped. nullopt when none is set.
std::optional<bool> russianFromEnvironment(const std::function<const char*(const char*)>& getenvFn);
// override "ru"/"en" wins; else the first of SDL's preferred locales; else the
// environment; else not Russian.
bool decideRussian(std::string_view langOverride, const std::vector<std::string>& sdlLocales,
                   const std::function<const char*(const char*)>& getenvFn);

struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  bool hasAddress = false;  // an IPv4 or IPv6 address
};
// Reachable through a local network when one interface is up, not loopback
// and has an address; a LAN without internet counts.
Reachability reachabilityOf(const std::vector<NetInterface>& interfaces);
std::vector<NetInterface> systemInterfaces();

// http:// or https:// (any case), a host, and no spaces or control bytes.
bool isOpenableUrl(std::string_view url);
// A URL as the log may show it: the query and fragment become "?…" and "#…"
// and user info before the host goes, since any of them can carry a key or a
// password. Takes any text, URL or not.
std::string urlForLog(std::string_view url);

// $XDG_DATA_HOME/cargorun when that is an absolute path, else
// $HOME/.local/share/cargorun (the password database's home when HOME is unset).
std::filesystem::path defaultDataDir(const std::function<const char*(const char*)>& getenvFn);
// Creates the folder (and parents) and proves a file can be made in it. ""
// when it is usable, else one line saying why.
std::string prepareDataDir(const std::filesystem::path& dir);
// prepareDataDir; false and a log line when the folder is not usable.
bool ensureDir(const std::filesystem::path& dir);

struct DeviceOptions {
  std::string lang;  // "", "ru", "en"
  bool offline = false;
  std::filesystem::path dataDir;
  // Starts the browser; default osOpenUrl. Headless runs log instead.
  std::function<bool(const std::string&)> launcher;
};

class SystemDevice : public Device {
 public:
  explicit SystemDevice(DeviceOptions options);
  bool isRussianLocale() const override { return russian_; }
  Reachability reachability() const override;
  bool openUrl(const std::string& url) override;
  const std::filesystem::path& dataDir() const override { return options_.dataDir; }

  // The launcher of a headless run: logs the URL (as urlForLog shows it).
  static bool logOnlyOpenUrl(const std::string& url);
  static std::vector<std::string> sdlPreferredLocales();

 private:
  DeviceOptions options_;
  bool russian_;
};

}  // namespace eng
