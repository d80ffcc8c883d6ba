#include "app/monkey.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/device/prefs.h"
#include "platform/device/system_device.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/skid_marks.h"
#include "vehicle/Player.h"

namespace app {

// Counts the boxes in play just before the Update phase. The controller is
// the first component of the game scene, so its tick counts exactly this:
// the check compares the counter with what the tick saw. On the frame of a
// restart the old vehicle waits for end-of-frame destruction with its boxes
// still tagged; they are not in play.
class BoxProbe : public eng::SceneSystem {
 public:
  void onUiEvents(eng::Scene& s) override {
    boxes = 0;
    for (eng::GameObject* b : s.findAllWithTag("Box")) {
      bool dying = false;
      for (eng::GameObject* o = b; o && !dying; o = o->parent()) dying = o->destroyRequested();
      if (!dying) ++boxes;
    }
  }
  size_t boxes = 0;
};

namespace {

GameController* controller(eng::Scene& s) {
  eng::GameObject* o = s.find("GameController");
  return o ? o->getComponent<GameController>() : nullptr;
}

bool shown(const eng::Ref<eng::GameObject>& o) { return o && o->activeSelf(); }

uint64_t key(const eng::GameObject& o) {
  const eng::ObjectHandle h = o.handle();
  return (static_cast<uint64_t>(h.generation) << 32) | h.slot;
}

bool startsWith(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

size_t hierarchySize(const eng::GameObject& o) {
  size_t n = 1;
  for (const eng::GameObject* c : o.children()) n += hierarchySize(*c);
  return n;
}

// Timed voice copies die by delayed destruction: the longest is the voice
// replay's 20 s. A frame of slack for the destruction at the frame's end.
constexpr double kLongestTimedVoice = 20.0 + 0.1;

// Keys a player may press. Q is left out: it is the debug screenshot key,
// which hides the HUD and the panel on purpose.
const char* const kKeys[] = {"Left",   "Right",  "A", "D", "Space", "Up",       "Down", "W", "S",
                             "Escape", "Return", "1", "2", "3",     "Keypad 1", "L",    "P"};

}  // namespace

MonkeyChecks::MonkeyChecks(eng::Scene& scene) {
  probe_ = std::make_shared<BoxProbe>();
  scene.addSystem(probe_);
}

std::string MonkeyChecks::check(eng::Scene& scene) {
  GameController* gc = controller(scene);
  if (!gc) return "the GameController is gone";

  size_t vehicles = 0;
  const ::Player* live = nullptr;
  for (::Player* p : scene.findComponents<::Player>(true))
    if (!p->gameObject().destroyRequested()) {
      ++vehicles;
      live = p;
    }
  if (vehicles > 1) return std::to_string(vehicles) + " live vehicles";
  if (live) {
    ++drivingFrames_;
    vehicleObjects_ = std::max(vehicleObjects_, hierarchySize(live->gameObject()));
  }

  const bool onMap = shown(gc->map);
  const bool panelUp = shown(gc->panel_WinLoose);
  if (onMap)
    ++screens_.map;
  else if (panelUp && shown(gc->b_close))
    ++screens_.pause;
  else if (panelUp)
    ++screens_.result;
  else if (live)
    ++screens_.drive;
  if (shown(gc->systemMesage)) ++screens_.notice;
  if (eng::GameObject* v = scene.find("ad_video"); v && v->activeInHierarchy()) ++screens_.video;

  int backdrops = 0;
  for (const auto& p : gc->Paralaxes) backdrops += shown(p) ? 1 : 0;
  if (backdrops != 1) return std::to_string(backdrops) + " backdrops active";

  // The panel shows while paused and after a finish (it stays under the map
  // opened from it); the game runs at scale 1 otherwise.
  const float ts = scene.timeScale();
  if (panelUp != (ts == 0.0f))
    return std::string("time scale ") + std::to_string(ts) + " with the panel " +
           (panelUp ? "shown" : "hidden");

  const std::string want = std::to_string(static_cast<int>(gc->boxCurrent)) + "/" +
                           std::to_string(static_cast<int>(gc->boxCurrForWin));
  const std::string counter = gc->boxCurrText ? gc->boxCurrText->text : "";
  if (counter != want) return "counter \"" + counter + "\" but the controller has " + want;
  if (gc->boxCurrent > gc->boxCurrForWin) return "counter \"" + counter + "\" is above the load";
  if (gc->boxCurrent != static_cast<float>(probe_->boxes))
    return "counter says " + std::to_string(static_cast<int>(gc->boxCurrent)) +
           " boxes, the tick saw " + std::to_string(probe_->boxes);
  if (gc->boxCurrent != std::floor(gc->boxCurrent) ||
      gc->boxCurrForWin != std::floor(gc->boxCurrForWin))
    return "box counts are not whole";

  // Spawned copies. Owned ones go with their owner; timed ones expire.
  const double now = scene.time().time;
  std::map<uint64_t, Seen> seen;
  int ambience = 0, tutorialVoices = 0;
  for (eng::GameObject* o : scene.findAllWithTag("audio")) {
    if (o->destroyRequested()) continue;
    const std::string& name = o->name();
    if (startsWith(name, "Ambient")) {
      ++ambience;
      continue;
    }
    if (startsWith(name, "TutorialVoice")) {
      ++tutorialVoices;
      continue;
    }
    auto it = audio_.find(key(*o));
    const double since = it == audio_.end() ? now : it->second.since;
    seen[key(*o)] = {since};
    if (now - since > kLongestTimedVoice)
      return "voice copy " + name + " outlived its " + std::to_string(kLongestTimedVoice) + " s";
  }
  audio_ = std::move(seen);
  if (ambience > 1) return std::to_string(ambience) + " ambience copies";
  if (tutorialVoices > 1) return std::to_string(tutorialVoices) + " tutorial voice-overs";

  size_t holders = 0;
  for (eng::GameObject* r : scene.roots())
    if (r->name() == "SkidmarksManager(Clone)" && !r->destroyRequested()) ++holders;
  if (holders > 1) return std::to_string(holders) + " skid-mark holders";
  if (holders > 0 && vehicles == 0) return "the skid-mark holder outlived the vehicle";

  // The map scene plus one vehicle being replaced (old and new in one frame),
  // the voices and notices: anything past that grows without bound.
  const size_t objects = scene.objectCount();
  if (baseObjects_ == 0) baseObjects_ = objects;
  peakObjects_ = std::max(peakObjects_, objects);
  const size_t bound = baseObjects_ + 2 * vehicleObjects_ + eng::SkidMarks::kMaxMarks + 200;
  if (objects > bound)
    return std::to_string(objects) + " objects, over the bound of " + std::to_string(bound);
  return {};
}

// --- the monkey's hands --------------------------------------------------------

MonkeyBackend::MonkeyBackend(eng::Scene& scene, AppBackend& inner, uint64_t seed)
    : inner_(inner), seed_(seed), state_(seed), checks_(scene) {}

MonkeyBackend::~MonkeyBackend() = default;

uint64_t MonkeyBackend::next() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

float MonkeyBackend::beginFrame(eng::Scene& scene) {
  const float dt = inner_.beginFrame(scene);
  act(scene, scene.time().frameCount + 1);
  return dt;
}

void MonkeyBackend::endFrame(eng::Scene& scene) {
  inner_.endFrame(scene);
  ++stats_.frames;
  if (!broken_.empty()) return;
  std::string why = checks_.check(scene);
  if (!why.empty())
    broken_ = "monkey: seed " + std::to_string(seed_) + " frame " +
              std::to_string(scene.time().frameCount) + ": " + why;
}

MonkeyStats MonkeyBackend::stats() const {
  MonkeyStats s = stats_;
  s.drivingFrames = checks_.drivingFrames();
  s.screens = checks_.screens();
  s.baseObjects = checks_.baseObjects();
  s.peakObjects = checks_.peakObjects();
  return s;
}

void MonkeyBackend::release(eng::Scene& scene, const Hold& h) {
  if (h.pointer >= 0) {
    if (auto* ui = scene.service<eng::UiSystem>()) ui->pointerUp(h.pointer, h.at);
  } else if (auto* in = scene.service<eng::Input>()) {
    in->releaseKey(h.key);
  }
}

void MonkeyBackend::act(eng::Scene& scene, uint64_t frame) {
  auto* ui = scene.service<eng::UiSystem>();
  auto* in = scene.service<eng::Input>();

  for (size_t i = 0; i < holds_.size();) {
    if (holds_[i].until <= frame) {
      release(scene, holds_[i]);
      holds_[i] = holds_.back();
      holds_.pop_back();
    } else {
      ++i;
    }
  }

  // Focus lost now and then: every finger and key lets go at once.
  if (chance(0.001)) {
    if (ui) ui->cancelPointers();
    if (in) in->releaseAllKeys();
    holds_.clear();
    return;
  }

  if (ui && holds_.size() < 4 && chance(0.05)) {
    std::vector<eng::UiControlInfo> buttons;
    for (auto& c : ui->controls())
      if (c.kind == "Button" && c.responding) buttons.push_back(std::move(c));
    if (!buttons.empty()) {
      const eng::UiControlInfo& b = buttons[below(buttons.size())];
      // Pedals are held for a while (up to 10 s), everything else tapped.
      const bool pedal = b.name == "b_gas" || b.name == "b_brake" || b.name == "b_handBrake";
      Hold h;
      h.pointer = nextPointer_++;
      // Anywhere on the control, not only its centre.
      h.at = {b.rect.x + b.rect.w * static_cast<float>(below(1000)) / 1000.0f,
              b.rect.y + b.rect.h * static_cast<float>(below(1000)) / 1000.0f};
      h.until = frame + 1 + (pedal ? below(600) : below(12));
      ui->pointerDown(h.pointer, h.at);
      holds_.push_back(h);
      ++(pedal ? stats_.holds : stats_.taps);
    }
  }
  // A tap on a random point, usually on nothing.
  if (ui && chance(0.01)) {
    const eng::Vec2 at{static_cast<float>(below(static_cast<uint64_t>(ui->screenWidth()))),
                       static_cast<float>(below(static_cast<uint64_t>(ui->screenHeight())))};
    const int id = nextPointer_++;
    ui->pointerDown(id, at);
    holds_.push_back({id, "", at, frame + 1 + below(5)});
    ++stats_.misses;
  }
  if (in && holds_.size() < 6 && chance(0.02)) {
    const char* k = kKeys[below(std::size(kKeys))];
    in->pressKey(k);
    holds_.push_back({-1, k, {}, frame + 1 + below(240)});
    ++stats_.keys;
  }
}

std::string monkeyDataDir(std::string* error) {
  std::error_code ec;
  std::string dir = (std::filesystem::temp_directory_path(ec) / "cargorun-monkey-XXXXXX").string();
  // Never a fixed name instead: the folder is removed after the run.
  if (!::mkdtemp(dir.data())) {
    if (error) *error = "cannot make a temporary folder " + dir + ": " + std::strerror(errno);
    return {};
  }
  // Every level open, so the monkey reaches all of them (until it presses Reset).
  eng::PrefStore prefs(std::filesystem::path(dir) / "prefs.json");
  prefs.setInt("openedLevels", kLevelCount);
  prefs.save();
  return dir;
}

int runMonkey(eng::Scene& scene, AppBackend& backend, ScriptPlayer& script,
              std::optional<uint64_t> maxFrames, uint64_t seed) {
  MonkeyBackend monkey(scene, backend, seed);
  runFrames(scene, monkey, script, maxFrames);
  if (!monkey.broken().empty()) {
    std::cerr << eng::escapeControls(monkey.broken()) << std::endl;
    return 1;
  }
  const MonkeyStats s = monkey.stats();
  std::cerr << "monkey: seed " << seed << ": " << s.frames << " frames, every invariant held ("
            << s.taps << " taps, " << s.holds << " pedal holds, " << s.keys << " keys, " << s.misses
            << " misses; " << s.drivingFrames << " frames with a vehicle; objects " << s.baseObjects
            << " at start, " << s.peakObjects << " at most; frames on the map " << s.screens.map
            << ", driving " << s.screens.drive << ", paused " << s.screens.pause << ", on a result "
            << s.screens.result << ", with a notice " << s.screens.notice << ", with a video "
            << s.screens.video << ")" << std::endl;
  return 0;
}

}  // namespace app
