#pragma once
// House ads: the desktop build's ad service. No ad network serves a desktop
// build, so the service shows the studio's own ads from a small catalogue
// (assets/ads/house_ads.json) and behaves as a network SDK does: after
// initialise it loads a banner and a rewarded video on its own, answers
// is-loaded per ad-type code, and show returns at once while the ad runs over
// the game. An Android build puts a network SDK adapter behind the same
// AdService interface instead.
//
// The ads are UI objects (Image, Text, Button), so the renderer draws them and
// scripts press their controls by name:
//   "ad_banner"   strip across the bottom of the screen; the UI canvas is laid
//                 out above it (UiSystem::setBottomInset)
//   "ad_video"    full-screen overlay with a countdown ("ad_countdown"); when
//                 the countdown ends the close button "ad_close" appears. A
//                 video whose ad names a store page has a "Play for free"
//                 button ("ad_video_cta") that opens it through the Device.
// Every timer here runs on unscaled time: a video shown by the skip flow must
// count down while the game's time scale is 0.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/ad_service.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/scene.h"

namespace eng {

class Text;

// --ads none|instant|normal
enum class AdLoading { None, Instant, Normal };
std::optional<AdLoading> parseAdLoading(std::string_view s);

struct HouseAd {
  std::string title, caption;  // in the device's language
  Color background{0, 0, 0, 1};
  Color textColor{1, 1, 1, 1};
  float seconds = 5;  // videos: length of the countdown
  // Videos: the advertised game's store page ("" = none: no call to action).
  std::string storeUrl;
};

struct AdCatalog {
  std::vector<HouseAd> banners, videos;
};

struct AdCatalogLoad {
  AdCatalog catalog;
  // "<file>: <JSON pointer>: <reason>" per problem; any problem empties the catalogue.
  std::vector<std::string> errors;
};

AdCatalogLoad parseAdCatalog(std::string_view json, const std::string& fileName, bool russian);
// The largest catalogue read; the shipped one is a few KiB.
inline constexpr std::size_t kAdCatalogMaxBytes = 1024 * 1024;
AdCatalogLoad loadAdCatalog(const std::filesystem::path& file, bool russian);

struct HouseAdsDef {
  AdLoading loading = AdLoading::Normal;
  // Normal loading: real seconds from initialise (and from a video's close)
  // until the ad is loaded.
  float loadDelaySeconds = 2.0f;
  std::filesystem::path catalogFile;
  bool russian = false;
  // Height of the banner strip as a fraction of the screen height.
  float bannerHeightFraction = 0.09f;
};

class HouseAds : public AdService, public SceneSystem {
 public:
  // Adds the service to the scene as a system and as the AdService.
  static HouseAds& install(Scene& s, HouseAdsDef def);
  HouseAds(Scene& s, HouseAdsDef def);

  // --- AdService -----------------------------------------------------------
  void disableStoragePermissionCheck() override { storageCheck_ = false; }
  // Once per run; later calls are ignored. A key that is not 48 lowercase
  // hexadecimal characters turns ads off (logged once, never the key; an
  // empty key silently, as the settings loader has reported it already).
  void initialise(const std::string& appKey, int adTypes, bool consent) override;
  // 4 and 8 ask for the banner, 128 for the rewarded video.
  bool isLoaded(int adType) override;
  // Banner: shows (or refreshes) the strip. Video: shows the overlay and uses
  // the loaded video up; false when nothing is loaded or a video is on screen.
  bool show(int adType) override;
  bool fullScreenShown() const override { return videoShown(); }

  // --- SceneSystem ---------------------------------------------------------
  void onLateUpdate(Scene& s) override;

  // --- state, for the summary and tests -------------------------------------
  bool initialised() const { return initialised_; }
  bool adsOn() const { return adsOn_; }
  bool storagePermissionCheck() const { return storageCheck_; }
  bool bannerShown() const;
  bool videoShown() const;
  // Whole seconds left on the video's countdown (0 once it has ended).
  int videoSecondsLeft() const;
  int videosShown() const { return videosShown_; }
  int bannersShown() const { return bannersShown_; }
  // What the close button does: removes the overlay and loads the next video.
  void closeVideo();
  // What the call to action does: opens the store page in the browser.
  void openStore(const std::string& url);
  int storeOpens() const { return storeOpens_; }

 private:
  void scheduleVideoLoad();
  void layoutBanner();
  void buildBanner(const HouseAd& ad);
  void buildVideo(const HouseAd& ad);

  Scene* scene_;
  HouseAdsDef def_;
  AdCatalog catalog_;
  bool initialised_ = false;
  bool adsOn_ = false;
  bool storageCheck_ = true;
  int adTypes_ = 0;
  bool bannerLoaded_ = false, videoLoaded_ = false;
  // Unscaled times at which a pending load completes (<0: none pending).
  double bannerDue_ = -1, videoDue_ = -1;
  size_t nextBanner_ = 0, nextVideo_ = 0;
  int videosShown_ = 0, bannersShown_ = 0, storeOpens_ = 0;
  Ref<GameObject> banner_, video_, countdown_, close_;
  Ref<Text> countdownText_;
  double videoEnds_ = 0;
};

}  // namespace eng
