/*
 * Turns a map entry's object name into a level number and, on a press, hands that number to the
 * controller and starts the level. The number is read once in Start; Press runs Start itself if
 * needed and refuses numbers outside 1 to kLevelCount.
 */
#include "flow/Lvl_Button.h"

#include <charconv>

#include "flow/GameController.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace {

// Decimal digits only, whole name; 0 otherwise.
int parseLevelNumber(const std::string& name) {
  int v = 0;
  const char* end = name.data() + name.size();
  // The end check refuses a partly numeric name: "12a" stops at the "a" and gives 0.
  auto [p, ec] = std::from_chars(name.data(), end, v);
  if (ec != std::errc() || p != end || name.empty()) return 0;
  return v;
}

}  // namespace

void Lvl_Button::Start() {
  thisName = gameObject().name();
  toLVL = parseLevelNumber(thisName);
}

void Lvl_Button::SetLvl() {
  if (GameController* c = gc.get()) c->need_lvl = toLVL;
}

void Lvl_Button::ChangeColor() {
  if (auto* img = gameObject().getComponent<eng::Image>()) img->sprite = openedColor;
}

void Lvl_Button::ShowLocked() {
  if (auto* img = gameObject().getComponent<eng::Image>()) img->sprite = lockedColor;
}

void Lvl_Button::Press() {
  // A press can come before this entry's first tick.
  if (!started()) Start();
  if (toLVL < 1 || toLVL > kLevelCount) {
    eng::devlog::write("Lvl_Button: \"" + thisName + "\" is not a level number");
    return;
  }
  GameController* c = gc.get();
  if (!c) return;
  // StartLevel takes no argument and reads need_lvl, so the number must be written first.
  SetLvl();
  c->StartLevel();
}
