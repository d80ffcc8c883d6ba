/*
 * Builds a game controller on fake services and steps it frame by frame for tests. The constructor
 * stores the starting progress, installs the systems, registers the services, builds either the
 * real scene or a small hand-made one, and runs one frame. That order matters: the progress must
 * be on disk before the store is opened on it, and the services must be registered before the
 * controller's first frame. Afterwards tests press controls, start levels or let time pass, and
 * each of these advances the same scene by fixed steps.
 */
#include "support/fake_game.h"

#include <functional>

#include "platform/physics/physics_world.h"
#include "scene/game_scene.h"
#include "support/source_assets.h"

namespace support {

FakeGameSetup controllerWithHouseAds(int openedLevels, eng::AdLoading loading,
                                     float loadDelaySeconds) {
  FakeGameSetup s;
  s.scene = FakeGameSetup::Scene::Controller;
  s.openedLevels = openedLevels;
  eng::HouseAdsDef def;
  def.loading = loading;
  def.loadDelaySeconds = loadDelaySeconds;
  s.houseAds = def;
  return s;
}

FakeGame::FakeGame(const FakeGameSetup& setup) {
  const std::filesystem::path assets = useSourceAssets();
  if (setup.openedLevels) storeOpenedLevels(dir.path(), *setup.openedLevels);
  // Written after the opened level and to the same file, so when a setup gives both, this text
  // replaces the stored level.
  if (!setup.prefsFile.empty()) writeText(dir / "prefs.json", setup.prefsFile);
  const bool real = setup.scene == FakeGameSetup::Scene::Real;
  // The systems in the app's frame order; the small scene has no input or physics.
  if (real) {
    input = &eng::Input::install(scene);
    eng::PhysicsWorld::install(scene);
  }
  ui = &eng::UiSystem::install(scene);
  if (setup.houseAds) {
    eng::HouseAdsDef def = *setup.houseAds;
    // A catalog the test names itself is kept; the source assets' one is just the default.
    if (def.catalogFile.empty()) def.catalogFile = assets / "ads" / "house_ads.json";
    houseAds = &eng::HouseAds::install(scene, def);
    // The fake wraps the house ads and is what gets registered as the ad service, so calls the
    // game makes through it are logged first and then answered by the house ads.
    ads = std::make_shared<FakeAds>(*houseAds);
  } else {
    ads = std::make_shared<FakeAds>();
  }
  scene.setService<eng::AdService>(ads);
  prefs = std::make_shared<eng::PrefStore>(dir / "prefs.json");
  scene.setService<eng::PrefStore>(prefs);
  device->russian = setup.russian;
  device->reach = setup.reach;
  device->dir = dir.path();
  scene.setService<eng::Device>(device);
  scene.setService<eng::Analytics>(analytics);
  scene.setService<eng::ScreenCapture>(capture);

  if (real) {
    game::GameOptions o;
    o.assetsDir = assets.string();
    o.adAppKey = kAdKey;
    o.privacyPolicyUrl = setup.privacyUrl;
    o.levelsDir = setup.levelsDir;
    game::buildGameScene(scene, o);
    gc_ = scene.find("GameController")->getComponent<GameController>();
  } else {
    buildController(setup);
  }
  // Runs the controller's first frame here, so a test begins with a started controller and can
  // call startLevel at once.
  frames(1);
}

namespace {

eng::Ref<eng::GameObject> button(eng::Scene& scene, const std::string& name, eng::Vec2 anchor,
                                 std::function<void()> onClick = {}) {
  eng::GameObject& o = scene.createObject(name);
  o.addComponent<eng::RectTransform>().place(anchor, {0, 0}, {120, 80});
  o.addComponent<eng::Image>();
  o.addComponent<eng::Button>().onClick = std::move(onClick);
  return o.ref();
}

}  // namespace

void FakeGame::buildController(const FakeGameSetup& setup) {
  eng::GameObject& host = scene.createObject("GameController");
  host.setTag("GameController");
  // The click handlers below capture this raw pointer. It stays valid for them because the
  // controller and the buttons live in the same scene.
  GameController* gc = gc_ = &host.addComponent<GameController>();
  gc->adAppKey = kAdKey;
  gc->privacyPolicyUrl = setup.privacyUrl;

  gc->b_pause = button(scene, "b_pause", {0.05f, 0.9f});
  gc->b_brake = button(scene, "b_brake", {0.1f, 0.15f});
  gc->b_gas = button(scene, "b_gas", {0.9f, 0.15f});
  gc->b_handBrake = button(scene, "b_handBrake", {0.25f, 0.15f});
  gc->b_mini_restart = button(scene, "b_mini_restart", {0.2f, 0.9f}, [gc] { gc->Restart(); });
  gc->b_skipLevel = button(scene, "b_skipLevel", {0.35f, 0.9f}, [gc] { gc->SkipLevel_ADS(); });
  gc->box_current = button(scene, "box_current", {0.5f, 0.9f});
  gc->backMirror = button(scene, "backMirror", {0.8f, 0.9f});
  gc->b_close = button(scene, "b_close", {0.5f, 0.5f});

  eng::GameObject& panel = scene.createObject("panel_WinLoose");
  panel.addComponent<eng::RectTransform>().stretch({0.2f, 0.2f}, {0.8f, 0.8f});
  panel.addComponent<eng::Image>();
  eng::GameObject& title = scene.createObject("labelWinLoose", &panel);
  title.addComponent<eng::RectTransform>();
  gc->labelWinLoose = &title.addComponent<eng::Text>();
  // Hidden once its title exists, so the result panel is out of sight until a level ends.
  panel.setActive(false);
  gc->panel_WinLoose = panel.ref();

  eng::GameObject& m = scene.createObject("map");
  m.addComponent<eng::RectTransform>().stretch({0, 0}, {1, 1});
  gc->map = m.ref();
  // Courses and map entries are pushed in step, so index i in both lists is the level shown as i +
  // 1: index 4 holds "course5" and the entry "5".
  for (int i = 0; i < kLevelCount; ++i) {
    gc->levels.push_back(scene.createObject("course" + std::to_string(i + 1)).ref());
    eng::GameObject& entry = scene.createObject(std::to_string(i + 1), &m);
    entry.addComponent<eng::RectTransform>();
    entry.addComponent<eng::Button>().interactable = false;
    gc->levelsUi.push_back(entry.ref());
  }

  // The popup sits over everything and starts hidden, its label inside it.
  eng::GameObject& p = scene.createObject("systemMesage");
  p.addComponent<eng::RectTransform>().place({0.5f, 0.6f}, {0, 0}, {500, 90});
  p.addComponent<eng::Image>().raycastTarget = false;
  eng::GameObject& l = scene.createObject("systemNesageLabel", &p);
  l.addComponent<eng::RectTransform>().stretch({0, 0}, {1, 1});
  eng::Text& label = l.addComponent<eng::Text>();
  label.color = eng::Color(0, 0, 0, 1);
  p.setActive(false);
  gc->systemMesage = p.ref();
  gc->systemNesageLabel = &label;

  gc->PlayerPrefab = eng::makeTemplate("Truck", {}, {}, [](eng::GameObject& root) {
    auto& player = root.addComponent<::Player>();
    // Set 0 holds 3 boxes and set 6 holds 9, so a box count tells which set is in use. Each set
    // starts inactive, so a new truck carries no active cargo until one is chosen.
    for (int set = 0; set < 7; ++set) {
      eng::GameObject& c = root.scene().createObject("cargo" + std::to_string(set), &root);
      for (int b = 0; b < set + 3; ++b) root.scene().createObject("box", &c).setTag("Box");
      c.setActive(false);
      player.cargos.push_back(c.ref());
    }
  });
}

void FakeGame::frames(int n) {
  for (int i = 0; i < n; ++i) scene.frame(kFrame);
}

// Adding 0.5 rounds to the nearest frame, since the float division can land just under a whole
// number and the cast would drop a frame. For example, 1.5 s gives 90 frames.
void FakeGame::seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

bool FakeGame::press(const std::string& name) {
  const bool ok = ui->pressByName(name);
  // The frame runs even when the press was refused, so time moves on by one step either way. After
  // a true result the effects of the click are already there to check.
  frames(1);
  return ok;
}

void FakeGame::startLevel(int n) {
  // Takes the shown number, not the index, and must be set before StartLevel reads it. After
  // startLevel(3) the skip tests find lvl at 3 and need_lvl at 2.
  gc_->need_lvl = n;
  gc_->StartLevel();
  frames(1);
}

::Player* FakeGame::player() {
  // There may be no vehicle, for instance before a level has started; the result is then null.
  eng::GameObject* v = vehicle();
  return v ? v->getComponent<::Player>() : nullptr;
}

float FakeGame::popupAlpha() const {
  return gc_->systemMesage->getComponent<eng::Image>()->color.a;
}

}  // namespace support
