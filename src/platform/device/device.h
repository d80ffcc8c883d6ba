#pragma once
// Device services: UI language, network reachability, opening a URL, the data dir.
#include <filesystem>
#include <string>

namespace eng {

enum class Reachability { NotReachable, ViaCarrierData, ViaLocalArea };

class Device {
 public:
  virtual ~Device() = default;
  // The device UI language is Russian (read once, cached; --lang overrides).
  virtual bool isRussianLocale() const = 0;
  virtual Reachability reachability() const = 0;
  // Only http(s) URLs; started without a shell. false when refused.
  virtual bool openUrl(const std::string& url) = 0;
  virtual const std::filesystem::path& dataDir() const = 0;
};

}  // namespace eng
