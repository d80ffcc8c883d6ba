/*
 * Picks a settings file, reads it under a size cap, checks it field by field and logs what was
 * wrong. Each field is judged on its own: a bad one adds a message and keeps its default while the
 * others still load. The fields are linked in one place, where the ad key's text is needed to
 * check the URL. Parsing only collects messages, and writing them to the log is a separate last
 * step.
 */
#include "platform/device/settings.h"

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/device/read_regular_file.h"
#include "platform/device/system_device.h"

namespace eng {
namespace {

bool isHexLower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Only `s` is folded to lower case, so a prefix containing capitals would never match.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// With no '@', '[' or '_' here, user names in a URL, bracketed IPv6 hosts and underscores are all
// refused.
bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

// Names the type and never the value, so it can be used on the ad key. The default branch covers
// the integer, unsigned and floating-point types.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "a string";
    default:
      return "a number";
  }
}

// With no '?' or '#' the search gives npos and substr keeps the whole URL. The length test also
// covers a missing key: its text is empty, and an empty string would be found in any URL.
bool holdsKeyOutsideQuery(std::string_view url, std::string_view key) {
  if (key.size() < kShortestSecretKey) return false;
  return url.substr(0, url.find_first_of("?#")).find(key) != std::string_view::npos;
}

}  // namespace

bool isValidAdAppKey(std::string_view key) {
  if (key.size() != 48) return false;
  for (char c : key)
    if (!isHexLower(c)) return false;
  return true;
}

bool isValidPrivacyUrl(std::string_view url) {
  size_t rest;
  if (startsWithNoCase(url, "https://"))
    rest = 8;
  else if (startsWithNoCase(url, "http://"))
    rest = 7;
  else
    return false;
  // Printable ASCII only: a space or control character could split the
  // command line of whatever opens the browser.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
      return false;
  // For "host:8080/p?q" after the scheme, the authority is "host:8080", the host "host" and the
  // port "8080". Without a colon the host is the whole authority and the port check is skipped.
  std::string_view authority = url.substr(rest);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  std::string_view host = authority.substr(0, authority.find(':'));
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host)
    if (!isHostChar(c)) return false;
  if (host.size() < authority.size()) {
    // A bare colon with no digits is refused. At most five digits reach stol, so it cannot
    // overflow or throw.
    std::string_view port = authority.substr(host.size() + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
      if (c < '0' || c > '9') return false;
    // A TCP port: 1..65535.
    const long n = std::stol(std::string(port));
    if (n < 1 || n > 65535) return false;
  }
  return true;
}

// Both comparisons are false for NaN, so it needs no test of its own.
bool isValidRenderScale(double scale) {
  return scale >= kMinRenderScale && scale <= kMaxRenderScale;
}

SettingsLoad parseSettings(std::string_view json, const std::string& fileName) {
  SettingsLoad out;
  out.fileFound = true;
  // The pointer is empty when the problem is the whole document rather than one field.
  auto error = [&](const std::string& pointer, const std::string& reason) {
    out.errors.push_back(fileName + ": " + pointer + ": " + reason);
  };
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    error("", "not valid JSON");
    return out;
  }
  if (!doc.is_object()) {
    error("", "expected an object, found " + describe(doc));
    return out;
  }

  // The key as written, valid or not: even a mistyped key stays out of the log.
  std::string keyText;
  if (auto it = doc.find("adAppKey"); it != doc.end() && it->is_string())
    keyText = it->get<std::string>();
  if (auto it = doc.find("adAppKey"); it == doc.end()) {
    error("/adAppKey", "missing; ads are off");
  } else if (!it->is_string()) {
    error("/adAppKey", "expected a string, found " + describe(*it) + "; ads are off");
  } else if (!isValidAdAppKey(it->get_ref<const std::string&>())) {
    // The value is never repeated: only its length, which gives nothing away.
    error("/adAppKey", "expected 48 lowercase hexadecimal characters (got " +
                           std::to_string(it->get_ref<const std::string&>().size()) +
                           " characters); ads are off");
  } else {
    out.settings.adAppKey = it->get<std::string>();
  }

  // The order of these tests matters. The message for an invalid URL quotes it, so the key test
  // has to come first, or a malformed URL with the key in its path would put the key in the log.
  if (auto it = doc.find("privacyPolicyUrl"); it == doc.end()) {
    error("/privacyPolicyUrl", "missing; the privacy policy link is off");
  } else if (!it->is_string()) {
    error("/privacyPolicyUrl",
          "expected a string, found " + describe(*it) + "; the privacy policy link is off");
  } else if (const std::string& url = it->get_ref<const std::string&>();
             holdsKeyOutsideQuery(url, keyText)) {
    // The log shows a URL up to its query; a key before it would be shown too.
    error("/privacyPolicyUrl",
          "holds the ad key before its query string; the privacy policy link is off");
  } else if (!isValidPrivacyUrl(url)) {
    // Quoted as JSON, so a newline in the value cannot forge a log line.
    error("/privacyPolicyUrl",
          "expected an http or https URL with a host, found " +
              nlohmann::json(urlForLog(url))
                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
              "; the privacy policy link is off");
  } else {
    out.settings.privacyPolicyUrl = it->get<std::string>();
  }

  // A choice of the player's, not the studio's: missing is no problem.
  if (auto it = doc.find("renderScale"); it != doc.end()) {
    // Whole numbers count too, so 1 is accepted. A value out of range is not clamped: 0.4 leaves
    // the scale at 1, not 0.5. The range is spelled out in the messages, so they must change along
    // with the constants.
    if (!it->is_number()) {
      error("/renderScale", "expected a number from 0.5 to 1, found " + describe(*it) +
                                "; the world is drawn at full size");
    } else if (const double v = it->get<double>(); !isValidRenderScale(v)) {
      error("/renderScale", "expected a number from 0.5 to 1, found " + it->dump() +
                                "; the world is drawn at full size");
    } else {
      out.settings.renderScale = static_cast<float>(v);
    }
  }
  return out;
}

SettingsLoad loadSettings(const std::filesystem::path& file) {
  RegularFileRead read = readRegularFile(file, kSettingsMaxBytes);
  if (read.status == RegularFileRead::Status::NotFound) return {};
  if (!read.ok()) {
    SettingsLoad out;
    out.fileFound = true;
    // The read error already starts with the file's name. The file exists but gave nothing, so
    // fileFound stays true and the log shows this reason instead of "not found".
    out.errors.push_back(read.error + "; ads and the privacy policy link are off");
    return out;
  }
  return parseSettings(read.text, file.string());
}

std::filesystem::path chooseSettingsFile(const std::filesystem::path& explicitFile,
                                         const std::filesystem::path& dataDir,
                                         const std::filesystem::path& assetsDir) {
  // Returned without checking that it exists, so a mistyped path is reported as not found instead
  // of being quietly replaced by another file.
  if (!explicitFile.empty()) return explicitFile;
  std::error_code ec;
  std::filesystem::path own = dataDir / "settings.json";
  // An empty data dir is skipped because the joined path would then point into the current folder.
  // A failed existence check counts as no file. Existence alone decides: a broken file here is
  // still chosen, and nothing is filled in from the assets' copy.
  if (!dataDir.empty() && std::filesystem::exists(own, ec)) return own;
  return assetsDir / "settings.json";
}

Settings loadSettingsLogged(const std::filesystem::path& file) {
  return logSettingsLoad(loadSettings(file), file);
}

// `file` is used only for the not-found line, since each collected error already names its file. A
// missing file comes from loadSettings with no errors, so it logs a single line.
Settings logSettingsLoad(const SettingsLoad& load, const std::filesystem::path& file) {
  if (!load.fileFound)
    devlog::write("settings: " + file.string() +
                  " not found; ads and the privacy policy link are off");
  for (const auto& e : load.errors) devlog::write("settings: " + e);
  return load.settings;
}

}  // namespace eng
