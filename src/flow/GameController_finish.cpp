// Finish, star rating, stored progress and the level map.
#include <algorithm>
#include <string>

#include "flow/GameController.h"
#include "flow/Lvl_Button.h"
#include "platform/ads/ad_service.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/device/prefs.h"
#include "platform/ui/ui.h"

std::string resultBoxesText(bool russian, int boxes, int target) {
  const std::string count = std::to_string(boxes) + "/" + std::to_string(target) + " ";
  if (!russian) return count + (target == 1 ? "box" : "boxes");
  // The noun agrees with the number read last, the load.
  const int tens = target % 100, ones = target % 10;
  if (ones == 1 && tens != 11) return count + "коробка";
  if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return count + "коробки";
  return count + "коробок";
}

std::string resultRuleText(bool russian) {
  return russian ? "Все коробки = победа, 3 звезды" : "All boxes = win, 3 stars";
}

void GameController::Finish() {
  // Read before the HUD goes: the level 1 tutorial never shows the control.
  const bool skipOffered = b_skipLevel && b_skipLevel->activeSelf();
  lostWithSkipOffered = false;
  Show(panel_WinLoose, true);
  ShowHud(false);
  Show(b_close, false);
  SetListener(false);
  scene().setTimeScale(0);
  if (eng::GameObject* skid = scene().find("SkidmarksManager(Clone)")) scene().destroy(*skid);
  eng::devlog::write("Всего: " + std::to_string(static_cast<int>(boxCurrent)) +
                     " Нужно: " + std::to_string(static_cast<int>(boxCurrForWin)));
  if (boxCurrent == boxCurrForWin) {
    if (eng::Text* t = labelWinLoose.get()) t->text = "Победа!";
    Report("Победил на уровне: " + std::to_string(lvl));
    // Winning the last level opens nothing: there is no entry past the list,
    // and the count must stay within the levels that exist.
    if (need_lvl + 1 == openedLevels && openedLevels < kLevelCount) {
      if (need_lvl + 1 < static_cast<int>(levelsUi.size())) Show(levelsUi[need_lvl + 1], true);
      openedLevels += 1;
      if (eng::PrefStore* prefs = scene().service<eng::PrefStore>()) {
        // Another game on the same data dir may have opened more meanwhile.
        prefs->raiseInt("openedLevels", openedLevels);
        prefs->save();
      }
    }
  }
  if (boxCurrent < boxCurrForWin) {
    if (eng::Text* t = labelWinLoose.get()) t->text = "Проигрыш :(";
    lostWithSkipOffered = skipOffered;
    Report("Проиграл, но доехал до финиша на уровне: " + std::to_string(lvl));
  }
  resultWon = boxCurrent == boxCurrForWin;
  resultBoxes = static_cast<int>(boxCurrent);
  resultTarget = static_cast<int>(boxCurrForWin);
  // The result panel shows its rating as soon as it opens.
  HowStarUWin();
  // Not under a video: the skip flow finishes while its ad is on screen.
  const eng::AdService* ads = scene().service<eng::AdService>();
  if (!(ads && ads->fullScreenShown())) PlayUiSound(resultWon ? winSound : lossSound);
}

void GameController::HowStarUWin() {
  const float half = boxCurrForWin * 0.5f;
  if (boxCurrent == boxCurrForWin) stars_won = 3;
  if (boxCurrent < boxCurrForWin && boxCurrent >= half) stars_won = 2;
  if (boxCurrent < half) stars_won = 1;
  // Each result shows only its own rating: overlays hidden by an earlier
  // rating come back first.
  Show(star1grey, true);
  Show(star2grey, true);
  Show(star3grey, true);
  if (stars_won >= 1) Show(star1grey, false);
  if (stars_won >= 2) Show(star2grey, false);
  if (stars_won >= 3) Show(star3grey, false);
}

void GameController::LoadParameters() {
  const eng::PrefStore* prefs = scene().service<eng::PrefStore>();
  const int stored = prefs ? prefs->getInt("openedLevels", 0) : 0;
  openedLevels = std::clamp(stored, 0, kLevelCount);
  if (openedLevels != stored)
    eng::devlog::write("openedLevels: сохранено " + std::to_string(stored) + ", взято " +
                       std::to_string(openedLevels));
  for (int i = 0; i < openedLevels && i < static_cast<int>(levelsUi.size()); ++i) {
    eng::GameObject* entry = levelsUi[i].get();
    if (!entry) continue;
    if (auto* lb = entry->getComponent<Lvl_Button>()) lb->ChangeColor();
    if (auto* b = entry->getComponent<eng::Button>()) b->interactable = true;
  }
}

void GameController::OpenMap() {
  LoadParameters();
  Show(map, true);
  SetListener(true);
  if (eng::GameObject* v = Player.get()) scene().destroy(*v);
  // The skid marks go with the vehicle, as at a finish: a level left from the
  // pause panel must not hand its marks on to the next level.
  if (eng::GameObject* skid = scene().find("SkidmarksManager(Clone)")) scene().destroy(*skid);
  ShowDownBanner();
}

void GameController::DeletePrefs() {
  if (eng::PrefStore* prefs = scene().service<eng::PrefStore>()) prefs->deleteAll();
}

void GameController::ResetProgress() {
  DeletePrefs();
  // Progress goes, the player's sound setting stays.
  if (eng::PrefStore* prefs = scene().service<eng::PrefStore>(); prefs && !soundOn) {
    prefs->setInt(kSoundOffKey, 1);
    prefs->save();
  }
  LoadParameters();
  // Level 1 responds on a first run too, before any progress exists.
  for (int i = std::max(openedLevels, 1); i < static_cast<int>(levelsUi.size()); ++i) {
    eng::GameObject* entry = levelsUi[i].get();
    if (!entry) continue;
    if (auto* lb = entry->getComponent<Lvl_Button>()) lb->ShowLocked();
    if (auto* b = entry->getComponent<eng::Button>()) b->interactable = false;
  }
}
