// The game's scene: camera, controller, HUD, result panel, level map, system
// message, backdrops, 30 courses and the vehicle template.
//
// Contents
//   UI helpers
//   HUD, result panel, map, system message
//   courses and backdrops
//   buildGameScene
//   addSummary
#include "scene/game_scene.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera/kx_simpleCamFollow.h"
#include "flow/GameController.h"
#include "flow/Lvl_Button.h"
#include "flow/Paralax.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "scene/levels/backdrop.h"
#include "scene/levels/course_builder.h"
#include "scene/levels/level_file.h"
#include "scene/vehicle_template.h"
#include "vehicle/FinishCollision.h"
#include "vehicle/Player.h"
#include "voice/voice_lists.h"
#include "scene/levels/autopilot.h"
#include "voice/SkipHint.h"
#include "voice/Tutorial.h"
#include "voice/TutorialSpawner.h"
#include "voice/voice_summary.h"

namespace game {
namespace {

using eng::Color;
using eng::GameObject;
using eng::Vec2;

// --- UI helpers -------------------------------------------------------------

GameObject& uiObject(eng::Scene& s, const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos,
                     Vec2 size) {
  GameObject& o = s.createObject(name, parent);
  o.addComponent<eng::RectTransform>().place(anchor, pos, size);
  return o;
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
GameObject& button(eng::Scene& s, const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos,
                   Vec2 size, const std::string& label, Color c, const std::string& sprite,
                   std::function<void()> onClick, std::function<void()> onPress = {},
                   std::function<void()> onRelease = {}) {
  GameObject& o = uiObject(s, name, parent, anchor, pos, size);
  image(o, c, sprite);
  auto& b = o.addComponent<eng::Button>();
  b.onClick = std::move(onClick);
  b.onPress = std::move(onPress);
  b.onRelease = std::move(onRelease);
  if (!label.empty()) {
    auto& t = text(s, name + "_label", &o, {0.5f, 0.5f}, {0, 0}, size, label, size.y > 80 ? 30 : 24);
    t.color = {1, 1, 1, 1};
  }
  return o;
}

// The live vehicle's Player; the pedal handlers act on the shared flags, so
// any instance will do, and with no vehicle the flags are set directly.
::Player* livePlayer(const eng::Ref<GameController>& gc) {
  GameController* c = gc.get();
  GameObject* v = c ? c->Player.get() : nullptr;
  return v ? v->getComponent<::Player>() : nullptr;
}

// While the panel serves as the pause panel (its resume button shows then)
// it hides what belongs to a result: a pause has no rating and no next level.
class PanelStars : public eng::Component {
 public:
  std::vector<eng::Ref<GameObject>> resultOnly;
  eng::Ref<GameObject> resume;
  void Update() override {
    GameObject* r = resume.get();
    if (!r) return;
    for (const auto& o : resultOnly)
      if (GameObject* g = o.get()) g->setActive(!r->activeSelf());
  }
};

// --levels N: presses map entry N as a player would, once the map is ready.
class LevelPicker : public eng::Component {
 public:
  int level = 0;
  void Update() override {
    // The controller refreshes the map in its first tick; press on the next.
    if (++ticks_ < 2) return;
    if (auto* ui = scene().service<eng::UiSystem>())
      if (!ui->pressByName(std::to_string(level)))
        eng::devlog::write("--level " + std::to_string(level) + ": the map entry does not respond");
    gameObject().scene().destroy(gameObject());
  }

 private:
  int ticks_ = 0;
};

// --- courses ----------------------------------------------------------------

levels::Level placeholderLevel(int number) {
  levels::Level lv;
  lv.name = "Level " + std::to_string(number);
  lv.theme = number <= 10 ? levels::Theme::Summer : (number <= 20 ? levels::Theme::Winter : levels::Theme::Autumn);
  lv.surface = levels::Surface::Grass;
  lv.ground = {{-20, 0}, {260, 0}};
  lv.finish = 200;
  return lv;
}

struct Courses {
  std::vector<levels::Level> data;
  // Why a level's file could not be used ("" when it is sound). Such a level
  // is never started; its course object holds a flat stand-in.
  std::vector<std::string> problem;
};

}  // namespace

void buildGameScene(eng::Scene& scene, const GameOptions& options) {
  eng::Scene::BuildScope scope(scene);
  // The tutorial runs on the voice-over's playback clock (idempotent).
  eng::AudioSystem::install(scene);
  const eng::Device* device = scene.service<eng::Device>();
  const bool ru = device && device->isRussianLocale();
  auto tr = [ru](const char* r, const char* e) { return std::string(ru ? r : e); };

  // The controller first: everything else wires to it.
  GameObject& gcObj = scene.createObject("GameController");
  gcObj.setTag("GameController");
  auto& gc = gcObj.addComponent<GameController>();
  eng::Ref<GameController> gcRef = &gc;
  gc.adAppKey = options.adAppKey;
  gc.privacyPolicyUrl = options.privacyPolicyUrl;

  // Light and camera.
  GameObject& sun = scene.createObject("Sun");
  sun.setRotation(eng::Quat::euler(50, 30, 0));
  sun.addComponent<eng::DirectionalLight>();
  GameObject& cam = scene.createObject("Main Camera");
  cam.setTag("MainCamera");
  const eng::Vec3 spawn{kSpawnX, kSpawnY, kSpawnZ};
  const eng::Vec3 camOffset{4.0f, 3.0f, -15.0f};
  cam.setPosition(spawn + camOffset);
  cam.lookAt(spawn);
  cam.addComponent<eng::Camera>().fieldOfView = 45;
  cam.addComponent<eng::AudioListener>();
  auto& follow = cam.addComponent<kx_simpleCamFollow>();
  follow.takeOffsetFromInitialPos = false;
  follow.generalOffset = camOffset;
  follow.laziness = 8;
  follow.summer = voice::voiceTemplate("AmbientSummer", "ambient/summer.ogg", true, 0.5f);
  follow.winter = voice::voiceTemplate("AmbientWinter", "ambient/winter.ogg", true, 0.5f);
  follow.autumn = voice::voiceTemplate("AmbientAutumn", "ambient/autumn.ogg", true, 0.5f);
  gc.Camera = cam.ref();

  for (int i = 1; i <= 4; ++i) {
    gc.soundPrefabs.push_back(voice::voiceTemplate("Joke" + std::to_string(i),
                                                   "voice/joke" + std::to_string(i) + "_ru.ogg"));
    gc.soundPrefabs_eng.push_back(voice::voiceTemplate("Joke" + std::to_string(i),
                                                       "voice/joke" + std::to_string(i) + "_en.ogg"));
  }

  // --- HUD -------------------------------------------------------------------
  const Color hudBlue{0.15f, 0.4f, 0.75f, 0.9f}, grey{0.35f, 0.35f, 0.4f, 0.9f};
  GameObject& hud = uiObject(scene, "HUD", nullptr, {0.5f, 0.5f}, {0, 0}, {0, 0});
  hud.getComponent<eng::RectTransform>()->stretch({0, 0}, {1, 1});
  auto pedal = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size, const std::string& label, Color c,
                   const char* sprite, void (::Player::*down)(), void (::Player::*up)(), bool* flag) {
    return &button(
        scene, name, &hud, anchor, pos, size, label, c, sprite, {},
        [gcRef, down, flag] {
          if (auto* p = livePlayer(gcRef)) (p->*down)(); else *flag = true;
        },
        [gcRef, up, flag] {
          if (auto* p = livePlayer(gcRef)) (p->*up)(); else *flag = false;
        });
  };
  gc.b_gas = pedal("b_gas", {1, 0}, {-110, 140}, {150, 220}, tr("ГАЗ", "GAS"), {0.2f, 0.65f, 0.3f, 0.9f},
                   "pedal_gas", &::Player::GasDown, &::Player::GasUp, &::Player::gasDown);
  gc.b_brake = pedal("b_brake", {0, 0}, {110, 140}, {150, 220}, tr("ТОРМОЗ", "BRAKE"), {0.75f, 0.2f, 0.2f, 0.9f},
                     "pedal_brake", &::Player::BrakeDown, &::Player::BrakeUp, &::Player::brakeDown);
  gc.b_handBrake = pedal("b_handBrake", {1, 0}, {-290, 90}, {150, 110}, tr("РУЧНИК", "HANDBRAKE"),
                         {0.8f, 0.55f, 0.15f, 0.9f}, "pedal_handbrake", &::Player::HandBrakeDown,
                         &::Player::HandBrakeUp, &::Player::HandbrakeDown);
  gc.b_pause = button(scene, "b_pause", &hud, {1, 1}, {-60, -55}, {90, 80}, "II", hudBlue, "button",
                      [gcRef] { if (auto* c = gcRef.get()) c->Pause(); }).ref();
  gc.b_mini_restart = button(scene, "b_mini_restart", &hud, {1, 1}, {-160, -55}, {90, 80}, "↻", hudBlue, "button",
                             [gcRef] { if (auto* c = gcRef.get()) c->Restart(); }).ref();
  gc.b_skipLevel = button(scene, "b_skipLevel", &hud, {1, 1}, {-320, -55}, {200, 80},
                          tr("Пропустить ▶", "Skip ▶"), {0.55f, 0.3f, 0.75f, 0.9f}, "button",
                          [gcRef] { if (auto* c = gcRef.get()) c->SkipLevel_ADS(); }).ref();
  GameObject& counter = uiObject(scene, "box_current", &hud, {0, 1}, {120, -55}, {200, 80});
  image(counter, {0.1f, 0.1f, 0.12f, 0.6f}, "panel");
  gc.boxCurrText = &text(scene, "boxCurrText", &counter, {0.5f, 0.5f}, {0, 0}, {200, 80}, "0/0", 34);
  gc.box_current = counter.ref();
  GameObject& mirror = uiObject(scene, "backMirror", &hud, {0.5f, 1}, {0, -65}, {330, 100});
  image(mirror, {0.05f, 0.05f, 0.05f, 1}, "mirror").raycastTarget = false;
  gc.backMirror = mirror.ref();
  GameObject& timerObj = uiObject(scene, "timer", nullptr, {0, 1}, {120, -125}, {200, 40});
  auto& timerText = timerObj.addComponent<eng::Text>();
  timerText.text = "";
  timerText.fontSize = 24;
  timerText.raycastTarget = false;
  gc.timer = timerObj.ref();
  gc.textLevel = &text(scene, "textLevel", nullptr, {0.5f, 1}, {0, -140}, {400, 40}, "", 28);
  GameObject& soundOn = uiObject(scene, "text_SoundOn", nullptr, {0.5f, 0.5f}, {0, 160}, {600, 60});
  auto& soundOnText = soundOn.addComponent<eng::Text>();
  soundOnText.fontSize = 34;
  soundOnText.color = {1, 0.95f, 0.3f, 1};
  soundOnText.raycastTarget = false;
  soundOn.setActive(false);
  // The HUD starts hidden: the game opens on the map.
  for (const auto& o : gc.hudGroup()) o->setActive(false);

  // --- result panel ------------------------------------------------------------
  GameObject& panel = uiObject(scene, "panel_WinLoose", nullptr, {0.5f, 0.5f}, {0, 0}, {640, 440});
  image(panel, {0.08f, 0.1f, 0.16f, 0.92f}, "panel");
  gc.panel_WinLoose = panel.ref();
  gc.labelWinLoose = &text(scene, "labelWinLoose", &panel, {0.5f, 1}, {0, -55}, {600, 70}, "", 48);
  gc.label_level = &text(scene, "label_level", &panel, {0, 1}, {50, -55}, {80, 60}, "", 34,
                         {0.8f, 0.85f, 1, 1});
  GameObject& stars = uiObject(scene, "stars", &panel, {0.5f, 0.5f}, {0, 35}, {420, 130});
  const Color gold{1, 0.8f, 0.15f, 1}, starGrey{0.45f, 0.45f, 0.5f, 1};
  eng::Ref<GameObject>* golden[3] = {&gc.star1, &gc.star2, &gc.star3};
  eng::Ref<GameObject>* greys[3] = {&gc.star1grey, &gc.star2grey, &gc.star3grey};
  for (int i = 0; i < 3; ++i) {
    const Vec2 at{(i - 1) * 130.0f, i == 1 ? 12.0f : 0.0f};
    GameObject& st = uiObject(scene, "star" + std::to_string(i + 1), &stars, {0.5f, 0.5f}, at, {110, 110});
    image(st, gold, "star").raycastTarget = false;
    *golden[i] = st.ref();
    GameObject& g = uiObject(scene, "star" + std::to_string(i + 1) + "grey", &stars, {0.5f, 0.5f}, at, {110, 110});
    image(g, starGrey, "star").raycastTarget = false;
    *greys[i] = g.ref();
  }
  gc.b_restart = button(scene, "b_restart", &panel, {0.5f, 0}, {-210, 70}, {180, 80}, tr("Заново", "Restart"),
                        hudBlue, "button", [gcRef] { if (auto* c = gcRef.get()) c->Restart(); }).ref();
  button(scene, "b_map", &panel, {0.5f, 0}, {0, 70}, {180, 80}, tr("Карта", "Map"), hudBlue, "button",
         [gcRef] { if (auto* c = gcRef.get()) c->OpenMap(); });
  gc.b_next = button(scene, "b_next", &panel, {0.5f, 0}, {210, 70}, {180, 80}, tr("Дальше", "Next"),
                     {0.2f, 0.6f, 0.3f, 0.95f}, "button", [gcRef] { if (auto* c = gcRef.get()) c->NextLevel(); })
                  .ref();
  gc.b_close = button(scene, "b_close", &panel, {0.5f, 0.5f}, {0, 35}, {260, 90}, tr("Продолжить", "Resume"),
                      {0.2f, 0.6f, 0.3f, 0.95f}, "button", [gcRef] { if (auto* c = gcRef.get()) c->Close(); })
                   .ref();
  gc.b_close->setActive(false);
  auto& panelStars = panel.addComponent<PanelStars>();
  panelStars.resultOnly = {stars.ref(), gc.b_next};
  panelStars.resume = gc.b_close;
  // The skip-for-video line is heard when the panel shows a loss (voice/SkipHint.h).
  voice::attachSkipHint(panel);
  panel.setActive(false);

  // --- level map ---------------------------------------------------------------
  GameObject& mapObj = uiObject(scene, "map", nullptr, {0.5f, 0.5f}, {0, 0}, {0, 0});
  mapObj.getComponent<eng::RectTransform>()->stretch({0, 0}, {1, 1});
  image(mapObj, {0.12f, 0.2f, 0.3f, 1}, "map");
  gc.map = mapObj.ref();
  text(scene, "mapTitle", &mapObj, {0.5f, 1}, {0, -70}, {800, 70}, tr("Выбери уровень", "Choose a level"), 46);
  const Color seasonColours[3] = {{0.3f, 0.62f, 0.3f, 1}, {0.45f, 0.65f, 0.85f, 1}, {0.8f, 0.5f, 0.2f, 1}};
  const char* openSprites[3] = {"level_summer", "level_winter", "level_autumn"};
  // Filled from the level files below, before any entry can be pressed.
  auto courses = std::make_shared<Courses>();
  for (int i = 0; i < kLevelCount; ++i) {
    const int row = i / 10, col = i % 10;
    const std::string name = std::to_string(i + 1);
    GameObject& entry = button(scene, name, &mapObj, {0.5f, 0.5f}, {(col - 4.5f) * 112.0f, 120.0f - row * 130.0f},
                               {96, 96}, "", seasonColours[row], "level_locked", {});
    text(scene, "level" + name + "_number", &entry, {0.5f, 0.5f}, {0, 0}, {96, 96}, name, 36);
    auto& lb = entry.addComponent<Lvl_Button>();
    lb.openedColor = openSprites[row];
    lb.gc = gcRef;
    eng::Ref<Lvl_Button> lbRef = &lb;
    entry.getComponent<eng::Button>()->onClick = [lbRef, courses, i] {
      if (!courses->problem[i].empty()) {
        eng::devlog::write("level " + std::to_string(i + 1) + " cannot be played: " + courses->problem[i]);
        return;
      }
      if (auto* l = lbRef.get()) l->Press();
    };
    // Only level 1 responds before any progress is loaded.
    entry.getComponent<eng::Button>()->interactable = i == 0;
    gc.levelsUi.push_back(entry.ref());
  }
  button(scene, "b_reset", &mapObj, {0, 0}, {120, 60}, {200, 70}, tr("Сбросить", "Reset"), grey, "button",
         [gcRef] { if (auto* c = gcRef.get()) c->DeletePrefs(); });
  button(scene, "b_privacy", &mapObj, {1, 0}, {-150, 60}, {260, 70}, tr("Конфиденциальность", "Privacy policy"),
         grey, "button", [gcRef] { if (auto* c = gcRef.get()) c->PrivacyPolicy(); });

  // --- system message (above everything) -------------------------------------
  GameObject& popup = uiObject(scene, "systemMesage", nullptr, {0.5f, 0.5f}, {0, 230}, {620, 90});
  image(popup, {1, 1, 1, 1}, "panel").raycastTarget = false;
  gc.systemNesageLabel = &text(scene, "systemNesageLabel", &popup, {0.5f, 0.5f}, {0, 0}, {600, 80}, "", 32,
                               Color::rgba8(241, 255, 0));
  gc.systemMesage = popup.ref();
  popup.setActive(false);

  // --- backdrops and courses ---------------------------------------------------
  const levels::Theme themes[3] = {levels::Theme::Summer, levels::Theme::Winter, levels::Theme::Autumn};
  for (int i = 0; i < 3; ++i) {
    GameObject& p = scene.createObject("Paralax" + std::to_string(i));
    p.setPosition(levels::kCourseOrigin);
    auto& px = p.addComponent<Paralax>();
    levels::Backdrop b = levels::buildBackdrop(scene, themes[i], p, 900);
    for (GameObject* l : b.layers) px.layers.push_back(l->ref());
    p.setActive(i == 0);
    gc.Paralaxes.push_back(p.ref());
  }

  const std::filesystem::path levelsDir = !options.levelsDir.empty()
                                              ? std::filesystem::path(options.levelsDir)
                                              : std::filesystem::path(options.assetsDir) / "levels";
  for (int n = 1; n <= kLevelCount; ++n) {
    levels::LoadResult r = levels::loadLevelFile(levelsDir / levels::levelFileName(n));
    if (r.level) {
      courses->data.push_back(std::move(*r.level));
      courses->problem.emplace_back();
    } else {
      for (const auto& e : r.errors) eng::devlog::write(e.message());
      eng::devlog::write("level " + std::to_string(n) + " will not start until its file is mended");
      courses->data.push_back(placeholderLevel(n));
      courses->problem.push_back(r.errors.front().message());
    }
  }
  eng::GameObject* firstRoadSign = nullptr;
  for (int i = 0; i < kLevelCount; ++i) {
    GameObject& course = scene.createObject("Level" + std::to_string(i + 1));
    levels::CourseObjects co = levels::buildCourse(scene, courses->data[i], course, &cam);
    if (co.finishLine) co.finishLine->addComponent<FinishCollision>();
    if (i == 0) firstRoadSign = co.roadSign;
    course.setActive(false);
    gc.levels.push_back(course.ref());
  }

  // Level 1's course spawns a fresh tutorial each time it is activated.
  {
    eng::Ref<GameObject> sign = firstRoadSign ? firstRoadSign->ref() : eng::Ref<GameObject>();
    eng::Ref<GameObject> soundOnRef = soundOn.ref();
    auto tutorialPrefab = eng::makeTemplate("Tutorial", {}, {}, [sign, soundOnRef](GameObject& root) {
      auto& t = root.addComponent<Tutorial>();
      t.soundPrefabs.push_back(voice::voiceTemplate("TutorialVoice", "voice/tutorial_ru.ogg"));
      t.soundPrefabs_eng.push_back(voice::voiceTemplate("TutorialVoice", "voice/tutorial_en.ogg"));
      t.roadSign = sign;
      t.text_SoundOn = soundOnRef;
    });
    GameObject* first = gc.levels[0].get();
    auto& spawner = first->addComponent<TutorialSpawner>();
    spawner.tutorialPrefab = tutorialPrefab;
  }

  gc.PlayerPrefab = vehicleTemplate(gc.backMirror);

  if (!options.autopilot.empty() || options.demo) {
    GameObject& ap = scene.createObject("Autopilot");
    auto& a = ap.addComponent<levels::Autopilot>();
    a.mode = options.autopilot == "reckless" ? levels::Autopilot::Mode::Reckless : levels::Autopilot::Mode::Careful;
    a.currentLevel = [gcRef, courses]() -> const levels::Level* {
      GameController* c = gcRef.get();
      if (!c || !c->Player || (c->map && c->map->activeSelf())) return nullptr;
      if (c->need_lvl < 0 || c->need_lvl >= kLevelCount) return nullptr;
      return &courses->data[c->need_lvl];
    };
    // The result panel without its resume button: the drive has ended.
    a.finished = [gcRef]() {
      GameController* c = gcRef.get();
      return c && c->Player && c->panel_WinLoose && c->panel_WinLoose->activeSelf() &&
             !(c->b_close && c->b_close->activeSelf());
    };
    // Headless, a finished drive ends the run; in a window the result panel stays up.
    if (!options.headless && !options.demo) a.onFinished = [] {};
    if (options.demo) {
      // The levels opened when the demo began; wins on the way open more.
      auto last = std::make_shared<int>(0);
      a.onFinished = [gcRef, last, &scene]() {
        GameController* c = gcRef.get();
        if (!c) return;
        const bool won = c->boxCurrent == c->boxCurrForWin;
        // A win of the highest opened level has just opened one more.
        if (*last == 0) *last = std::max(1, won && c->lvl == c->openedLevels - 1 ? c->lvl : c->openedLevels);
        std::printf("level %d: %s %d/%d boxes, %d star%s, %s\n", c->lvl,
                    won ? "won" : "lost", static_cast<int>(c->boxCurrent),
                    static_cast<int>(c->boxCurrForWin), c->stars_won, c->stars_won == 1 ? "" : "s",
                    c->timer && c->timer->getComponent<eng::Text>() ? c->timer->getComponent<eng::Text>()->text.c_str()
                                                                   : "");
        std::fflush(stdout);
        if (c->lvl < *last && c->lvl < c->openedLevels)
          c->NextLevel();
        else
          scene.requestQuit();
      };
    }
  }

  if (options.startLevel != 0 || options.demo) {
    GameObject& picker = scene.createObject("LevelPicker");
    picker.addComponent<LevelPicker>().level = options.demo ? 1 : options.startLevel;
  }
}

// --- summary -------------------------------------------------------------------

void addSummary(eng::Scene& scene, nlohmann::json& summary) {
  GameObject* o = scene.find("GameController");
  GameController* gc = o ? o->getComponent<GameController>() : nullptr;
  if (!gc) return;
  auto textOf = [](const eng::Ref<eng::Text>& t) { return t ? t->text : std::string(); };
  auto shown = [](const eng::Ref<GameObject>& g) { return g && g->activeInHierarchy(); };
  summary["lvl"] = gc->lvl;
  summary["need_lvl"] = gc->need_lvl;
  summary["openedLevels"] = gc->openedLevels;
  summary["boxCurrent"] = gc->boxCurrent;
  summary["boxCurrForWin"] = gc->boxCurrForWin;
  summary["stars_won"] = gc->stars_won;
  summary["title"] = textOf(gc->labelWinLoose);
  std::string timerText;
  if (GameObject* t = gc->timer.get())
    if (auto* label = t->getComponentInChildren<eng::Text>(true)) timerText = label->text;
  summary["timer"] = timerText;
  summary["counter"] = textOf(gc->boxCurrText);
  summary["caption"] = textOf(gc->textLevel);
  summary["map"] = shown(gc->map);
  summary["panel"] = shown(gc->panel_WinLoose);
  summary["tutorial"] = gc->tutorial;
  summary["jokeNow"] = gc->jokeNow;
  summary["track"] = gc->track;
  summary["vehicles"] = scene.findComponents<::Player>().size();
  // How far along its course the live vehicle is (metres from the spawn point).
  if (gc->Player) summary["distance"] = gc->Player->position().x - gc->posPlayer->position().x;
  int backdrop = -1;
  for (size_t i = 0; i < gc->Paralaxes.size(); ++i)
    if (shown(gc->Paralaxes[i])) backdrop = static_cast<int>(i);
  summary["backdrop"] = backdrop;
  const voice::Summary v = voice::summary(scene);
  summary["trackTime"] = v.trackTime;
  summary["voices"] = v.voices;
}

}  // namespace game
