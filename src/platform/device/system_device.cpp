/*
 * Answers what the game asks of its machine: whether the locale is Russian, whether a network is
 * up, whether a link opened, and which data folder can be written. The free functions take their
 * facts as arguments and SystemDevice feeds them the real ones, except that the folder functions
 * touch the disk themselves. Language is settled once, in the constructor; reachability is asked
 * again on each call. URLs pass through urlForLog before they reach the log here.
 */
#include "platform/device/system_device.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/core/log.h"
#include "platform/device/os_services.h"
#include "platform/sdl/sdl_library.h"

namespace eng {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is folded, so prefix must already be lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}
}  // namespace

bool localeIsRussian(std::string_view locale) {
  // The length is tested before locale[2] is read, so a bare "ru" never indexes past its end.
  if (!startsWithNoCase(locale, "ru")) return false;
  // "ru" alone or followed by a region, encoding or modifier; not "rup" etc.
  return locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '.' ||
         locale[2] == '@';
}

std::optional<bool> russianFromEnvironment(
    const std::function<const char*(const char*)>& getenvFn) {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenvFn(var);
    // The first non-empty variable settles it even when it is not Russian: LC_ALL=C with
    // LANG=ru_RU.UTF-8 gives false, not nullopt.
    if (v && *v) return localeIsRussian(v);
  }
  return std::nullopt;
}

bool decideRussian(std::string_view langOverride, const std::vector<std::string>& sdlLocales,
                   const std::function<const char*(const char*)>& getenvFn) {
  if (langOverride == "ru") return true;
  if (langOverride == "en") return false;
  // Only the top preference counts: {"en-US", "ru-RU"} is not Russian, and the environment is not
  // consulted.
  if (!sdlLocales.empty()) return localeIsRussian(sdlLocales.front());
  return russianFromEnvironment(getenvFn).value_or(false);
}

Reachability reachabilityOf(const std::vector<NetInterface>& interfaces) {
  for (auto& i : interfaces)
    if (i.up && !i.loopback && i.hasAddress) return Reachability::ViaLocalArea;
  return Reachability::NotReachable;
}

std::string urlForLog(std::string_view url) {
  const size_t cut = url.find_first_of("?#");
  std::string_view head = url.substr(0, cut);
  std::string out;
  const size_t scheme = head.find("://");
  size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t authorityEnd = head.find('/', hostStart);
  // Only the part before the first slash is searched, so an '@' in the path stays. The last '@' is
  // taken, so user info that itself contains one is dropped whole.
  const size_t at = head.substr(0, authorityEnd).rfind('@');
  if (at != std::string_view::npos && at >= hostStart) {
    out.append(head.substr(0, hostStart)).append("…@");
    hostStart = at + 1;
  } else {
    out.append(head.substr(0, hostStart));
  }
  out.append(head.substr(hostStart));
  if (cut != std::string_view::npos) {
    if (url.substr(cut).find('?') != std::string_view::npos) out += "?…";
    if (url.find('#', cut) != std::string_view::npos) out += "#…";
  }
  return out;
}

bool isOpenableUrl(std::string_view url) {
  size_t schemeEnd;
  if (startsWithNoCase(url, "https://"))
    schemeEnd = 8;
  else if (startsWithNoCase(url, "http://"))
    schemeEnd = 7;
  else
    return false;
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and count as
  // control bytes.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  // A host must follow: not empty, not starting with a path, query or fragment.
  return url.size() > schemeEnd && url[schemeEnd] != '/' && url[schemeEnd] != '?' &&
         url[schemeEnd] != '#';
}

std::filesystem::path defaultDataDir(const std::function<const char*(const char*)>& getenvFn) {
  namespace fs = std::filesystem;
  // A relative XDG_DATA_HOME is invalid and ignored.
  if (const char* xdg = getenvFn("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
    return fs::path(xdg) / "cargorun";
  const char* home = getenvFn("HOME");
  std::string h = home && *home ? home : "";
  if (h.empty()) {
    // getpwuid returns storage that a later call may overwrite, so the path is copied into h at
    // once.
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) h = ".";
  return fs::path(h) / ".local" / "share" / "cargorun";
}

std::string prepareDataDir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  if (dir.empty()) return "the data dir is an empty path";
  std::error_code ec;
  // is_symlink looks at the link itself while exists follows it, so both together pick out a
  // dangling link.
  if (fs::is_symlink(dir, ec) && !fs::exists(dir, ec))
    return "cannot create the data dir " + dir.string() + ": a symlink to nothing";
  // The returned bool is no use here: it is false for a folder that already exists, too. The error
  // code and the folder test decide.
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    return "cannot create the data dir " + dir.string() + ": " +
           (ec ? ec.message() : "not a directory");
  }
  // Permission bits do not tell (root, read-only mounts): make a file.
  const std::string probe =
      (dir / (".cargorun-probe-" + std::to_string(::getpid()))).string() + "-XXXXXX";
  std::string name = probe;
  // mkstemp replaces the X's in place, so it needs a writable buffer; name then holds the real
  // file name for unlink.
  int fd = ::mkstemp(name.data());
  if (fd < 0) return "cannot write in the data dir " + dir.string() + ": " + std::strerror(errno);
  ::close(fd);
  ::unlink(name.c_str());
  return {};
}

bool ensureDir(const std::filesystem::path& dir) {
  const std::string problem = prepareDataDir(dir);
  if (!problem.empty()) devlog::write(problem);
  return problem.empty();
}

// options_ is declared before russian_, so it is already filled when the language is decided; the
// parameter has been moved from by then. SDL is asked only when no language was given.
SystemDevice::SystemDevice(DeviceOptions options)
    : options_(std::move(options)),
      russian_(decideRussian(
          options_.lang, options_.lang.empty() ? sdlPreferredLocales() : std::vector<std::string>{},
          [](const char* n) { return std::getenv(n); })) {
  if (!options_.launcher) options_.launcher = &osOpenUrl;
}

Reachability SystemDevice::reachability() const {
  if (options_.offline) return Reachability::NotReachable;
  return osReachability();
}

bool SystemDevice::openUrl(const std::string& url) {
  if (!isOpenableUrl(url)) {
    devlog::write("open URL refused (only http and https): \"" + urlForLog(url) + "\"");
    return false;
  }
  if (!options_.launcher(url)) {
    devlog::write("open URL failed: " + urlForLog(url));
    return false;
  }
  return true;
}

// Returning true makes openUrl report success, as if a browser had started.
bool SystemDevice::logOnlyOpenUrl(const std::string& url) {
  devlog::write("headless: would open " + urlForLog(url));
  return true;
}

std::vector<std::string> SystemDevice::sdlPreferredLocales() {
  std::vector<std::string> out;
  // Headless, SDL is never loaded: the language then comes from the
  // environment (decideRussian), not from loading SDL to ask it.
  const sdl::Api* api = sdl::loadedOrNull();
  if (!api) return out;
  SDL_Locale* list = api->SDL_GetPreferredLocales();
  if (!list) return out;
  // The list ends at an entry whose language is null. The strings are copied out because SDL_free
  // releases the list. The country is left behind, which localeIsRussian does not need.
  for (SDL_Locale* l = list; l->language; ++l) out.emplace_back(l->language);
  api->SDL_free(list);
  return out;
}

}  // namespace eng
