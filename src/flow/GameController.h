#pragma once
// The game's one controller: level state, HUD groups, the frame loop, level
// start/restart/next, finish and progression. It sits on the object that is
// both named and tagged "GameController". Other components talk to it by
// raising its public flags (`finish`, `boxCrash`, `createAmbSound`); the
// consumer lowers them.
//
// Operations are spread over files by subsystem:
//   flow/GameController.cpp        state, Pause/Close/Timer/EnabelParalax, Start/Update
//   flow/GameController_level.cpp  StartLevel/Restart/NextLevel, cargo layouts
//   flow/GameController_finish.cpp Finish/HowStarUWin/LoadParameters/OpenMap/DeletePrefs
//   voice/jokes.cpp                SoundJokes
//   services/*.cpp                 TestInternet, system message, PrivacyPolicy, ads
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"

namespace eng {
class AudioSource;
class Text;
}  // namespace eng

// Cargo set kept by each level index (0..29); -1 outside the table.
int cargoSetForLevel(int levelIndex);
// The result panel's lines: the boxes brought against the load ("10/12
// boxes"), and the rule a result is rated by.
std::string resultBoxesText(bool russian, int boxes, int target);
std::string resultRuleText(bool russian);
// Levels from this index on request a rewarded video at their start.
inline constexpr int kFirstVideoLevelIndex = 6;
// Number of levels: map entries, courses and cargo-table rows.
inline constexpr int kLevelCount = 30;
// Where every level's vehicle is spawned.
inline constexpr float kSpawnX = 0.92f, kSpawnY = 597.76f, kSpawnZ = -43.67f;

// A HUD label of numbers, set every frame and mostly the same: the numbers
// and the text last written, so an unchanged label is not formatted again.
struct NumberText {
  std::array<long long, 3> numbers{};
  size_t count = 0;
  std::string shown;
};

class GameController : public eng::Component {
 public:
  GameController();

  float timer3 = 0;
  // Debug screenshots taken so far.
  int scren = 0;
  // Cargo-loss joke voices: Russian device / any other language.
  std::vector<eng::TemplateRef> soundPrefabs;
  std::vector<eng::TemplateRef> soundPrefabs_eng;
  // The joke voice copy spawned last.
  eng::Ref<eng::GameObject> audio;
  // A joke may still play in this level (set at every level start).
  bool jokeNow = false;
  float jokeTimer = 0;
  // Joke index 0..3 to play next.
  int track = 0;
  bool isConnected = false;
  eng::Ref<eng::GameObject> internetCheker;
  eng::Ref<eng::GameObject> prefabInternetCheker;
  // The system message popup (a UI image) and its label.
  eng::Ref<eng::GameObject> systemMesage;
  eng::Ref<eng::Text> systemNesageLabel;
  // Seconds toward the next connectivity poll.
  float timer_for_CheckNet = 0;
  // The vehicle of the current level (also the name of the vehicle's class:
  // write `::Player` or `class Player` for the type inside this class).
  eng::Ref<eng::GameObject> Player;
  // The spawn point marker, created at start-up.
  eng::Ref<eng::GameObject> posPlayer;
  eng::TemplateRef PlayerPrefab;
  // The main camera: follow camera and audio listener.
  eng::Ref<eng::GameObject> Camera;
  eng::Ref<eng::GameObject> posCamera;
  // Level number when a map entry writes it; level index while a level runs.
  int need_lvl = 0;
  int levelDificult = 0;
  // Ask the follow camera for the season's ambience (it lowers the flag).
  bool createAmbSound = false;
  // Season backdrops: levels 1-10, 11-20, 21+.
  std::vector<eng::Ref<eng::GameObject>> Paralaxes;
  int openedLevels = 1;
  bool greeting = false;
  // Raised by the finish line, consumed by the tick.
  bool finish = false;
  std::vector<eng::Ref<eng::GameObject>> boxes;
  // Boxes in play at the last count, and the win target (whole values).
  float boxCurrent = 0;
  float boxCurrForWin = 0;
  int stars_won = 0;
  // Raised by a lost box, consumed by the tick.
  bool boxCrash = false;
  bool tutorial = false;
  // The last finish was a loss on a drive that offered the skip control: the
  // result panel then offers the skip for a video aloud.
  bool lostWithSkipOffered = false;
  // Levels started so far: the screen that shows a level's name on its start
  // watches it.
  int levelStarts = 0;
  int playerStars = 0;
  // Level number of the current level (need_lvl + 1).
  int lvl = 0;
  eng::Ref<eng::GameObject> panel_WinLoose;
  eng::Ref<eng::GameObject> timer;  // carries the level timer's Text
  eng::Ref<eng::GameObject> b_brake;
  eng::Ref<eng::GameObject> b_gas;
  eng::Ref<eng::GameObject> b_close;
  eng::Ref<eng::GameObject> b_next;
  eng::Ref<eng::GameObject> b_restart;
  eng::Ref<eng::GameObject> b_pause;
  eng::Ref<eng::GameObject> b_handBrake;
  eng::Ref<eng::GameObject> b_skipLevel;
  eng::Ref<eng::GameObject> box_current;
  eng::Ref<eng::GameObject> map;
  eng::Ref<eng::GameObject> b_mini_restart;
  eng::Ref<eng::GameObject> backMirror;
  eng::Ref<eng::Text> label_level;
  eng::Ref<eng::GameObject> star1, star2, star3;
  eng::Ref<eng::GameObject> star1grey, star2grey, star3grey;
  // Courses and map entries, one per level, by level index.
  std::vector<eng::Ref<eng::GameObject>> levels;
  // Fills the (inactive) course of a level index on its first showing; later
  // calls do nothing. Null where the courses come built.
  std::function<void(int)> buildLevel;
  std::vector<eng::Ref<eng::GameObject>> levelsUi;
  eng::Ref<eng::Text> boxCurrText;
  eng::Ref<eng::Text> textLevel;
  eng::Ref<eng::Text> labelWinLoose;
  // Level timer.
  int h = 10;
  int m = 10;
  float s = 0;

  // The UI's own sounds (they play while the listener is off at a finish):
  // a won and a lost result, and a box lost in a drive.
  eng::Ref<eng::AudioSource> winSound;
  eng::Ref<eng::AudioSource> lossSound;
  eng::Ref<eng::AudioSource> boxLostSound;
  // The player's sound setting, kept in the store under kSoundOffKey. Off,
  // the listener stays off whatever the level flow asks, and the UI's own
  // sounds do not play.
  bool soundOn = true;
  static constexpr const char* kSoundOffKey = "soundOff";
  // The last finish: won, and the count against the target it was decided on.
  bool resultWon = false;
  int resultBoxes = 0;
  int resultTarget = 0;

  // Settings, set by the scene from settings.json ("" = off).
  std::string adAppKey;
  std::string privacyPolicyUrl;

  // Engine hooks: first activation (start-up) and the per-frame tick.
  void Start() override;
  void Update() override;

  // HUD and time.
  void Pause();
  void Close();
  void Timer();
  void EnabelParalax();

  // Levels.
  void StartLevel();
  void Restart();
  void NextLevel();

  // Finish and progression.
  void Finish();
  void HowStarUWin();
  void LoadParameters();
  void OpenMap();
  void DeletePrefs();
  // The map's confirmed reset: erases the stored progress, and the map shows
  // it at once (every entry but level 1 locked, as on a first run).
  void ResetProgress();

  // The map's sound control: switches the sound setting and stores it.
  void ToggleSound();
  // Reads the stored sound setting (missing: on) and applies it.
  void LoadSoundSetting();

  // Cargo-loss joke step.
  void SoundJokes();

  // Connectivity, links, ads.
  void TestInternet();
  void PrivacyPolicy();
  void ShowDownBanner();
  void ShowAd();
  void SkipLevel_ADS();

  // The HUD control group: b_pause and the seven in-drive controls beside
  // it, in the order they are shown and hidden.
  std::array<eng::Ref<eng::GameObject>, 8> hudGroup() const;
  // Shows or hides the whole group at once. Without `withSkipLevel`,
  // b_skipLevel keeps its state (a restart leaves it hidden in the tutorial).
  void ShowHud(bool on, bool withSkipLevel = true);

 private:
  // Activates or deactivates `o`, when it is there.
  static void Show(const eng::Ref<eng::GameObject>& o, bool on);
  // Delayed steps of the system message.
  void CloseInternetMesage();
  void SystemMesageClose();
  // The system-message show sequence: texts for a Russian device and for any
  // other language, and the caller's own step (run after the text is set).
  void ShowSystemMessage(const std::string& russian, const std::string& other,
                         const std::function<void()>& ownStep = {});
  // The ad service start-up, run at the end of the first-activation hook.
  void StartAds();

  // Shared pieces of the level operations.
  void SpawnVehicle();
  void ApplyCargoLayout(bool atLevelStart);
  // Boxes in play: active and tagged "Box", none of an object whose
  // destruction is pending (a vehicle just left stays until the frame ends).
  int CountLoad() const;
  // The load last counted and the scene's state then (live epoch, tags):
  // while that stands, so does the count.
  mutable int loadCounted_ = 0;
  mutable uint64_t loadEpoch_ = 0, loadTags_ = 0;
  void SetCounterText();
  NumberText clockText_, counterText_;
  // The clock's Text as last found under `timer`, and the scene's structure then.
  eng::Ref<eng::Text> clockLabel_;
  eng::ObjectHandle clockOf_;
  uint64_t clockFoundAt_ = 0;
  // What the level flow asks of the listener; the sound setting has the
  // last word.
  void SetListener(bool on);
  void ApplyListener();
  void PlayUiSound(const eng::Ref<eng::AudioSource>& sound);
  // A box left the load this tick: the counter flashes, a short sound plays.
  void BoxLostFeedback();
  bool listenerWanted_ = true;
  void Report(const std::string& eventText);
  bool russian() const;
  // Escape, P or Back went down, or the player left (focus lost, minimised,
  // background), while the pause control is offered.
  bool PauseAsked() const;
};
