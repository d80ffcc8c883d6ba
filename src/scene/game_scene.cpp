// The game's scene: camera, controller, the UI screens (scene/screens.cpp),
// backdrops, 30 courses, the tutorial and the vehicle template, built in the
// order buildGameScene lists them.
#include "scene/game_scene.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera/kx_simpleCamFollow.h"
#include "flow/GameController.h"
#include "flow/Paralax.h"
#include "platform/audio/audio.h"
#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/device/read_regular_file.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "scene/levels/autopilot.h"
#include "scene/levels/backdrop.h"
#include "scene/levels/course_builder.h"
#include "scene/levels/level_file.h"
#include "scene/screens.h"
#include "scene/vehicle_template.h"
#include "scene/wiring.h"
#include "vehicle/FinishCollision.h"
#include "vehicle/Player.h"
#include "voice/Tutorial.h"
#include "voice/TutorialSpawner.h"
#include "voice/voice_lists.h"
#include "voice/voice_summary.h"

namespace game {
namespace {

using eng::GameObject;

// The largest subtitles file read; the shipped ones are a few KiB.
constexpr std::size_t kSubtitlesMaxBytes = 256 * 1024;

// --- controller, camera and voices ------------------------------------------

GameController& addController(eng::Scene& scene, const GameOptions& options) {
  GameObject& o = scene.createObject("GameController");
  o.setTag("GameController");
  auto& gc = o.addComponent<GameController>();
  gc.adAppKey = options.adAppKey;
  gc.privacyPolicyUrl = options.privacyPolicyUrl;
  return gc;
}

// The sun, and the main camera with its listener and the follow camera's
// seasonal ambience.
GameObject& addLightAndCamera(const Wiring& w) {
  GameObject& sun = w.scene.createObject("Sun");
  sun.setRotation(eng::Quat::euler(50, 30, 0));
  sun.addComponent<eng::DirectionalLight>();
  GameObject& cam = w.scene.createObject("Main Camera");
  cam.setTag("MainCamera");
  const eng::Vec3 spawn{kSpawnX, kSpawnY, kSpawnZ};
  // Ahead of the truck, above it and well back, looking a little down and not
  // turning: the truck rides a fifth of the way in from the picture's left
  // edge with its whole load in view, and about 3 s of road at top speed
  // shows ahead of its bumper.
  cam.setPosition(spawn + kCameraOffset);
  cam.setRotation(eng::Quat::euler(kCameraPitch, 0, 0));
  auto& lens = cam.addComponent<eng::Camera>();
  lens.fieldOfView = 45;
  // A portrait or squarer screen sees the same stretch of road, taller.
  lens.fitAspect = 16.0f / 9.0f;
  cam.addComponent<eng::AudioListener>();
  auto& follow = cam.addComponent<kx_simpleCamFollow>();
  follow.takeOffsetFromInitialPos = false;
  follow.lookAtTarget = false;
  follow.generalOffset = kCameraOffset;
  follow.laziness = 8;
  follow.summer = voice::voiceTemplate("AmbientSummer", "ambient/summer.ogg", true, 0.5f);
  follow.winter = voice::voiceTemplate("AmbientWinter", "ambient/winter.ogg", true, 0.5f);
  follow.autumn = voice::voiceTemplate("AmbientAutumn", "ambient/autumn.ogg", true, 0.5f);
  w.gc.Camera = cam.ref();
  return cam;
}

void addJokeVoices(GameController& gc) {
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    gc.soundPrefabs.push_back(voice::voiceTemplate("Joke" + n, "voice/joke" + n + "_ru.ogg"));
    gc.soundPrefabs_eng.push_back(voice::voiceTemplate("Joke" + n, "voice/joke" + n + "_en.ogg"));
  }
}

// The UI's own sounds: one source each, played again from the start.
void addUiSounds(GameController& gc, eng::Scene& scene) {
  GameObject& root = scene.createObject("UiSounds");
  auto source = [&](const char* name, const char* clip, float volume) {
    GameObject& o = scene.createObject(name, &root);
    auto& a = o.addComponent<eng::AudioSource>();
    a.clip = eng::loadClip(clip);
    a.playOnAwake = false;
    a.uiChannel = true;
    a.volume = volume;
    return eng::Ref<eng::AudioSource>(&a);
  };
  gc.winSound = source("WinSound", "sfx/win.ogg", 0.8f);
  gc.lossSound = source("LossSound", "sfx/loss.ogg", 0.8f);
  gc.boxLostSound = source("BoxLostSound", "sfx/box_lost.ogg", 0.6f);
}

// --- backdrops and courses --------------------------------------------------

// One backdrop per season; summer's shows until a level picks its own.
void buildBackdrops(const Wiring& w) {
  const levels::Theme themes[3] = {levels::Theme::Summer, levels::Theme::Winter,
                                   levels::Theme::Autumn};
  for (int i = 0; i < 3; ++i) {
    GameObject& p = w.scene.createObject("Paralax" + std::to_string(i));
    p.setPosition(levels::kCourseOrigin);
    auto& px = p.addComponent<Paralax>();
    levels::Backdrop b = levels::buildBackdrop(w.scene, themes[i], p, 900);
    for (GameObject* l : b.layers) px.layers.push_back(l->ref());
    p.setActive(i == 0);
    w.gc.Paralaxes.push_back(p.ref());
  }
}

levels::Level placeholderLevel(int number) {
  levels::Level lv;
  lv.name = "Level " + std::to_string(number);
  lv.theme = number <= 10   ? levels::Theme::Summer
             : number <= 20 ? levels::Theme::Winter
                            : levels::Theme::Autumn;
  lv.surface = levels::Surface::Grass;
  lv.ground = {{-20, 0}, {260, 0}};
  lv.finish = 200;
  return lv;
}

static_assert(levels::kLevelFileCount == kLevelCount, "one level file per level");

// Every level's file; one that cannot be used is logged and stood in for.
std::shared_ptr<Courses> loadCourses(const GameOptions& options) {
  auto courses = std::make_shared<Courses>();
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
  return courses;
}

// A course's content under its (inactive) root, its finish line wired.
levels::CourseObjects fillCourse(eng::Scene& scene, GameObject& course, const levels::Level& level,
                                 GameObject* cam) {
  eng::Scene::BuildScope scope(scene);
  levels::CourseObjects co = levels::buildCourse(scene, level, course, cam);
  if (co.finishLine) co.finishLine->addComponent<FinishCollision>();
  return co;
}

// One inactive course per level; returns level 1's road sign (null if it has
// none), which the tutorial points at. Level 1's course is built now, every
// other one on its first start: a run mostly plays one.
GameObject* buildCourses(const Wiring& w, const std::shared_ptr<const Courses>& courses,
                         GameObject& cam) {
  for (int i = 0; i < kLevelCount; ++i) {
    GameObject& course = w.scene.createObject("Level" + std::to_string(i + 1));
    course.setActive(false);
    w.gc.levels.push_back(course.ref());
  }
  const levels::CourseObjects first =
      fillCourse(w.scene, *w.gc.levels[0].get(), courses->data[0], &cam);
  auto built = std::make_shared<std::vector<bool>>(kLevelCount, false);
  (*built)[0] = true;
  w.gc.buildLevel = [&scene = w.scene, gcRef = w.gcRef, courses, cam = cam.ref(), built](int i) {
    GameController* gc = gcRef.get();
    if (!gc || i < 0 || i >= kLevelCount || (*built)[static_cast<size_t>(i)]) return;
    GameObject* course = gc->levels[static_cast<size_t>(i)].get();
    if (!course) return;
    (*built)[static_cast<size_t>(i)] = true;
    fillCourse(scene, *course, courses->data[static_cast<size_t>(i)], cam.get());
  };
  return first.roadSign;
}

// --- tutorial ---------------------------------------------------------------

// The voice-over's lines as the voice script wrote them beside the clip
// ([{"start", "end", "text"}, ...]); a missing or broken file is logged and
// gives none, and the tutorial runs without subtitles.
std::vector<Subtitle> loadSubtitles(const std::string& assetName) {
  const std::filesystem::path file = std::filesystem::path(eng::assetsDir()) / "audio" / assetName;
  const eng::RegularFileRead read = eng::readRegularFile(file, kSubtitlesMaxBytes);
  std::vector<Subtitle> out;
  if (!read.ok()) {
    eng::devlog::write("subtitles: " + read.error);
    return out;
  }
  const nlohmann::json doc = nlohmann::json::parse(read.text, nullptr, false);
  bool sound = doc.is_array();
  for (size_t i = 0; sound && i < doc.size(); ++i) {
    const nlohmann::json& l = doc[i];
    sound = l.is_object() && l.value("start", nlohmann::json()).is_number() &&
            l.value("end", nlohmann::json()).is_number() &&
            l.value("text", nlohmann::json()).is_string();
    if (sound) out.push_back({l["start"].get<float>(), l["end"].get<float>(), l["text"]});
  }
  if (!sound) {
    eng::devlog::write("subtitles: " + file.string() + ": expected [{start, end, text}, ...]");
    out.clear();
  }
  return out;
}

// Level 1's course spawns a fresh tutorial each time it is activated.
void addTutorial(const Wiring& w, GameObject* roadSign, eng::Ref<GameObject> soundOn,
                 const TutorialCaptions& captions) {
  eng::Ref<GameObject> sign = roadSign ? roadSign->ref() : eng::Ref<GameObject>();
  auto ru = std::make_shared<const std::vector<Subtitle>>(
      loadSubtitles("voice/tutorial_ru.subtitles.json"));
  auto en = std::make_shared<const std::vector<Subtitle>>(
      loadSubtitles("voice/tutorial_en.subtitles.json"));
  auto tutorialPrefab =
      eng::makeTemplate("Tutorial", {}, {}, [sign, soundOn, captions, ru, en](GameObject& root) {
        auto& t = root.addComponent<Tutorial>();
        t.soundPrefabs.push_back(voice::voiceTemplate("TutorialVoice", "voice/tutorial_ru.ogg"));
        t.soundPrefabs_eng.push_back(
            voice::voiceTemplate("TutorialVoice", "voice/tutorial_en.ogg"));
        t.roadSign = sign;
        t.text_SoundOn = soundOn;
        t.subtitles = *ru;
        t.subtitles_eng = *en;
        t.text_Subtitle = captions.subtitle;
        t.text_Go = captions.go;
      });
  GameObject* first = w.gc.levels[0].get();
  auto& spawner = first->addComponent<TutorialSpawner>();
  spawner.tutorialPrefab = tutorialPrefab;
}

// --- autopilot --------------------------------------------------------------

// The driving bot on the course that runs. What a finished drive does to the
// run is the app's to say (Autopilot::onFinished).
void addAutopilot(const Wiring& w, const std::string& mode,
                  const std::shared_ptr<const Courses>& courses) {
  GameObject& ap = w.scene.createObject("Autopilot");
  auto& a = ap.addComponent<levels::Autopilot>();
  a.mode =
      mode == "reckless" ? levels::Autopilot::Mode::Reckless : levels::Autopilot::Mode::Careful;
  // Asked every frame: each handle is resolved once.
  a.currentLevel = [gcRef = w.gcRef, courses]() -> const levels::Level* {
    GameController* c = gcRef.get();
    if (!c || !c->Player) return nullptr;
    if (const GameObject* map = c->map.get(); map && map->activeSelf()) return nullptr;
    if (c->need_lvl < 0 || c->need_lvl >= kLevelCount) return nullptr;
    return &courses->data[c->need_lvl];
  };
  // The result panel without its resume button: the drive has ended.
  a.finished = [gcRef = w.gcRef]() {
    GameController* c = gcRef.get();
    if (!c || !c->Player) return false;
    const GameObject* panel = c->panel_WinLoose.get();
    if (!panel || !panel->activeSelf()) return false;
    const GameObject* resume = c->b_close.get();
    return !(resume && resume->activeSelf());
  };
}

}  // namespace

// --- buildGameScene -----------------------------------------------------------

// The build order is the scene's object order, which is the order in which
// components start and tick: keep it.
void buildGameScene(eng::Scene& scene, const GameOptions& options) {
  eng::Scene::BuildScope scope(scene);
  // The tutorial runs on the voice-over's playback clock (idempotent).
  eng::AudioSystem::install(scene);
  const eng::Device* device = scene.service<eng::Device>();

  // The controller first: everything else wires to it.
  GameController& gc = addController(scene, options);
  const Wiring w{scene, gc, &gc, device && device->isRussianLocale()};
  GameObject& cam = addLightAndCamera(w);
  addJokeVoices(gc);
  addUiSounds(gc, scene);
  const eng::Ref<GameObject> soundOn = buildHud(w);
  const TutorialCaptions captions = buildTutorialCaptions(w);
  buildResultPanel(w);
  const std::shared_ptr<Courses> loaded = loadCourses(options);
  scene.setService<Courses>(loaded);
  const std::shared_ptr<const Courses> courses = loaded;
  buildLevelMap(w, courses);
  buildLevelTitle(w, courses);
  buildSystemMessage(w);
  buildBackdrops(w);
  GameObject* firstRoadSign = buildCourses(w, courses, cam);
  addTutorial(w, firstRoadSign, soundOn, captions);
  gc.PlayerPrefab = vehicleTemplate(gc.backMirror);
  if (!options.autopilot.empty()) addAutopilot(w, options.autopilot, courses);
}

std::string levelProblem(const eng::Scene& scene, int number) {
  const Courses* c = scene.service<Courses>();
  if (!c || number < 1 || number > static_cast<int>(c->problem.size())) return {};
  return c->problem[static_cast<size_t>(number - 1)];
}

// --- addSummary ---------------------------------------------------------------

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
  summary["soundOn"] = gc->soundOn;
  summary["track"] = gc->track;
  summary["vehicles"] = scene.findComponents<::Player>().size();
  summary["pedals"] = {{"gas", ::Player::gasDown},
                       {"brake", ::Player::brakeDown},
                       {"handbrake", ::Player::HandbrakeDown}};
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
