#pragma once
// Level 1's voiced tutorial: spawns the voice-over in the device's language,
// holds the vehicle, reveals controls, cargo and a road sign at fixed
// playback times, then releases the vehicle and ends the tutorial.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"

class GameController;
namespace eng {
class RigidBody;
}

// One line of the voice-over and the seconds of playback it is heard.
struct Subtitle {
  float start = 0, end = 0;
  std::string text;
};

class Tutorial : public eng::Component {
 private:
  eng::Ref<GameController> GameCon;

 public:
  // Entry 0 of each list is the voice-over.
  std::vector<eng::TemplateRef> soundPrefabs;
  std::vector<eng::TemplateRef> soundPrefabs_eng;

 private:
  eng::Ref<eng::GameObject> audio;
  eng::Ref<eng::RigidBody> player_rBody;

 public:
  eng::Ref<eng::GameObject> roadSign;
  eng::Ref<eng::GameObject> text_SoundOn;
  // The voice-over's playback time read in the last tick, seconds.
  float trackTime = 0;
  // The voice-over's lines in each language, shown while they play, on the
  // UI text of text_Subtitle; text_Go marks the release.
  std::vector<Subtitle> subtitles;
  std::vector<Subtitle> subtitles_eng;
  eng::Ref<eng::GameObject> text_Subtitle;
  eng::Ref<eng::GameObject> text_Go;
  // A line stays this long past its end, unless the next one starts; the
  // release mark shows this long, in seconds of playback.
  static constexpr float kSubtitleLinger = 1.0f;
  static constexpr float kGoSeconds = 2.5f;

  // Constraint masks: held (x and z position, y and z rotation frozen) and
  // released (the x lock lifted).
  static constexpr int kHeldMask = 106;
  static constexpr int kReleasedMask = 104;

  void Start() override;
  void Update() override;

  // One pass over the timeline at `trackTime`.
  void RunTimeline();
  // Shows the line heard at playback second `t` (none between lines) and the
  // release mark while it lasts.
  void ShowCaptions(float t);
  // The tutorial is cut short (the drive ended, the level was left): the
  // screen is left as the send-off leaves it, the HUD to whoever ended the
  // drive, and the voice-over stops.
  void End();
  eng::GameObject* voiceOver() const { return audio.get(); }
  // The body the mask steps write to: the live vehicle's.
  eng::RigidBody* vehicleBody();

 private:
  // Held until released: a vehicle that replaces the held one is held too.
  bool holding_ = false;
  // The furthest playback time heard so far, seconds.
  float heard_ = 0;
  // The clip's length once it has played to its end (a finished clip reads 0).
  float playedTo_ = 0;
  void release();
  bool russian_ = false;
  // Playback second up to which the release mark shows (<0: none).
  float goUntil_ = -1;
  // The send-off's end state, without the pause control.
  void sendOff();
};
