// The HUD, the result panel, the level map and the system message.
#include "scene/screens.h"

#include <functional>
#include <string>
#include <vector>

#include "flow/CounterFlash.h"
#include "flow/GameController.h"
#include "flow/Lvl_Button.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"
#include "vehicle/Player.h"
#include "voice/SkipHint.h"

namespace game {
namespace {

using eng::Color;
using eng::GameObject;
using eng::Vec2;

// --- UI helpers -------------------------------------------------------------

GameObject& uiObject(eng::Scene& s, const std::string& name, GameObject* parent, Vec2 anchor,
                     Vec2 pos, Vec2 size) {
  GameObject& o = s.createObject(name, parent);
  o.addComponent<eng::RectTransform>().place(anchor, pos, size);
  return o;
}

// Where the object goes on a narrow (upright) canvas, in the portrait
// reference's pixels.
void narrow(GameObject& o, Vec2 anchor, Vec2 pos, Vec2 size) {
  o.getComponent<eng::RectTransform>()->placeNarrow(anchor, pos, size);
}

// Fills its parent less a margin, so it follows the parent on either layout.
void fill(GameObject& o, float margin) {
  o.getComponent<eng::RectTransform>()->stretch({0, 0}, {1, 1}, {margin, margin},
                                                {-margin, -margin});
}

eng::Image& image(GameObject& o, Color c, const std::string& sprite = "") {
  auto& img = o.addComponent<eng::Image>();
  img.color = c;
  img.sprite = sprite;
  return img;
}

eng::Text& text(eng::Scene& s, const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos,
                Vec2 size, const std::string& str, float fontSize, Color c = {1, 1, 1, 1}) {
  GameObject& o = uiObject(s, name, parent, anchor, pos, size);
  auto& t = o.addComponent<eng::Text>();
  t.text = str;
  t.fontSize = fontSize;
  t.color = c;
  t.raycastTarget = false;
  return t;
}

// A button: coloured image, label, and its press/release/click.
GameObject& button(eng::Scene& s, const std::string& name, GameObject* parent, Vec2 anchor,
                   Vec2 pos, Vec2 size, const std::string& label, Color c,
                   const std::string& sprite, std::function<void()> onClick,
                   std::function<void()> onPress = {}, std::function<void()> onRelease = {}) {
  GameObject& o = uiObject(s, name, parent, anchor, pos, size);
  image(o, c, sprite);
  auto& b = o.addComponent<eng::Button>();
  b.onClick = std::move(onClick);
  b.onPress = std::move(onPress);
  b.onRelease = std::move(onRelease);
  if (!label.empty()) {
    auto& t =
        text(s, name + "_label", &o, {0.5f, 0.5f}, {0, 0}, size, label, size.y > 80 ? 30 : 24);
    t.color = {1, 1, 1, 1};
    // A label that fills the face edge to edge reads as spilling over it.
    fill(t.gameObject(), 8);
  }
  return o;
}

const Color kButtonBlue{0.15f, 0.4f, 0.75f, 0.9f};
const Color kButtonGreen{0.2f, 0.6f, 0.3f, 0.95f};
const Color kButtonGrey{0.35f, 0.35f, 0.4f, 0.9f};
const Color kPanelPause{0.08f, 0.1f, 0.16f, 0.92f};

}  // namespace

// --- HUD --------------------------------------------------------------------

eng::Ref<GameObject> buildHud(const Wiring& w) {
  eng::Scene& scene = w.scene;
  GameController& gc = w.gc;
  GameObject& hud = uiObject(scene, "HUD", nullptr, {0.5f, 0.5f}, {0, 0}, {0, 0});
  hud.getComponent<eng::RectTransform>()->stretch({0, 0}, {1, 1});
  // The handlers touch only the shared pedal flags, so this Player of the
  // HUD's own, outside the scene, drives whichever vehicle is live.
  auto pedals = std::make_shared<::Player>();
  auto pedal = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size, const std::string& label,
                   Color c, const char* sprite, void (::Player::*down)(), void (::Player::*up)()) {
    return button(
               scene, name, &hud, anchor, pos, size, label, c, sprite, {},
               [pedals, down] { (pedals.get()->*down)(); }, [pedals, up] { (pedals.get()->*up)(); })
        .ref();
  };
  gc.b_gas = pedal("b_gas", {1, 0}, {-110, 140}, {150, 220}, w.tr("ГАЗ", "GAS"),
                   {0.2f, 0.65f, 0.3f, 0.9f}, "pedal_gas", &::Player::GasDown, &::Player::GasUp);
  gc.b_brake =
      pedal("b_brake", {0, 0}, {110, 140}, {150, 220}, w.tr("ТОРМОЗ", "BRAKE"),
            {0.75f, 0.2f, 0.2f, 0.9f}, "pedal_brake", &::Player::BrakeDown, &::Player::BrakeUp);
  // Wide enough for its word at the smallest text size on a small screen.
  gc.b_handBrake = pedal("b_handBrake", {1, 0}, {-300, 90}, {180, 110}, w.tr("РУЧНИК", "HANDBRAKE"),
                         {0.8f, 0.55f, 0.15f, 0.9f}, "pedal_handbrake", &::Player::HandBrakeDown,
                         &::Player::HandBrakeUp);
  // Upright: the pedals stay in the thumbs' corners, larger, and the
  // handbrake between them.
  narrow(*gc.b_gas, {1, 0}, {-100, 150}, {160, 240});
  narrow(*gc.b_brake, {0, 0}, {100, 150}, {160, 240});
  narrow(*gc.b_handBrake, {1, 0}, {-300, 100}, {196, 120});
  gc.b_pause = button(scene, "b_pause", &hud, {1, 1}, {-60, -55}, {90, 80}, "II", kButtonBlue,
                      "button", w.call(&GameController::Pause))
                   .ref();
  narrow(*gc.b_pause, {1, 1}, {-55, -50}, {86, 76});
  gc.b_mini_restart = button(scene, "b_mini_restart", &hud, {1, 1}, {-160, -55}, {90, 80}, "↻",
                             kButtonBlue, "button", w.call(&GameController::Restart))
                          .ref();
  narrow(*gc.b_mini_restart, {1, 1}, {-150, -50}, {86, 76});
  gc.b_skipLevel = button(scene, "b_skipLevel", &hud, {1, 1}, {-320, -55}, {200, 80},
                          w.tr("Пропустить ▶", "Skip ▶"), {0.55f, 0.3f, 0.75f, 0.9f}, "button",
                          w.call(&GameController::SkipLevel_ADS))
                       .ref();
  narrow(*gc.b_skipLevel, {1, 1}, {-290, -50}, {170, 76});
  GameObject& counter = uiObject(scene, "box_current", &hud, {0, 1}, {120, -55}, {200, 80});
  image(counter, {0.1f, 0.1f, 0.12f, 0.6f}, "panel");
  narrow(counter, {0, 1}, {110, -50}, {190, 76});
  gc.boxCurrText =
      &text(scene, "boxCurrText", &counter, {0.5f, 0.5f}, {0, 0}, {200, 80}, "0/0", 34);
  fill(gc.boxCurrText->gameObject(), 4);
  counter.addComponent<CounterFlash>();
  gc.box_current = counter.ref();
  // Upright, the top row is full: the mirror goes below it.
  GameObject& mirror = uiObject(scene, "backMirror", &hud, {0.5f, 1}, {0, -65}, {330, 100});
  image(mirror, {0.05f, 0.05f, 0.05f, 1}, "mirror").raycastTarget = false;
  narrow(mirror, {0.5f, 1}, {0, -150}, {300, 100});
  gc.backMirror = mirror.ref();

  GameObject& timerObj = uiObject(scene, "timer", nullptr, {0, 1}, {120, -125}, {200, 40});
  auto& timerText = timerObj.addComponent<eng::Text>();
  timerText.text = "";
  timerText.fontSize = 24;
  timerText.raycastTarget = false;
  narrow(timerObj, {0, 1}, {110, -112}, {190, 36});
  gc.timer = timerObj.ref();
  gc.textLevel = &text(scene, "textLevel", nullptr, {0.5f, 1}, {0, -140}, {400, 40}, "", 28);
  narrow(gc.textLevel->gameObject(), {0.5f, 1}, {0, -228}, {400, 40});
  // Below the caption and the level's name, above the truck.
  GameObject& soundOn = uiObject(scene, "text_SoundOn", nullptr, {0.5f, 1}, {0, -230}, {600, 50});
  narrow(soundOn, {0.5f, 1}, {0, -325}, {600, 50});
  auto& soundOnText = soundOn.addComponent<eng::Text>();
  soundOnText.fontSize = 34;
  soundOnText.color = {1, 0.95f, 0.3f, 1};
  soundOnText.raycastTarget = false;
  soundOn.setActive(false);
  gc.ShowHud(false);
  return soundOn.ref();
}

TutorialCaptions buildTutorialCaptions(const Wiring& w) {
  eng::Scene& scene = w.scene;
  GameObject& sub = uiObject(scene, "text_Subtitle", nullptr, {0.5f, 0}, {0, 215}, {760, 80});
  image(sub, {0.05f, 0.06f, 0.1f, 0.7f}, "panel").raycastTarget = false;
  narrow(sub, {0.5f, 0}, {0, 335}, {680, 110});
  fill(text(scene, "text_Subtitle_label", &sub, {0.5f, 0.5f}, {0, 0}, {730, 74}, "", 26)
           .gameObject(),
       6);
  sub.setActive(false);
  // Beside the truck, not over it: the player is about to watch it move.
  GameObject& go = uiObject(scene, "text_Go", nullptr, {0.5f, 0.5f}, {-390, 40}, {320, 120});
  image(go, {0.05f, 0.06f, 0.1f, 0.75f}, "panel").raycastTarget = false;
  // Upright the truck fills the width: above it.
  narrow(go, {0.5f, 0.5f}, {0, 160}, {320, 120});
  fill(text(scene, "text_Go_label", &go, {0.5f, 0.5f}, {0, 0}, {300, 110}, "", 72,
            {0.45f, 1, 0.45f, 1})
           .gameObject(),
       5);
  go.setActive(false);
  return {sub.ref(), go.ref()};
}

// --- level title ------------------------------------------------------------

namespace {

// The level's name under the caption for a few seconds after each level
// start: full for kHold, then a fade. It goes at once when the drive ends
// (map or result panel), so it never sits over a result.
class LevelTitle : public eng::Component {
 public:
  static constexpr float kHold = 2.5f, kFade = 1.0f;
  eng::Ref<GameController> gc;
  eng::Ref<eng::Text> label;
  std::vector<std::string> names;  // by level index
  void Update() override {
    GameController* c = gc.get();
    eng::Text* t = label.get();
    if (!c || !t) return;
    GameObject& o = t->gameObject();
    if (c->levelStarts != seen_) {
      seen_ = c->levelStarts;
      const int i = c->lvl - 1;
      t->text = i >= 0 && i < static_cast<int>(names.size()) ? names[i] : "";
      t->fadeAlpha(1, 0);
      age_ = 0;
      o.setActive(!t->text.empty());
      return;
    }
    if (!o.activeSelf()) return;
    const bool driveOver =
        (c->map && c->map->activeSelf()) || (c->panel_WinLoose && c->panel_WinLoose->activeSelf());
    const bool fading = age_ >= kHold;
    age_ += time().deltaTime;
    if (driveOver || age_ >= kHold + kFade) {
      o.setActive(false);
    } else if (!fading && age_ >= kHold) {
      t->fadeAlpha(0, kFade);
    }
  }

 private:
  int seen_ = 0;
  float age_ = 0;
};

}  // namespace

void buildLevelTitle(const Wiring& w, const std::shared_ptr<const Courses>& courses) {
  GameObject& holder = uiObject(w.scene, "levelTitle", nullptr, {0.5f, 1}, {0, -181}, {640, 40});
  narrow(holder, {0.5f, 1}, {0, -272}, {640, 44});
  auto& t = text(w.scene, "levelName", &holder, {0.5f, 0.5f}, {0, 0}, {640, 40}, "", 32,
                 {1, 0.93f, 0.7f, 1});
  fill(t.gameObject(), 0);
  t.gameObject().setActive(false);
  auto& title = holder.addComponent<LevelTitle>();
  title.gc = w.gcRef;
  title.label = &t;
  for (const levels::Level& l : courses->data)
    title.names.push_back(w.russian && !l.nameRu.empty() ? l.nameRu : l.name);
}

// --- result panel -----------------------------------------------------------

namespace {

// While the panel serves as the pause panel (its resume button shows then)
// it hides what belongs to a result: a pause has no rating and no next level.
// A result wears its outcome: a win green with gold stars, a loss red with
// silver ones, so two earned stars never read as a partial win.
class ResultLook : public eng::Component {
 public:
  std::vector<eng::Ref<GameObject>> resultOnly;
  eng::Ref<GameObject> resume;
  eng::Ref<GameController> gc;
  eng::Ref<eng::Image> panel;
  eng::Ref<eng::Text> title, boxes, rule;
  std::vector<eng::Ref<eng::Image>> stars;
  bool russian = false;

  void Update() override {
    GameObject* r = resume.get();
    const GameController* c = gc.get();
    if (!r || !c) return;
    const bool paused = r->activeSelf();
    for (const auto& o : resultOnly)
      if (GameObject* g = o.get()) g->setActive(!paused);
    if (auto* b = boxes.get()) b->text = resultBoxesText(russian, c->resultBoxes, c->resultTarget);
    const int look = paused ? 0 : (c->resultWon ? 1 : 2);
    if (look == look_) return;
    look_ = look;
    const Color panels[3] = {
        kPanelPause, {0.07f, 0.26f, 0.13f, 0.94f}, {0.32f, 0.08f, 0.09f, 0.94f}};
    const Color titles[3] = {{1, 1, 1, 1}, {1, 0.85f, 0.25f, 1}, {1, 0.62f, 0.58f, 1}};
    if (auto* p = panel.get()) p->color = panels[look];
    if (auto* t = title.get()) t->color = titles[look];
    const Color starColour = look == 2 ? Color{0.78f, 0.8f, 0.86f, 1} : Color{1, 0.8f, 0.15f, 1};
    for (const auto& st : stars)
      if (auto* i = st.get()) i->color = starColour;
  }

 private:
  int look_ = -1;
};

}  // namespace

void buildResultPanel(const Wiring& w) {
  eng::Scene& scene = w.scene;
  GameController& gc = w.gc;
  // Below the level caption and above the pedals, so the caption over the
  // drive stays whole while a result or the pause shows.
  GameObject& panel =
      uiObject(scene, "panel_WinLoose", nullptr, {0.5f, 0.5f}, {0, -40}, {640, 400});
  eng::Image& panelImage = image(panel, kPanelPause, "panel");
  gc.panel_WinLoose = panel.ref();
  gc.labelWinLoose = &text(scene, "labelWinLoose", &panel, {0.5f, 1}, {0, -48}, {600, 64}, "", 48);
  gc.label_level =
      &text(scene, "label_level", &panel, {0, 1}, {50, -48}, {80, 60}, "", 34, {0.8f, 0.85f, 1, 1});
  eng::Text& boxesLine =
      text(scene, "resultBoxes", &panel, {0.5f, 1}, {0, -105}, {600, 40}, "", 32);
  eng::Text& ruleLine = text(scene, "resultRule", &panel, {0.5f, 0}, {0, 123}, {600, 30},
                             resultRuleText(w.russian), 22, {0.85f, 0.88f, 0.95f, 1});
  GameObject& stars = uiObject(scene, "stars", &panel, {0.5f, 0.5f}, {0, 5}, {420, 130});
  const Color gold{1, 0.8f, 0.15f, 1}, starGrey{0.45f, 0.45f, 0.5f, 1};
  eng::Ref<GameObject>* golden[3] = {&gc.star1, &gc.star2, &gc.star3};
  eng::Ref<GameObject>* greys[3] = {&gc.star1grey, &gc.star2grey, &gc.star3grey};
  std::vector<eng::Ref<eng::Image>> starImages;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "star" + std::to_string(i + 1);
    const Vec2 at{(i - 1) * 130.0f, i == 1 ? 12.0f : 0.0f};
    GameObject& st = uiObject(scene, name, &stars, {0.5f, 0.5f}, at, {110, 110});
    eng::Image& goldImage = image(st, gold, "star");
    goldImage.raycastTarget = false;
    starImages.emplace_back(&goldImage);
    *golden[i] = st.ref();
    GameObject& g = uiObject(scene, name + "grey", &stars, {0.5f, 0.5f}, at, {110, 110});
    image(g, starGrey, "star").raycastTarget = false;
    *greys[i] = g.ref();
  }
  gc.b_restart =
      button(scene, "b_restart", &panel, {0.5f, 0}, {-210, 60}, {180, 80},
             w.tr("Заново", "Restart"), kButtonBlue, "button", w.call(&GameController::Restart))
          .ref();
  button(scene, "b_map", &panel, {0.5f, 0}, {0, 60}, {180, 80}, w.tr("Карта", "Map"), kButtonBlue,
         "button", w.call(&GameController::OpenMap));
  gc.b_next =
      button(scene, "b_next", &panel, {0.5f, 0}, {210, 60}, {180, 80}, w.tr("Дальше", "Next"),
             kButtonGreen, "button", w.call(&GameController::NextLevel))
          .ref();
  gc.b_close =
      button(scene, "b_close", &panel, {0.5f, 0.5f}, {0, 20}, {260, 90},
             w.tr("Продолжить", "Resume"), kButtonGreen, "button", w.call(&GameController::Close))
          .ref();
  gc.b_close->setActive(false);
  auto& look = panel.addComponent<ResultLook>();
  look.resultOnly = {stars.ref(), gc.b_next, boxesLine.gameObject().ref(),
                     ruleLine.gameObject().ref()};
  look.resume = gc.b_close;
  look.gc = w.gcRef;
  look.panel = &panelImage;
  look.title = gc.labelWinLoose;
  look.boxes = &boxesLine;
  look.rule = &ruleLine;
  look.stars = starImages;
  look.russian = w.russian;
  // The skip-for-video line is heard when the panel shows a loss (voice/SkipHint.h).
  voice::attachSkipHint(panel);
  panel.setActive(false);
}

// --- level map --------------------------------------------------------------

namespace {

class SoundLabel : public eng::Component {
 public:
  eng::Ref<GameController> gc;
  eng::Ref<eng::Text> label;
  std::string on, off;
  void Update() override {
    const GameController* c = gc.get();
    if (eng::Text* t = label.get(); t && c) t->text = c->soundOn ? on : off;
  }
};

}  // namespace

void buildLevelMap(const Wiring& w, const std::shared_ptr<const Courses>& courses) {
  eng::Scene& scene = w.scene;
  GameController& gc = w.gc;
  GameObject& mapObj = uiObject(scene, "map", nullptr, {0.5f, 0.5f}, {0, 0}, {0, 0});
  mapObj.getComponent<eng::RectTransform>()->stretch({0, 0}, {1, 1});
  image(mapObj, {0.12f, 0.2f, 0.3f, 1}, "map");
  gc.map = mapObj.ref();
  narrow(text(scene, "mapTitle", &mapObj, {0.5f, 1}, {0, -70}, {800, 70},
              w.tr("Выбери уровень", "Choose a level"), 46)
             .gameObject(),
         {0.5f, 1}, {0, -90}, {680, 70});
  const Color seasonColours[3] = {
      {0.3f, 0.62f, 0.3f, 1}, {0.45f, 0.65f, 0.85f, 1}, {0.8f, 0.5f, 0.2f, 1}};
  const char* openSprites[3] = {"level_summer", "level_winter", "level_autumn"};
  for (int i = 0; i < kLevelCount; ++i) {
    const int row = i / 10, col = i % 10;
    const std::string name = std::to_string(i + 1);
    // Level 1 responds from the start (a first run loads no progress), so it
    // never wears the padlock: an entry looks locked only while it is.
    GameObject& entry =
        button(scene, name, &mapObj, {0.5f, 0.5f}, {(col - 4.5f) * 112.0f, 120.0f - row * 130.0f},
               {96, 96}, "", seasonColours[row], i == 0 ? openSprites[row] : "level_locked", {});
    // Upright: rows of five, a season's two rows together, larger tiles.
    const int nrow = i / 5, ncol = i % 5;
    narrow(entry, {0.5f, 0.5f},
           {(ncol - 2) * 130.0f, 330.0f - nrow * 128.0f - static_cast<float>(row) * 28.0f},
           {112, 112});
    fill(text(scene, "level" + name + "_number", &entry, {0.5f, 0.5f}, {0, 0}, {96, 96}, name, 36)
             .gameObject(),
         0);
    auto& lb = entry.addComponent<Lvl_Button>();
    lb.openedColor = openSprites[row];
    lb.lockedColor = "level_locked";
    lb.gc = w.gcRef;
    eng::Ref<Lvl_Button> lbRef = &lb;
    entry.getComponent<eng::Button>()->onClick = [lbRef, courses, i] {
      if (!courses->problem[i].empty()) {
        eng::devlog::write("level " + std::to_string(i + 1) +
                           " cannot be played: " + courses->problem[i]);
        return;
      }
      if (auto* l = lbRef.get()) l->Press();
    };
    // Only level 1 responds before any progress is loaded.
    entry.getComponent<eng::Button>()->interactable = i == 0;
    gc.levelsUi.push_back(entry.ref());
  }
  // Sound on and off, kept across runs; its label says the state it is in.
  GameObject& sound = button(scene, "b_sound", &mapObj, {1, 1}, {-120, -70}, {200, 70}, " ",
                             kButtonGrey, "button", w.call(&GameController::ToggleSound));
  // Upright the title takes the top row's width: the control goes under it.
  narrow(sound, {0.5f, 1}, {0, -185}, {240, 64});
  auto& soundLabel = sound.addComponent<SoundLabel>();
  soundLabel.gc = w.gcRef;
  soundLabel.label = sound.findDescendant("b_sound_label")->getComponent<eng::Text>();
  soundLabel.on = w.tr("Звук: вкл", "Sound: on");
  soundLabel.off = w.tr("Звук: выкл", "Sound: off");
  GameObject& resetButton = button(scene, "b_reset", &mapObj, {0, 0}, {120, 60}, {200, 70},
                                   w.tr("Сбросить", "Reset"), kButtonGrey, "button", {});
  narrow(resetButton, {0, 0}, {120, 60}, {200, 70});
  // Wide enough for the Russian word at the smallest text size.
  narrow(button(scene, "b_privacy", &mapObj, {1, 0}, {-170, 60}, {300, 70},
                w.tr("Конфиденциальность", "Privacy policy"), kButtonGrey, "button",
                w.call(&GameController::PrivacyPolicy)),
         {1, 0}, {-180, 60}, {330, 70});
  // Reset only asks. Built after the entries and the map's controls, the
  // question covers them all: nothing else on the map takes a press meanwhile.
  GameObject& confirm = uiObject(scene, "resetConfirm", &mapObj, {0.5f, 0.5f}, {0, 0}, {0, 0});
  eng::Ref<GameObject> confirmRef = confirm.ref();
  resetButton.getComponent<eng::Button>()->onClick = [confirmRef] {
    if (GameObject* c = confirmRef.get()) c->setActive(true);
  };
  confirm.getComponent<eng::RectTransform>()->stretch({0, 0}, {1, 1});
  image(confirm, {0, 0, 0, 0.6f});
  GameObject& box = uiObject(scene, "resetConfirmBox", &confirm, {0.5f, 0.5f}, {0, 0}, {620, 300});
  image(box, {0.08f, 0.1f, 0.16f, 0.96f}, "panel");
  text(scene, "resetConfirmLabel", &box, {0.5f, 1}, {0, -80}, {580, 70},
       w.tr("Сбросить весь прогресс?", "Reset all progress?"), 38);
  auto closeConfirm = [confirmRef] {
    if (GameObject* c = confirmRef.get()) c->setActive(false);
  };
  const auto reset = w.call(&GameController::ResetProgress);
  // The confirming control sits away from where Reset was, so a double tap
  // on Reset never answers yes.
  button(scene, "b_reset_yes", &box, {0.5f, 0}, {140, 75}, {200, 80}, w.tr("Да", "Yes"),
         kButtonGrey, "button", [reset, closeConfirm] {
           reset();
           closeConfirm();
         });
  button(scene, "b_reset_no", &box, {0.5f, 0}, {-140, 75}, {200, 80}, w.tr("Нет", "No"),
         kButtonBlue, "button", closeConfirm);
  confirm.setActive(false);
}

// --- system message ---------------------------------------------------------

// Built after the other screens, so it shows above everything.
void buildSystemMessage(const Wiring& w) {
  // Below the mirror, the level caption and the level's name, so a notice
  // fading out never lies over them.
  GameObject& popup = uiObject(w.scene, "systemMesage", nullptr, {0.5f, 1}, {0, -265}, {620, 90});
  narrow(popup, {0.5f, 1}, {0, -400}, {620, 90});
  image(popup, {1, 1, 1, 1}, "panel").raycastTarget = false;
  w.gc.systemNesageLabel = &text(w.scene, "systemNesageLabel", &popup, {0.5f, 0.5f}, {0, 0},
                                 {600, 80}, "", 32, Color::rgba8(241, 255, 0));
  fill(w.gc.systemNesageLabel->gameObject(), 10);
  w.gc.systemMesage = popup.ref();
  popup.setActive(false);
}

}  // namespace game
