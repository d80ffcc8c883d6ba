/*
 * Connects a run to its settings and house ads, and later reports the ad state. installAds loads
 * the settings, installs HouseAds into the scene and hands the settings back to the caller;
 * addAdsSummary looks that service up through the scene, so the two functions share nothing else.
 */
#include "app/ads_setup.h"

#include "platform/ads/house_ads.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/ui/ui.h"

namespace app {

eng::Settings installAds(eng::Scene& scene, const AppOptions& o,
                         const std::filesystem::path& dataDir,
                         const std::filesystem::path& assetsDir) {
  const std::filesystem::path file = eng::chooseSettingsFile(o.settingsFile, dataDir, assetsDir);
  eng::Settings settings = eng::loadSettingsLogged(file);

  eng::HouseAdsDef def;
  // The option parser accepts only the three words; anything else is "normal".
  def.loading = eng::parseAdLoading(o.ads).value_or(eng::AdLoading::Normal);
  def.catalogFile = assetsDir / "ads" / "house_ads.json";
  // The Device service must be in the scene before this runs; without one, def.russian keeps its
  // default whatever the locale.
  if (const eng::Device* d = scene.service<eng::Device>()) def.russian = d->isRussianLocale();
  eng::HouseAds::install(scene, def);
  return settings;
}

void addAdsSummary(eng::Scene& scene, nlohmann::json& summary) {
  // Without the service the "ads" key is left out, while "systemMessage" is written in every case,
  // as null when there is no popup or it holds no text.
  if (auto* ads = scene.service<eng::HouseAds>())
    summary["ads"] = {{"on", ads->adsOn()},
                      {"bannerLoaded", ads->isLoaded(eng::kAdBanner)},
                      {"videoLoaded", ads->isLoaded(eng::kAdRewardedVideo)},
                      {"bannerShown", ads->bannerShown()},
                      {"videoShown", ads->videoShown()},
                      {"videoSecondsLeft", ads->videoSecondsLeft()},
                      {"videosShown", ads->videosShown()}};
  // The popup's object name is scene data; find() sees it only while shown.
  const eng::GameObject* popup = scene.find("systemMesage");
  const eng::Text* label = popup ? popup->getComponentInChildren<eng::Text>() : nullptr;
  summary["systemMessage"] = label ? nlohmann::json(label->text) : nlohmann::json(nullptr);
}

}  // namespace app
