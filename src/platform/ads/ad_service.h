#pragma once
// The advertising service as the game calls it. It fetches, caches and shows
// ads on its own; the game never waits for it.
#include <string>

namespace eng {

// The service's own ad-type codes.
enum AdType : int {
  kAdBanner = 4,
  kAdBottomBanner = 8,
  kAdRewardedVideo = 128,
  kAdInitSet = 136,  // rewarded video + bottom banner
};

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void disableStoragePermissionCheck() = 0;
  virtual void initialise(const std::string& appKey, int adTypes, bool consent) = 0;
  virtual bool isLoaded(int adType) = 0;
  // Returns at once; the ad shows over the game.
  virtual bool show(int adType) = 0;
  // A full-screen ad covers the game now (a video until it is closed).
  virtual bool fullScreenShown() const { return false; }
};

// Has nothing loaded, ever.
class NoAds : public AdService {
 public:
  void disableStoragePermissionCheck() override {}
  void initialise(const std::string&, int, bool) override {}
  bool isLoaded(int) override { return false; }
  bool show(int) override { return false; }
};

}  // namespace eng
