// Any bytes as settings.json, through everything the game logs of it: the
// loader's messages and a press of the privacy link. The ad
// key as written (eng::kShortestSecretKey or longer), valid or not, never
// reaches the log.
//
// The check is differential, so a finding is a real copy of the key: the same
// file with every copy of the key's text changed (letters and digits rotated
// in their class, so validity holds) must log the original key exactly as
// often. A key that merely matches fixed message text shows in both runs alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/log.h"
#include "platform/device/settings.h"
#include "platform/device/system_device.h"

namespace {

using json = nlohmann::json;

char rotate(char c) {
  auto in = [&](char lo, char hi) {
    return c >= lo && c <= hi ? lo + (c - lo + 1) % (hi - lo + 1) : -1;
  };
  for (auto [lo, hi] : {std::pair{'0', '9'}, {'a', 'f'}, {'g', 'z'}, {'A', 'Z'}})
    if (int r = in(lo, hi); r >= 0) return static_cast<char>(r);
  return c;
}

// Every string value in `j` with `from` replaced by `to` (field names stay).
void replaceIn(json& j, const std::string& from, const std::string& to) {
  if (j.is_string()) {
    std::string& s = j.get_ref<std::string&>();
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  } else if (j.is_structured()) {
    for (auto& v : j) replaceIn(v, from, to);
  }
}

// What the game logs for this settings text: loading it, then the privacy
// link pressed (the game opens only the URL the loader took).
std::string logged(const std::string& text) {
  eng::devlog::Capture capture;
  const eng::Settings s = eng::logSettingsLoad(eng::parseSettings(text, "fuzz.json"), "fuzz.json");
  eng::DeviceOptions d;
  d.lang = "en";
  d.launcher = &eng::SystemDevice::logOnlyOpenUrl;
  eng::SystemDevice device(std::move(d));
  if (!s.privacyPolicyUrl.empty()) device.openUrl(s.privacyPolicyUrl);
  std::string out;
  for (const std::string& line : capture.lines()) out += line + "\n";
  return out;
}

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos;
       at = hay.find(needle, at + needle.size()))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (eng::devlog::setStderr(false), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  logged(text);  // any bytes: never a crash
  json doc = json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("adAppKey") || !doc["adAppKey"].is_string()) return 0;
  const std::string key = doc["adAppKey"].get<std::string>();
  std::string other = key;
  for (char& c : other) c = rotate(c);
  if (key.size() < eng::kShortestSecretKey || other == key) return 0;
  json changed = doc;
  replaceIn(changed, key, other);
  const auto dump = [](const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  if (count(logged(dump(doc)), key) > count(logged(dump(changed)), key)) std::abort();
  return 0;
}
