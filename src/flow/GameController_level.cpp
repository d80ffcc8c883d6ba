// Level start, restart and next level, with the per-level cargo layout.
#include <string>

#include "camera/kx_simpleCamFollow.h"
#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"
#include "vehicle/Player.h"

void GameController::SpawnVehicle() {
  const eng::Template& tpl = *PlayerPrefab;
  eng::GameObject* at = posPlayer.get();
  const eng::Vec3 where = at ? at->position() : eng::Vec3{kSpawnX, kSpawnY, kSpawnZ};
  Player = scene().spawn(tpl, where, tpl.rotation).ref();
  if (eng::GameObject* cam = Camera.get())
    if (auto* follow = cam->getComponent<kx_simpleCamFollow>()) follow->target = Player;
}

void GameController::ApplyCargoLayout(bool atLevelStart) {
  const int kept = cargoSetForLevel(need_lvl);
  if (kept < 0) return;
  eng::GameObject* v = Player.get();
  auto* p = v ? v->getComponent<::Player>() : nullptr;
  if (!p) return;
  for (int i = 0; i < static_cast<int>(p->cargos.size()); ++i) {
    eng::GameObject* set = p->cargos[i].get();
    if (!set) continue;
    if (i == kept) {
      // The tutorial timeline reveals level 1's load itself.
      if (!(atLevelStart && need_lvl == 0)) set->setActive(true);
    } else {
      scene().destroy(*set);
    }
  }
}

int GameController::CountLoad() const {
  // The previous vehicle is still in the scene (destroyed at the end of the
  // frame) with its boxes active and tagged: they are not in play. Most
  // frames nothing is dying, and the tag index answers alone; it is asked
  // again only once an object is made, freed, switched or retagged.
  const eng::Scene& sc = scene();
  if (!sc.destroysPending()) {
    if (loadEpoch_ != sc.liveEpoch() || loadTags_ != sc.tagVersion()) {
      loadCounted_ = static_cast<int>(sc.countWithTag("Box"));
      loadEpoch_ = sc.liveEpoch();
      loadTags_ = sc.tagVersion();
    }
    return loadCounted_;
  }
  int n = 0;
  for (eng::GameObject* b : scene().findAllWithTag("Box")) {
    eng::GameObject* o = b;
    while (o && !o->destroyRequested()) o = o->parent();
    if (!o) ++n;
  }
  return n;
}

void GameController::StartLevel() {
  if (need_lvl < 1 || need_lvl > kLevelCount) {
    // A map entry named other than by a level number: there is no such level.
    eng::devlog::write("StartLevel: нет уровня " + std::to_string(need_lvl));
    return;
  }
  ShowDownBanner();
  h = 0;
  m = 0;
  s = 0;
  need_lvl -= 1;
  jokeNow = true;
  EnabelParalax();
  Report("Открыл уровень: " + std::to_string(lvl));
  createAmbSound = true;
  for (const auto& l : levels) Show(l, false);
  if (need_lvl < static_cast<int>(levels.size())) {
    if (buildLevel) buildLevel(need_lvl);
    Show(levels[need_lvl], true);
  }
  SpawnVehicle();
  // A tutorial left for the map does not carry over into another level.
  tutorial = need_lvl == 0;
  ApplyCargoLayout(true);
  if (need_lvl >= kFirstVideoLevelIndex && need_lvl < kLevelCount) ShowAd();
  const int load = CountLoad();
  boxCurrent = static_cast<float>(load);
  boxCurrForWin = static_cast<float>(load);
  boxCrash = false;
  SetCounterText();
  scene().setTimeScale(1);
  if (eng::Text* t = textLevel.get()) t->text = "Уровень " + std::to_string(lvl);
  ++levelStarts;
  Show(map, false);
  Show(panel_WinLoose, false);
  ShowHud(!tutorial);
  if (tutorial) {
    if (eng::GameObject* r = b_mini_restart.get())
      if (auto* b = r->getComponent<eng::Button>()) b->interactable = false;
    boxCurrent = 28;
    boxCurrForWin = 28;
    if (openedLevels < 1) openedLevels = 1;
  }
  SetListener(true);
}

void GameController::Restart() {
  Report("Рестарт на уровне: " + std::to_string(lvl));
  h = 0;
  m = 0;
  s = 0;
  ShowHud(true, /*withSkipLevel=*/!tutorial);
  Show(panel_WinLoose, false);
  if (eng::GameObject* v = Player.get()) scene().destroy(*v);
  scene().setTimeScale(1);
  SpawnVehicle();
  ApplyCargoLayout(false);
  SetListener(true);
  eng::devlog::write("Коробок для выйгрыша " + std::to_string(static_cast<int>(boxCurrForWin)));
  boxCurrent = static_cast<float>(CountLoad());
  SetCounterText();
  boxCrash = false;
}

void GameController::NextLevel() {
  if (lvl >= kLevelCount) {
    // After the last level there is no next one: back to the map.
    OpenMap();
    return;
  }
  if (lvl < openedLevels) {
    if (eng::GameObject* v = Player.get()) scene().destroy(*v);
    need_lvl += 2;
    StartLevel();
    return;
  }
  eng::devlog::write("Пройди уровень сначала");
  ShowSystemMessage("Открой уровень сначала", "Открой уровень снаала");
}
