// Ad start-up, the banner and video placements, and skip-for-ad.
#include "flow/GameController.h"
#include "platform/ads/ad_service.h"
#include "platform/core/scene.h"

void GameController::StartAds() {
  if (eng::AdService* ads = scene().service<eng::AdService>()) {
    ads->disableStoragePermissionCheck();
    ads->initialise(adAppKey, eng::kAdInitSet, true);
  }
  invoke("ShowDownBanner", 3);
}

void GameController::ShowDownBanner() {
  eng::AdService* ads = scene().service<eng::AdService>();
  if (ads && ads->isLoaded(eng::kAdBanner)) ads->show(eng::kAdBottomBanner);
}

void GameController::ShowAd() {
  eng::AdService* ads = scene().service<eng::AdService>();
  if (ads && ads->isLoaded(eng::kAdRewardedVideo)) ads->show(eng::kAdRewardedVideo);
}

void GameController::SkipLevel_ADS() {
  if (!isConnected) {
    ShowSystemMessage("Включи Интернет!", "Turn On Yhe INTERNET!",
                      [this] { Report("Пытался пройти уровень за рекламу. Интернета: НЕТ"); });
    return;
  }
  eng::AdService* ads = scene().service<eng::AdService>();
  if (!ads || !ads->isLoaded(eng::kAdRewardedVideo)) {
    ShowSystemMessage("Рекламы нет, попробуй позже", "No ads, try again later",
                      [this] { Report("Пытался пройти уровень за рекламу. Рекламы: НЕТ"); });
    return;
  }
  // The success path, all within this call while the service brings the
  // video up: the same level starts afresh and is won with its full load.
  // need_lvl is the index here, one less than the level number shown.
  Report("Прошел за рекламу уровень: " + std::to_string(need_lvl));
  ShowAd();
  if (eng::GameObject* v = Player.get()) scene().destroy(*v);
  need_lvl += 1;
  StartLevel();
  Show(panel_WinLoose, false);
  ShowHud(true);
  SetListener(true);
  isConnected = false;
  boxCurrent = boxCurrForWin;
  Finish();
}
