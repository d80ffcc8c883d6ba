/*
 * Builds the real game scene in memory and lets a test drive it frame by frame. Fake services take
 * the place of analytics, ads, device and screen capture, and record what the game asks of them.
 * The constructor writes any stored progress to a private folder, registers the services on the
 * scene, builds the game and runs one frame. From then on a test changes the fakes' fields, calls
 * press() or frames(), and reads the outcome from the controller or from the recorded lists.
 */
#pragma once
// The real game scene on an engine with fake services: analytics, ads,
// device and screen capture record what the game asks of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/source_assets.h"
#include "flow/GameController.h"
#include "platform/ads/ad_service.h"
#include "platform/analytics/analytics.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "platform/device/prefs.h"
#include "platform/device/screen_capture.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/audio/audio.h"
#include "scene/game_scene.h"
#include "vehicle/Player.h"

namespace testing_game {

struct FakeAnalytics : eng::Analytics {
  std::vector<std::string> events;
  void report(const std::string& e) override { events.push_back(e); }
};

// Each call lands in one ordered list, so a test can check order as well as number. The loaded
// flags start false and may be changed while the game runs.
struct FakeAds : eng::AdService {
  bool bannerLoaded = false, videoLoaded = false;
  std::vector<std::string> calls;  // "init 136", "loaded 128", "show 8", ...
  void disableStoragePermissionCheck() override { calls.push_back("noStorageCheck"); }
  void initialise(const std::string&, int types, bool consent) override {
    calls.push_back("init " + std::to_string(types) + (consent ? " consent" : ""));
  }
  bool isLoaded(int t) override {
    calls.push_back("loaded " + std::to_string(t));
    // Types other than the banner and the rewarded video are reported as not loaded, whatever the
    // flags say.
    return t == eng::kAdRewardedVideo ? videoLoaded : (t == eng::kAdBanner && bannerLoaded);
  }
  bool show(int t) override {
    calls.push_back("show " + std::to_string(t));
    // Succeeds even when the matching loaded flag is false, so a "show" entry proves a request and
    // not that an ad was ready.
    return true;
  }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

struct FakeDevice : eng::Device {
  bool ru = true;
  eng::Reachability net = eng::Reachability::ViaLocalArea;
  std::vector<std::string> opened;
  std::filesystem::path dir;
  bool isRussianLocale() const override { return ru; }
  eng::Reachability reachability() const override { return net; }
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  const std::filesystem::path& dataDir() const override { return dir; }
};

struct FakeCapture : eng::ScreenCapture {
  std::vector<std::string> names;
  void capture(const std::string& n) override { names.push_back(n); }
};

// Needs a running test, since current_test_info() is null outside one. The same test gets the same
// path each time, so the folder is removed first to keep old saves out of the new game.
inline std::filesystem::path freshDir(const std::string& name) {
  auto d = std::filesystem::temp_directory_path() /
           ("cargorun-" + name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

struct GameSetup {
  std::optional<int> storedOpenedLevels;  // empty: nothing stored
  bool russian = true;
  std::string privacyUrl;
  std::string levelsDir;  // empty: the shipped courses
};

class Game {
 public:
  explicit Game(const GameSetup& setup = {}) {
    dir = freshDir("flow");
    // Progress has to be on disk before the game's own PrefStore opens the same file below. With
    // no value the key is left out, which is a different start from a stored 0.
    if (setup.storedOpenedLevels) {
      eng::PrefStore p(dir / "prefs.json");
      p.setInt("openedLevels", *setup.storedOpenedLevels);
      p.save();
    }
    input = &eng::Input::install(scene);
    eng::PhysicsWorld::install(scene);
    ui = &eng::UiSystem::install(scene);
    prefs = std::make_shared<eng::PrefStore>(dir / "prefs.json");
    scene.setService<eng::PrefStore>(prefs);
    device = std::make_shared<FakeDevice>();
    // The locale and data folder are set before buildGameScene, so start-up code already sees
    // them.
    device->ru = setup.russian;
    device->dir = dir;
    scene.setService<eng::Device>(device);
    analytics = std::make_shared<FakeAnalytics>();
    scene.setService<eng::Analytics>(analytics);
    ads = std::make_shared<FakeAds>();
    scene.setService<eng::AdService>(ads);
    capture = std::make_shared<FakeCapture>();
    scene.setService<eng::ScreenCapture>(capture);
    game::GameOptions o;
    o.assetsDir = test_support::useSourceAssets();
    o.privacyPolicyUrl = setup.privacyUrl;
    o.levelsDir = setup.levelsDir;
    game::buildGameScene(scene, o);
    frames(1);  // start-up: the controller's first activation
  }
  ~Game() {
    // The error_code form keeps a failed clean-up from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Sixty frames advance the scene by one second of frame time: frames(60 * 3) is three seconds.
  void frames(int n) {
    for (int i = 0; i < n; ++i) scene.frame(1.0f / 60.0f);
  }
  // A click as a finger makes it; handled in the next frame's UI phase.
  bool press(const std::string& name) {
    // The frame runs even when the press is refused, so time moves on either way; the result tells
    // only whether the press was taken.
    bool ok = ui->pressByName(name);
    frames(1);
    return ok;
  }
  // Dereferences without a check, so the scene must hold an object named GameController.
  GameController& gc() { return *scene.find("GameController")->getComponent<GameController>(); }
  eng::GameObject* vehicle() { return gc().Player.get(); }
  ::Player* player() { return vehicle() ? vehicle()->getComponent<::Player>() : nullptr; }
  // An empty reference counts as hidden, and so does an active object under an inactive parent.
  bool shown(const eng::Ref<eng::GameObject>& o) { return o && o->activeInHierarchy(); }
  std::string text(const eng::Ref<eng::Text>& t) { return t ? t->text : ""; }
  std::vector<eng::GameObject*> liveBoxes() { return scene.findAllWithTag("Box"); }

  // Declared before the service pointers, so it is destroyed after them. The raw input and ui
  // pointers refer to objects installed on this scene.
  eng::Scene scene;
  std::filesystem::path dir;
  eng::Input* input = nullptr;
  eng::UiSystem* ui = nullptr;
  std::shared_ptr<eng::PrefStore> prefs;
  std::shared_ptr<FakeDevice> device;
  std::shared_ptr<FakeAnalytics> analytics;
  std::shared_ptr<FakeAds> ads;
  std::shared_ptr<FakeCapture> capture;
};

}  // namespace testing_game
