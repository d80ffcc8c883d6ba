#pragma once
// Plays a voice line each time its object is shown (the skip-for-video offer).
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/template.h"

class tutorADS : public eng::Component {
 public:
  // Entry 0 of the list for the device's language is played.
  std::vector<eng::TemplateRef> soundPrefabs;
  std::vector<eng::TemplateRef> soundPrefabs_eng;

  void SoundPlay();
  void OnEnable() override;

  // The newest copy; each copy is destroyed this long after its own spawn.
  eng::GameObject* lastCopy() const { return audio.get(); }
  static constexpr float kCopyLifetime = 20;

 private:
  eng::Ref<eng::GameObject> audio;
};
