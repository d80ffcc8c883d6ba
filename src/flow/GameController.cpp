#include "flow/GameController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "camera/kx_simpleCamFollow.h"
#include "flow/CounterFlash.h"
#include "platform/ads/ad_service.h"
#include "platform/analytics/analytics.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "platform/device/prefs.h"
#include "platform/device/screen_capture.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace {

// Cargo set kept per level index.
constexpr int kCargoLayout[kLevelCount] = {0, 0, 2, 2, 2, 0, 0, 2, 2, 5, 2, 2, 2, 2, 2,
                                           0, 2, 2, 4, 5, 2, 2, 2, 2, 2, 2, 2, 5, 2, 5};

// The HUD's clock and load count are set every frame and mostly read the
// same: formatted again only when a number has changed or the text is no
// longer what was written, and copied into the text only on a change.
template <class... N>
void showNumbers(NumberText& kept, std::string& text, std::string_view sep, N... numbers) {
  static_assert(sizeof...(N) <= std::tuple_size_v<decltype(kept.numbers)>);
  const std::array<long long, sizeof...(N)> now{static_cast<long long>(numbers)...};
  if (kept.count == now.size() && std::equal(now.begin(), now.end(), kept.numbers.begin()) &&
      text == kept.shown)
    return;
  std::string& shown = kept.shown;
  shown.clear();
  for (long long n : now) {
    if (!shown.empty()) shown.append(sep);
    char digits[24];  // any 64-bit number
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    shown.append(digits, static_cast<size_t>(r.ptr - digits));
  }
  std::copy(now.begin(), now.end(), kept.numbers.begin());
  kept.count = now.size();
  if (text != shown) text = shown;
}

}  // namespace

int cargoSetForLevel(int levelIndex) {
  if (levelIndex < 0 || levelIndex >= kLevelCount) return -1;
  return kCargoLayout[levelIndex];
}

GameController::GameController() {
  openedLevels = 1;
  h = 10;
  m = 10;
  registerOperation("ShowDownBanner", [this] { ShowDownBanner(); });
  registerOperation("CloseInternetMesage", [this] { CloseInternetMesage(); });
  registerOperation("SystemMesageClose", [this] { SystemMesageClose(); });
}

std::array<eng::Ref<eng::GameObject>, 8> GameController::hudGroup() const {
  return {b_pause,        b_brake,    b_gas,       box_current,
          b_mini_restart, backMirror, b_handBrake, b_skipLevel};
}

void GameController::ShowHud(bool on, bool withSkipLevel) {
  for (const auto& o : hudGroup())
    if (withSkipLevel || o != b_skipLevel) Show(o, on);
}

void GameController::Show(const eng::Ref<eng::GameObject>& o, bool on) {
  if (eng::GameObject* g = o.get()) g->setActive(on);
}

bool GameController::russian() const {
  const eng::Device* d = scene().service<eng::Device>();
  return d && d->isRussianLocale();
}

void GameController::Report(const std::string& eventText) {
  if (eng::Analytics* a = scene().service<eng::Analytics>()) a->report(eventText);
}

void GameController::SetListener(bool on) {
  listenerWanted_ = on;
  ApplyListener();
}

void GameController::ApplyListener() {
  eng::GameObject* cam = Camera.get();
  if (!cam) return;
  if (auto* l = cam->getComponent<eng::AudioListener>()) l->setEnabled(listenerWanted_ && soundOn);
}

void GameController::PlayUiSound(const eng::Ref<eng::AudioSource>& sound) {
  if (eng::AudioSource* a = sound.get(); a && soundOn) a->play();
}

void GameController::BoxLostFeedback() {
  PlayUiSound(boxLostSound);
  if (eng::GameObject* c = box_current.get())
    if (auto* f = c->getComponent<CounterFlash>()) f->Flash();
}

void GameController::LoadSoundSetting() {
  const eng::PrefStore* prefs = scene().service<eng::PrefStore>();
  soundOn = !(prefs && prefs->getInt(kSoundOffKey, 0) != 0);
  ApplyListener();
}

void GameController::ToggleSound() {
  soundOn = !soundOn;
  ApplyListener();
  if (eng::PrefStore* prefs = scene().service<eng::PrefStore>()) {
    prefs->setInt(kSoundOffKey, soundOn ? 0 : 1);
    prefs->save();
  }
}

void GameController::SetCounterText() {
  if (eng::Text* t = boxCurrText.get())
    showNumbers(counterText_, t->text, "/", static_cast<int>(boxCurrent),
                static_cast<int>(boxCurrForWin));
}

// --- first activation and the tick -----------------------------------------

void GameController::Start() {
  tutorial = false;
  LoadParameters();
  LoadSoundSetting();
  finish = false;
  jokeNow = false;
  track = 0;
  eng::GameObject& spawn = scene().createObject("posPlayer");
  spawn.setPosition({kSpawnX, kSpawnY, kSpawnZ});
  posPlayer = spawn.ref();
  timer_for_CheckNet = 3;
  StartAds();
}

void GameController::Update() {
  const eng::Input* in = scene().service<eng::Input>();
  if (in && in->keyDown("Q")) {
    eng::devlog::write("NeedLvL: " + std::to_string(need_lvl) +
                       " | openedLevels: " + std::to_string(openedLevels));
    ShowHud(false);
    Show(panel_WinLoose, false);
    scren += 1;
    if (eng::ScreenCapture* cap = scene().service<eng::ScreenCapture>())
      cap->capture("ScreenShot" + std::to_string(scren));
  }
  Timer();
  if (finish) {
    Finish();
    finish = false;
  }
  if (PauseAsked()) Pause();
  // The boxes of a vehicle left this frame (Restart, Next) stay tagged until
  // the frame ends; counting them would flash a count above the load.
  if (boxCrash) {
    const float before = boxCurrent;
    boxCurrent = static_cast<float>(CountLoad());
    // Every loss is felt; the joke below only answers the first.
    if (boxCurrent < before) BoxLostFeedback();
    SoundJokes();
    boxCrash = false;
  }
  boxCurrent = static_cast<float>(CountLoad());
  SetCounterText();
  boxCrash = false;
  timer_for_CheckNet += time().deltaTime;
  if (timer_for_CheckNet >= 3) {
    TestInternet();
    timer_for_CheckNet = 0;
  }
  if (jokeNow) SoundJokes();
}

bool GameController::PauseAsked() const {
  const eng::Input* in = scene().service<eng::Input>();
  const eng::GameObject* control = b_pause.get();
  if (!in || !control) return false;
  // Nearly every frame nothing asks: then the control need not be looked at.
  const bool key = in->keyDown("Escape") || in->keyDown("P") || in->keyDown("AC Back");
  if (!key && !in->focusLost()) return false;

  // Only while the pause control is offered: in a drive, never on the map,
  // over a result or before the tutorial has shown it.
  const auto* button = control->getComponent<eng::Button>();
  if (!control->activeInHierarchy() || !button || !button->responds()) return false;
  // The player left (focus, minimised, background): a drive under a video
  // ad pauses too, so it does not run on unwatched.
  if (in->focusLost()) return true;
  // A key stands in for a press on the control, so it does what a press on
  // it would do now: nothing while a video ad covers it.
  const eng::UiSystem* ui = scene().service<eng::UiSystem>();
  return key && (!ui || ui->takesPress(*control));
}

// --- HUD and time -----------------------------------------------------------

void GameController::Pause() {
  SetListener(false);
  Show(b_close, true);
  Show(panel_WinLoose, true);
  ShowHud(false);
  scene().setTimeScale(0);
  if (eng::Text* t = labelWinLoose.get()) t->text = russian() ? "Пауза" : "Pause";
}

void GameController::Close() {
  Show(b_close, false);
  Show(panel_WinLoose, false);
  ShowHud(true);
  SetListener(true);
  scene().setTimeScale(1);
}

void GameController::Timer() {
  // Play time only: a level-start video covers the drive and nobody plays.
  const eng::AdService* ads = scene().service<eng::AdService>();
  if (!(ads && ads->fullScreenShown())) s += time().deltaTime;
  if (s >= 60) {
    // The excess over the minute is dropped on purpose: the clock is a rough
    // play-time display, not a stopwatch.
    s = 0;
    m += 1;
  }
  if (m >= 60) {
    m = 0;
    h += 1;
  }
  if (eng::GameObject* t = timer.get()) {
    // Looked for again only once the scene's structure or the timer changed.
    const uint64_t structure = scene().structureVersion();
    if (!(clockOf_ == timer.handle()) || clockFoundAt_ != structure) {
      clockLabel_ = t->getComponentInChildren<eng::Text>(true);
      clockOf_ = timer.handle();
      clockFoundAt_ = structure;
    }
    if (eng::Text* label = clockLabel_.get())
      // Whole seconds, halves rounded away from zero: 59.5 shows as 60.
      showNumbers(clockText_, label->text, " : ", h, m, std::lround(s));
  }
}

void GameController::EnabelParalax() {
  lvl = need_lvl + 1;
  if (eng::Text* t = label_level.get()) t->text = std::to_string(lvl);
  const int active = lvl <= 10 ? 0 : (lvl <= 20 ? 1 : 2);
  for (int i = 0; i < static_cast<int>(Paralaxes.size()); ++i) Show(Paralaxes[i], i == active);
}
