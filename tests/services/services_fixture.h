/*
 * Game's constructor makes a fresh folder with saved preferences, registers the services on the
 * scene and then lets build() create the objects and point the controller's fields at them. A test
 * moves time on with frames() or startLevel(), and changes the outside world through the fields of
 * the fake device. What the game did is read back from the ad log, the analytics events, the
 * opened addresses and the popup. Ad calls pass through AdSpy to the real HouseAds, so they are
 * both recorded and carried out.
 */
#pragma once
// A small scene around the real GameController: the popup and its label, the
// HUD controls, the result panel, 30 empty courses and map entries, a vehicle
// template with seven cargo sets, and the real house-ads service. The device
// and analytics are fakes the test steers and reads.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flow/GameController.h"
#include "platform/ads/house_ads.h"
#include "platform/analytics/analytics.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "platform/device/prefs.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "vehicle/Player.h"

namespace svc_test {

// Given to the controller as its ad key and compared again in AdSpy, which logs whether the two
// match instead of the key itself.
inline const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr float kFrame = 1.0f / 60;

// The fields are read afresh on each call, so a test can change the locale or the connection in
// the middle of a run.
class FakeDevice : public eng::Device {
 public:
  bool russianLocale = true;
  eng::Reachability reach = eng::Reachability::ViaLocalArea;
  std::vector<std::string> opened;
  std::filesystem::path dir;
  bool isRussianLocale() const override { return russianLocale; }
  eng::Reachability reachability() const override { return reach; }
  // Only records the address and reports success, so nothing is opened on the machine running the
  // test.
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  const std::filesystem::path& dataDir() const override { return dir; }
};

class FakeAnalytics : public eng::Analytics {
 public:
  std::vector<std::string> events;
  void report(const std::string& e) override { events.push_back(e); }
};

// Counts what the game asks of the ad service and passes it on.
class AdSpy : public eng::AdService {
 public:
  // Each override logs before it forwards, so a request the real service turns down is still in
  // the log. The calls count and the log's size grow together.
  explicit AdSpy(eng::AdService& real) : real_(real) {}
  int calls = 0;
  std::vector<std::string> log;
  void disableStoragePermissionCheck() override {
    ++calls;
    log.push_back("disable");
    real_.disableStoragePermissionCheck();
  }
  // The entry spells out the arguments: kKey with types 136 and consent gives "init key 136
  // consent", and any other key gives "init other" in its place.
  void initialise(const std::string& key, int types, bool consent) override {
    ++calls;
    log.push_back("init " + std::string(key == kKey ? "key" : "other") + " " +
                  std::to_string(types) + (consent ? " consent" : ""));
    real_.initialise(key, types, consent);
  }
  bool isLoaded(int t) override {
    ++calls;
    log.push_back("loaded? " + std::to_string(t));
    return real_.isLoaded(t);
  }
  bool show(int t) override {
    ++calls;
    log.push_back("show " + std::to_string(t));
    return real_.show(t);
  }

 private:
  // Not owned; it must outlive every call made through the spy.
  eng::AdService& real_;
};

// A Game must stay where it was constructed: the button callbacks capture its address. The raw
// pointers ads and gc refer to objects that belong to the scene.
struct Game {
  eng::Scene scene;
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
  std::shared_ptr<eng::PrefStore> prefs;
  std::shared_ptr<AdSpy> spy;
  eng::HouseAds* ads = nullptr;
  GameController* gc = nullptr;
  std::filesystem::path dir;
  eng::Ref<eng::GameObject> popup;
  eng::Ref<eng::Text> label;

  explicit Game(eng::AdLoading loading = eng::AdLoading::Instant, int openedLevels = 1,
                float loadDelay = 2.0f) {
    // The object's address keeps the folders of Games alive together in one process apart. An
    // address can come round again, so leftovers are removed before the folder is made.
    dir = std::filesystem::temp_directory_path() /
          ("cargorun-services-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    device->dir = dir;
    prefs = std::make_shared<eng::PrefStore>(dir / "prefs.json");
    // Written before the controller exists, so its first read already finds this count.
    prefs->setInt("openedLevels", openedLevels);
    prefs->save();

    eng::UiSystem::install(scene);
    eng::HouseAdsDef def;
    def.loading = loading;
    def.loadDelaySeconds = loadDelay;
    def.catalogFile = std::string(CARGORUN_SOURCE_DIR) + "/assets/ads/house_ads.json";
    ads = &eng::HouseAds::install(scene, def);
    spy = std::make_shared<AdSpy>(*ads);
    // The spy is registered rather than ads, so whoever asks the scene for the ad service gets the
    // logging one.
    scene.setService<eng::AdService>(spy);
    scene.setService<eng::Device>(device);
    scene.setService<eng::Analytics>(analytics);
    scene.setService<eng::PrefStore>(prefs);
    // Comes last so that the controller is added to a scene whose services are already in place.
    build();
  }
  // The body runs before the members are destroyed, so the folder goes while the scene and the
  // preferences still exist.
  ~Game() { std::filesystem::remove_all(dir); }

  eng::Ref<eng::GameObject> button(const std::string& name, eng::Vec2 anchor,
                                   std::function<void()> onClick = {}) {
    eng::GameObject& o = scene.createObject(name);
    o.addComponent<eng::RectTransform>().place(anchor, {0, 0}, {120, 80});
    o.addComponent<eng::Image>();
    auto& b = o.addComponent<eng::Button>();
    b.onClick = std::move(onClick);
    return o.ref();
  }

  // No frame runs in here, so all the controller's fields are filled in before the first call of
  // scene.frame.
  void build() {
    eng::GameObject& host = scene.createObject("GameController");
    host.setTag("GameController");
    gc = &host.addComponent<GameController>();
    gc->adAppKey = kKey;
    gc->privacyPolicyUrl = "https://cargorun.example/privacy";

    gc->b_pause = button("b_pause", {0.05f, 0.9f});
    gc->b_brake = button("b_brake", {0.1f, 0.15f});
    gc->b_gas = button("b_gas", {0.9f, 0.15f});
    gc->b_handBrake = button("b_handBrake", {0.25f, 0.15f});
    gc->b_mini_restart = button("b_mini_restart", {0.2f, 0.9f}, [this] { gc->Restart(); });
    gc->b_skipLevel = button("b_skipLevel", {0.35f, 0.9f}, [this] { gc->SkipLevel_ADS(); });
    gc->box_current = button("box_current", {0.5f, 0.9f});
    gc->backMirror = button("backMirror", {0.8f, 0.9f});
    gc->b_close = button("b_close", {0.5f, 0.5f});

    eng::GameObject& panel = scene.createObject("panel_WinLoose");
    panel.addComponent<eng::RectTransform>().stretch({0.2f, 0.2f}, {0.8f, 0.8f});
    panel.addComponent<eng::Image>();
    eng::GameObject& title = scene.createObject("labelWinLoose", &panel);
    title.addComponent<eng::RectTransform>();
    gc->labelWinLoose = &title.addComponent<eng::Text>();
    panel.setActive(false);
    gc->panel_WinLoose = panel.ref();

    eng::GameObject& m = scene.createObject("map");
    m.addComponent<eng::RectTransform>().stretch({0, 0}, {1, 1});
    gc->map = m.ref();
    // Courses and map entries are added in step: index i in both lists is level i + 1, which is
    // also the entry's name. Entries start out not clickable.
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
    label = &l.addComponent<eng::Text>();
    label->color = eng::Color(0, 0, 0, 1);
    p.setActive(false);
    popup = p.ref();
    gc->systemMesage = popup;
    gc->systemNesageLabel = label;

    // Cargo set i holds i + 3 boxes, so every layout has a distinct count.
    gc->PlayerPrefab = eng::makeTemplate("Truck", {}, {}, [](eng::GameObject& root) {
      auto& p2 = root.addComponent<::Player>();
      // Set 0 gets 3 boxes and set 6 gets 9. The sets are stored in order, so cargos[set] matches
      // the number, and each is switched off once filled.
      for (int set = 0; set < 7; ++set) {
        eng::GameObject& c = root.scene().createObject("cargo" + std::to_string(set), &root);
        for (int b = 0; b < set + 3; ++b)
          root.scene().createObject("box", &c).setTag("Box");
        c.setActive(false);
        p2.cargos.push_back(c.ref());
      }
    });
  }

  // Rounds to whole frames: 2.9 s is 174 frames and 0.15 s is 9. Without the added half, a
  // quotient just under a whole number would lose a frame; less than half a frame's time runs
  // none.
  void frames(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5f); i < n; ++i) scene.frame(kFrame);
  }
  // Starts level `n` as its map entry would.
  void startLevel(int n) {
    // StartLevel takes no argument, so the wanted level has to be set first.
    gc->need_lvl = n;
    gc->StartLevel();
    scene.frame(kFrame);
  }
  // Reads the popup's image only, not its label, and works while the popup is hidden.
  float popupAlpha() const { return popup->getComponent<eng::Image>()->color.a; }
  bool popupShown() const { return popup->activeSelf(); }
  int eventCount(const std::string& e) const {
    int n = 0;
    // Counts whole-string matches; each comparison adds 1 or 0.
    for (auto& x : analytics->events) n += x == e;
    return n;
  }
};

}  // namespace svc_test
