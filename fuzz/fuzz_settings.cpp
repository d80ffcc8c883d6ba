// Any bytes as settings.json: problems come back as messages, never a crash,
// and what is accepted is valid. That the ad key never reaches the log is
// fuzz_settings_log's check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

  return 0;
}
