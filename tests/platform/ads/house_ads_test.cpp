#include "platform/ads/house_ads.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "support/files.h"

namespace {

using eng::AdLoading;

// Records the pages it is asked to open.
struct PageDevice : eng::Device {
  std::vector<std::string> opened;
  std::filesystem::path dir;
  bool isRussianLocale() const override { return false; }
  eng::Reachability reachability() const override { return eng::Reachability::ViaLocalArea; }
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  const std::filesystem::path& dataDir() const override { return dir; }
};

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr float kFrame = 1.0f / 60;

struct AdsFixture {
  eng::Scene scene;
  eng::HouseAds* ads = nullptr;

  explicit AdsFixture(AdLoading loading, float delay = 2.0f) {
    eng::HouseAdsDef def;
    def.loading = loading;
    def.loadDelaySeconds = delay;
    def.catalogFile = std::string(CARGORUN_SOURCE_DIR) + "/assets/ads/house_ads.json";
    ads = &eng::HouseAds::install(scene, def);
  }
  eng::UiSystem& ui() { return *scene.service<eng::UiSystem>(); }
  void run(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5f); i < n; ++i) scene.frame(kFrame);
  }
  eng::GameObject* control(const char* name) {
    for (auto& c : ui().controls())
      if (c.name == name) return c.object;
    return nullptr;
  }
};

TEST(HouseAds, InstallsAsTheSceneAdService) {
  AdsFixture f(AdLoading::Instant);
  EXPECT_EQ(f.scene.service<eng::AdService>(), static_cast<eng::AdService*>(f.ads));
}

// What the key does to loading; a bad key is logged once and never shown.
TEST(HouseAds, AKeyThatIsNot48LowercaseHexTurnsAdsOffAndIsNeverLogged) {
  struct Case {
    std::string key;
    bool on;
  } cases[] = {
      {kKey, true},
      {"", false},
      {kKey.substr(1), false},                                      // 47
      {kKey + "0", false},                                          // 49
      {"0123456789ABCDEF0123456789abcdef0123456789abcdef", false},  // upper case
      {"0123456789abcdeg0123456789abcdef0123456789abcdef", false},  // not hex
      {"0123456789abcdef 123456789abcdef0123456789abcdef", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key \"" + c.key + "\"");
    eng::devlog::Capture log;
    AdsFixture f(AdLoading::Instant);
    f.ads->initialise(c.key, eng::kAdInitSet, true);
    f.ads->initialise(c.key, eng::kAdInitSet, true);
    f.run(3);
    EXPECT_EQ(f.ads->adsOn(), c.on);
    EXPECT_EQ(f.ads->isLoaded(eng::kAdBanner), c.on);
    EXPECT_EQ(f.ads->isLoaded(eng::kAdRewardedVideo), c.on);
    EXPECT_EQ(f.ads->show(eng::kAdRewardedVideo), c.on);
    int offLines = 0;
    for (const auto& l : log.lines()) {
      if (!c.key.empty()) {
        EXPECT_EQ(l.find(c.key), std::string::npos) << l;
      }
      if (l.find("ads are off") != std::string::npos) ++offLines;
    }
    // An empty key comes from settings that already reported the problem.
    EXPECT_EQ(offLines, c.on || c.key.empty() ? 0 : 1);
  }
}

// --ads none|instant|normal: when the banner and the video become loaded.
// The load runs on unscaled time, so a game at time scale 0 still gets ads.
TEST(HouseAds, LoadingModesDecideWhenAdsAreLoaded) {
  struct Case {
    AdLoading loading;
    bool atOnce, after1s, after2s;
  } cases[] = {
      {AdLoading::None, false, false, false},
      {AdLoading::Instant, true, true, true},
      {AdLoading::Normal, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.loading));
    AdsFixture f(c.loading, 2.0f);
    f.scene.setTimeScale(0);
    f.ads->initialise(kKey, eng::kAdInitSet, true);
    for (int code : {eng::kAdBanner, eng::kAdBottomBanner, eng::kAdRewardedVideo})
      EXPECT_EQ(f.ads->isLoaded(code), c.atOnce) << code;
    f.run(1);
    EXPECT_EQ(f.ads->isLoaded(eng::kAdRewardedVideo), c.after1s);
    f.run(1.05f);
    EXPECT_EQ(f.ads->isLoaded(eng::kAdBanner), c.after2s);
    EXPECT_EQ(f.ads->isLoaded(eng::kAdRewardedVideo), c.after2s);
    EXPECT_FALSE(f.ads->isLoaded(eng::kAdInitSet));
  }
}

TEST(HouseAds, OnlyTheKindsInTheInitialisationSetAreLoaded) {
  AdsFixture f(AdLoading::Instant);
  f.ads->initialise(kKey, eng::kAdRewardedVideo, true);
  EXPECT_TRUE(f.ads->isLoaded(eng::kAdRewardedVideo));
  EXPECT_FALSE(f.ads->isLoaded(eng::kAdBanner));
  EXPECT_FALSE(f.ads->show(eng::kAdBottomBanner));
  EXPECT_FALSE(f.ads->bannerShown());
}

// The banner sits in a strip below the canvas, so no game control lies under it.
TEST(HouseAds, TheBannerIsAStripAtTheBottomAndTheCanvasEndsAboveIt) {
  AdsFixture f(AdLoading::Instant);
  f.ui().setScreenSize(1280, 720);
  // A game control hugging the bottom edge of the canvas.
  auto& pedal = f.scene.createObject("b_gas");
  pedal.addComponent<eng::RectTransform>().place({1, 0}, {-100, 100}, {150, 150});
  pedal.addComponent<eng::Image>();
  f.ads->initialise(kKey, eng::kAdInitSet, true);
  ASSERT_TRUE(f.ads->show(eng::kAdBottomBanner));
  f.run(kFrame);

  float inset = f.ui().bottomInset();
  EXPECT_NEAR(inset, 0.09f * 720, 1.0f);
  auto* banner = f.control("ad_banner");
  ASSERT_NE(banner, nullptr);
  eng::Rect strip = f.ui().rectOf(*banner);
  EXPECT_NEAR(strip.x, 0, 0.5f);
  EXPECT_NEAR(strip.w, 1280, 0.5f);
  EXPECT_NEAR(strip.y, 720 - inset, 0.5f);
  EXPECT_NEAR(strip.h, inset, 0.5f);
  eng::Rect p = f.ui().rectOf(pedal);
  EXPECT_LE(p.y + p.h, 720 - inset + 0.5f);
  EXPECT_TRUE(f.ads->bannerShown());

  // A second request refreshes the one strip instead of stacking another.
  ASSERT_TRUE(f.ads->show(eng::kAdBottomBanner));
  f.run(kFrame);
  int strips = 0;
  for (auto& c : f.ui().controls())
    if (c.name == "ad_banner") ++strips;
  EXPECT_EQ(strips, 1);

  // The strip follows the screen when it changes size.
  f.ui().setScreenSize(2400, 1080);
  f.run(kFrame);
  EXPECT_NEAR(f.ui().bottomInset(), 0.09f * 1080, 1.0f);
  EXPECT_NEAR(f.ui().rectOf(*f.control("ad_banner")).y, 1080 - f.ui().bottomInset(), 0.5f);
}

// A video plays over a stopped game: the countdown runs on unscaled time, the
// overlay takes every press, the close button appears only when it ends, and
// closing it loads the next video.
TEST(HouseAds, TheVideoCountsDownAtTimeScaleZeroThenClosesByNameAndReloads) {
  AdsFixture f(AdLoading::Normal, 2.0f);
  int gamePresses = 0;
  auto& under = f.scene.createObject("b_restart");
  under.addComponent<eng::RectTransform>().place({0.5f, 0.5f}, {0, 0}, {200, 100});
  under.addComponent<eng::Image>();
  under.addComponent<eng::Button>().onClick = [&] { ++gamePresses; };

  f.ads->initialise(kKey, eng::kAdInitSet, true);
  f.run(2.05f);
  ASSERT_TRUE(f.ads->isLoaded(eng::kAdRewardedVideo));
  f.scene.setTimeScale(0);
  ASSERT_TRUE(f.ads->show(eng::kAdRewardedVideo));
  EXPECT_TRUE(f.ads->videoShown());
  EXPECT_FALSE(f.ads->isLoaded(eng::kAdRewardedVideo));
  EXPECT_FALSE(f.ads->show(eng::kAdRewardedVideo));
  EXPECT_EQ(f.ads->videosShown(), 1);

  f.run(kFrame);
  EXPECT_EQ(f.ads->videoSecondsLeft(), 5);
  EXPECT_FALSE(f.ui().pressByName("b_restart"));
  EXPECT_FALSE(f.ui().pressByName("ad_close"));
  f.run(2);
  EXPECT_EQ(f.ads->videoSecondsLeft(), 3);
  auto* countdown = f.control("ad_countdown");
  ASSERT_NE(countdown, nullptr);
  EXPECT_NE(countdown->getComponent<eng::Text>()->text.find('3'), std::string::npos);
  EXPECT_FALSE(f.ui().pressByName("ad_close"));
  f.run(3);
  EXPECT_EQ(f.ads->videoSecondsLeft(), 0);

  ASSERT_TRUE(f.ui().pressByName("ad_close"));
  f.run(kFrame);
  EXPECT_FALSE(f.ads->videoShown());
  EXPECT_EQ(f.control("ad_video"), nullptr);
  EXPECT_EQ(gamePresses, 0);
  EXPECT_TRUE(f.ui().pressByName("b_restart"));
  f.run(kFrame);
  EXPECT_EQ(gamePresses, 1);

  EXPECT_FALSE(f.ads->isLoaded(eng::kAdRewardedVideo));
  f.run(2.05f);
  EXPECT_TRUE(f.ads->isLoaded(eng::kAdRewardedVideo));
  EXPECT_TRUE(f.ads->show(eng::kAdRewardedVideo));
  EXPECT_EQ(f.ads->videosShown(), 2);
}

// The video says what it is: an ad that can be closed once its countdown
// ends, with no promise of a reward. Its call to action is a button only
// where the ad names a store page, and a press opens that page through the
// device.
TEST(HouseAds, TheVideoIsLabelledAnAdAndItsStoreButtonOpensThePage) {
  support::TempDir dir("ads");
  const std::string ad =
      R"({"title": {"ru": "а", "en": "a"}, "caption": {"ru": "б", "en": "b"},
          "background": [1, 2, 3], "textColor": [4, 5, 6], "seconds": 3)";
  const auto file = support::writeText(
      dir / "ads.json", R"({"banners": [)" + ad + R"(}], "videos": [)" + ad +
                            R"(, "storeUrl": "https://store.test/ferry"}, )" + ad + "}]}");
  for (bool ru : {false, true}) {
    SCOPED_TRACE(ru);
    eng::Scene scene;
    auto device = std::make_shared<PageDevice>();
    scene.setService<eng::Device>(device);
    eng::HouseAdsDef def;
    def.loading = AdLoading::Instant;
    def.catalogFile = file;
    def.russian = ru;
    auto& ads = eng::HouseAds::install(scene, def);
    auto& ui = *scene.service<eng::UiSystem>();
    ads.initialise(kKey, eng::kAdInitSet, true);
    ASSERT_TRUE(ads.show(eng::kAdRewardedVideo));
    scene.frame(kFrame);
    EXPECT_TRUE(ads.fullScreenShown());
    const std::string label = scene.find("ad_countdown")->getComponent<eng::Text>()->text;
    EXPECT_EQ(label, ru ? "Реклама. Закрыть можно через 3 с" : "Ad. You can close it in 3 s");
    ASSERT_NE(scene.find("ad_video_cta"), nullptr);
    EXPECT_EQ(scene.find("ad_video_cta_label")->getComponent<eng::Text>()->text,
              ru ? "Играть бесплатно" : "Play for free");
    ASSERT_TRUE(ui.pressByName("ad_video_cta"));
    scene.frame(kFrame);
    EXPECT_EQ(device->opened, std::vector<std::string>{"https://store.test/ferry"});
    EXPECT_EQ(ads.storeOpens(), 1);
    for (int i = 0; i < 4 * 60; ++i) scene.frame(kFrame);
    ASSERT_TRUE(ui.pressByName("ad_close"));
    scene.frame(kFrame);
    EXPECT_FALSE(ads.fullScreenShown());
    // The next video names no store: nothing looks like a button.
    ASSERT_TRUE(ads.show(eng::kAdRewardedVideo));
    scene.frame(kFrame);
    EXPECT_EQ(scene.find("ad_video_cta"), nullptr);
    EXPECT_EQ(scene.find("ad_video_cta_label"), nullptr);
  }
}

TEST(HouseAds, UnknownCodesAreNeverLoadedOrShown) {
  AdsFixture f(AdLoading::Instant);
  f.ads->initialise(kKey, eng::kAdInitSet, true);
  for (int code : {0, 1, 16, 136, -1}) {
    EXPECT_FALSE(f.ads->isLoaded(code)) << code;
    EXPECT_FALSE(f.ads->show(code)) << code;
  }
  EXPECT_FALSE(f.ads->bannerShown());
  EXPECT_FALSE(f.ads->videoShown());
}

}  // namespace
