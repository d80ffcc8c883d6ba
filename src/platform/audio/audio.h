#pragma once
// Clips loaded from OGG once and shared (their samples decoded when a device
// first plays them); sources that play when their object is spawned; the
// listener whose switch silences and restores everything.
//
// One process-wide output: a real device when one opens, otherwise (and
// always when headless) a silent clock that advances only with the frames'
// unscaled time, so playback positions repeat exactly in every run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace eng {

struct AudioClipData;
// A decoded clip, shared by every source that plays it.
using AudioClip = std::shared_ptr<const AudioClipData>;

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;
  AudioClip clip;
  bool loop = false;
  bool playOnAwake = true;  // starts when its object is spawned/enabled
  float volume = 1;
  float pitch = 1;
  // The UI's own channel: heard while the listener switch silences the world
  // (a result's sound at the finish). The listener does not touch it.
  bool uiChannel = false;
  void play();
  void stop();
  bool isPlaying() const;
  // Playback position in seconds, from the device's own position; 0 when
  // stopped, finished or without a clip.
  float time() const;
  void setTime(float seconds);
  // The gain it is heard at now (0 when not playing or silenced).
  float heardGain() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Carries volume, pitch and loop changes to the output.
  void Update() override;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// While at least one listener exists and none is enabled, every world sound
// is silent (playback positions keep running); UI-channel sources play on.
class AudioListener : public Component {
 public:
  AudioListener();
  ~AudioListener() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool counted_ = false;  // OnEnable delivered, not yet matched
};

// Loads clips by asset name ("voice/tutorial_ru.ogg") from <assets>/audio
// (eng::assetsDir). A missing or unreadable file is logged once and gives null.
AudioClip loadClip(const std::string& assetName);
// The same file decoded afresh, past the shared clips and without joining
// them (what a load costs the first time).
AudioClip decodeClip(const std::string& assetName);
float clipLength(const AudioClip& c);
const std::string& clipName(const AudioClip& c);
// A clip from 16-bit mono samples (generated sounds, tests).
AudioClip makeClip(std::string name, std::vector<int16_t> mono, int sampleRate);

namespace audio {

struct Options {
  bool headless = true;  // headless: never open a device
};
// Chooses the output; the app calls it once, next to its window choice. Takes
// effect only before the first sound plays; later calls do nothing.
void configure(const Options& options);
// The output is the silent renderer (no device, or headless).
bool silent();
// No enabled listener while one exists: the world's sounds are silenced.
bool muted();
// Sound can play now. False only where a browser holds sound until the
// player's first gesture (a tap, a click, a key) on the page.
bool canPlay();
// Runs the silent clock `seconds` on (no effect on a real device).
void advance(float seconds);

}  // namespace audio

// Drives the silent output's clock with each frame's unscaled time. The app
// installs one per scene it runs.
class AudioSystem : public SceneSystem {
 public:
  static AudioSystem& install(Scene& s);
  void onLateUpdate(Scene& s) override;
};

}  // namespace eng
