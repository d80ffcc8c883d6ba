// Any bytes as settings.json: problems come back as messages, never a crash;
// what is accepted is valid, and the ad key never shows in a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/device/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const eng::SettingsLoad r = eng::parseSettings(text, "fuzz.json");
  const eng::Settings& s = r.settings;
  if (!s.adAppKey.empty() && !eng::isValidAdAppKey(s.adAppKey)) std::abort();
  if (!s.privacyPolicyUrl.empty() && !eng::isValidPrivacyUrl(s.privacyPolicyUrl)) std::abort();
  for (const std::string& e : r.errors)
    if (e.empty() || e.find("fuzz.json") == std::string::npos) std::abort();

  // The key as written in the file, valid or not, stays out of every message.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_object() && j.contains("adAppKey") && j["adAppKey"].is_string()) {
    const std::string key = j["adAppKey"].get<std::string>();
    if (key.size() >= 8)
      for (const std::string& e : r.errors)
        if (e.find(key) != std::string::npos) std::abort();
  }
  return 0;
}
