#pragma once
// Clips decoded from OGG once and shared; sources that play when their object
// is spawned; the listener whose switch silences and restores everything.
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"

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
  void play();
  void stop();
  bool isPlaying() const;
  // Playback position in seconds, from the device's own position.
  float time() const;
  void setTime(float seconds);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

class AudioListener : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

// Loads clips by asset name ("voices/tutorial_ru.ogg") from the assets folder.
AudioClip loadClip(const std::string& assetName);
float clipLength(const AudioClip& c);

}  // namespace eng
