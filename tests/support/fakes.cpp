/*
 * Records what the game asks of its device, analytics and ad services so that tests can check the
 * calls and their order. The ad fake logs a call before it answers or passes it on.
 */
#include "support/fakes.h"

#include <algorithm>

namespace support {

bool FakeDevice::openUrl(const std::string& url) {
  opened.push_back(url);
  return true;
}

int FakeAnalytics::count(const std::string& event) const {
  // Counts exact matches of the whole text, so "loaded 12" does not count "loaded 128".
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

int FakeAds::count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void FakeAds::disableStoragePermissionCheck() {
  calls.push_back("disableStorageCheck");
  if (real_) real_->disableStoragePermissionCheck();
}

void FakeAds::initialise(const std::string& key, int types, bool consent) {
  calls.push_back("init " + std::to_string(types) + (consent ? " consent" : ""));
  appKey = key;
  if (real_) real_->initialise(key, types, consent);
}

bool FakeAds::isLoaded(int type) {
  calls.push_back("loaded " + std::to_string(type));
  if (real_) return real_->isLoaded(type);
  if (type == eng::kAdRewardedVideo) return videoLoaded;
  // Without a real service, types other than the video and the banner are reported as not loaded.
  return type == eng::kAdBanner && bannerLoaded;
}

bool FakeAds::show(int type) {
  calls.push_back("show " + std::to_string(type));
  // On its own the fake accepts every show, whatever its loaded flags say.
  return real_ ? real_->show(type) : true;
}

}  // namespace support
