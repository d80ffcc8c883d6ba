#pragma once
// The fakes tests put in place of the platform's services: each records what
// the game asked of it and answers as the test sets it.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ads/ad_service.h"
#include "platform/analytics/analytics.h"
#include "platform/device/device.h"
#include "platform/device/screen_capture.h"
#include "platform/vehicle/vehicle_controller.h"

namespace support {

// Locale and network as set; the URLs the game asked to open.
struct FakeDevice : eng::Device {
  bool russian = true;
  eng::Reachability reach = eng::Reachability::ViaLocalArea;
  std::vector<std::string> opened;
  std::filesystem::path dir = std::filesystem::temp_directory_path();

  bool isRussianLocale() const override { return russian; }
  eng::Reachability reachability() const override { return reach; }
  bool openUrl(const std::string& url) override;
  const std::filesystem::path& dataDir() const override { return dir; }
};

struct FakeAnalytics : eng::Analytics {
  std::vector<std::string> events;
  void report(const std::string& event) override { events.push_back(event); }
  int count(const std::string& event) const;
};

// Logs every call ("disableStorageCheck", "init 136 consent", "loaded 128",
// "show 8"). On its own it answers from its flags; in front of a real
// service it passes each call on and answers as that service does.
class FakeAds : public eng::AdService {
 public:
  FakeAds() = default;
  explicit FakeAds(eng::AdService& real) : real_(&real) {}

  bool bannerLoaded = false, videoLoaded = false;
  std::vector<std::string> calls;
  std::string appKey;  // the last key it was initialised with
  int count(const std::string& call) const;

  void disableStoragePermissionCheck() override;
  void initialise(const std::string& key, int types, bool consent) override;
  bool isLoaded(int type) override;
  bool show(int type) override;
  // The real service's answer; without one, what fullScreen says.
  bool fullScreenShown() const override { return real_ ? real_->fullScreenShown() : fullScreen; }
  bool fullScreen = false;

 private:
  eng::AdService* real_ = nullptr;
};

// The names of the captures asked for.
struct FakeCapture : eng::ScreenCapture {
  std::vector<std::string> names;
  void capture(const std::string& name) override { names.push_back(name); }
};

// Pedals held as set.
struct FakePedals : eng::PedalSource {
  bool gas = false, brake = false, hand = false;
  bool gasHeld() const override { return gas; }
  bool brakeHeld() const override { return brake; }
  bool handbrakeHeld() const override { return hand; }
};

}  // namespace support
