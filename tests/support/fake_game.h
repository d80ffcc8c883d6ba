#pragma once
// The game's controller on fake services: the device, analytics, ads and
// screen capture record what the game asks of them, and the progress lives in
// a data dir of its own. On the real scene the game builds from its assets,
// or on a small one around the controller alone (see FakeGameSetup::Scene).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/GameController.h"
#include "platform/ads/house_ads.h"
#include "platform/core/scene.h"
#include "platform/device/prefs.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "support/fakes.h"
#include "support/files.h"
#include "vehicle/Player.h"

namespace support {

// A well-formed ad key, as the settings give it.
inline const std::string kAdKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

struct FakeGameSetup {
  enum class Scene {
    // The game's own scene: map, HUD, courses and vehicle from the assets.
    Real,
    // The controller with its HUD controls, the result panel and the popup,
    // 30 empty courses and map entries, and a vehicle template whose cargo
    // set i holds i + 3 boxes (so every layout has a distinct count).
    Controller,
  };
  Scene scene = Scene::Real;
  std::optional<int> openedLevels;  // stored before the start; empty: nothing stored
  // The whole store file as an earlier run left it, written before the start
  // (instead of openedLevels); empty: not written.
  std::string prefsFile;
  bool russian = true;
  eng::Reachability reach = eng::Reachability::ViaLocalArea;
  std::string privacyUrl;
  std::string levelsDir;  // the real scene's courses; "" for the shipped ones
  // The real house ads behind the fake ads, which then log and pass each call
  // on; empty: the fake answers from its flags.
  std::optional<eng::HouseAdsDef> houseAds;
};

// The small controller scene over the real house ads, the progress at
// `openedLevels`.
FakeGameSetup controllerWithHouseAds(int openedLevels = 1,
                                     eng::AdLoading loading = eng::AdLoading::Instant,
                                     float loadDelaySeconds = 2.0f);

class FakeGame {
 public:
  static constexpr float kFrame = 1.0f / 60;

  // Built, and through its first frame (the controller's first activation).
  explicit FakeGame(const FakeGameSetup& setup = {});
  FakeGame(const FakeGame&) = delete;
  FakeGame& operator=(const FakeGame&) = delete;

  void frames(int n);
  // Frames of kFrame for that many game seconds.
  void seconds(float s);
  // A press as a finger makes it, handled in the next frame's UI phase.
  bool press(const std::string& name);
  // Starts level `n` as its map entry does, and runs its first frame.
  void startLevel(int n);

  GameController& gc() { return *gc_; }
  eng::GameObject* vehicle() { return gc_->Player.get(); }
  ::Player* player();
  std::vector<eng::GameObject*> liveBoxes() { return scene.findAllWithTag("Box"); }
  static bool shown(const eng::Ref<eng::GameObject>& o) { return o && o->activeInHierarchy(); }
  static std::string text(const eng::Ref<eng::Text>& t) { return t ? t->text : ""; }
  // The system message popup.
  bool popupShown() const { return gc_->systemMesage->activeSelf(); }
  float popupAlpha() const;

  TempDir dir{"fake-game"};  // outlives the scene, which may still save
  eng::Scene scene;
  eng::Input* input = nullptr;  // the real scene's
  eng::UiSystem* ui = nullptr;
  std::shared_ptr<eng::PrefStore> prefs;
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
  std::shared_ptr<FakeAds> ads;
  std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
  eng::HouseAds* houseAds = nullptr;  // with FakeGameSetup::houseAds

 private:
  void buildController(const FakeGameSetup& setup);
  GameController* gc_ = nullptr;
};

}  // namespace support
