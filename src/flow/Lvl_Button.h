#pragma once
// A level-map entry. Its object's name is its level number ("1" .. "30").
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

class GameController;

class Lvl_Button : public eng::Component {
 public:
  // Sprites of an opened and of a locked entry.
  std::string openedColor;
  std::string lockedColor;
  eng::Ref<GameController> gc;
  // Level number read from the object's name (0 when it is not a number).
  int toLVL = 0;
  std::string thisName;

  void Start() override;
  void SetLvl();
  void ChangeColor();
  // The locked look, for an entry whose progress was reset.
  void ShowLocked();
  // The entry's press: SetLvl then StartLevel. An entry whose name is not a
  // level number only logs, instead of starting a level that does not exist.
  void Press();
};
