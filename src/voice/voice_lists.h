#pragma once
// Voice lists in the player's language, and spawning voice copies from them.
#include <vector>

#include "platform/core/scene.h"
#include "platform/core/template.h"

namespace voice {

// The device UI language is Russian (false when the scene has no device).
bool russian(const eng::Scene& scene);

// The Russian list when the device is Russian, the other otherwise.
inline const std::vector<eng::TemplateRef>& pick(bool russianLocale,
                                                 const std::vector<eng::TemplateRef>& ru,
                                                 const std::vector<eng::TemplateRef>& other) {
  return russianLocale ? ru : other;
}

// A copy of `entry` at the placement of `placement`, tagged "audio"; null when
// the entry is missing (a voice list wired short plays nothing).
eng::GameObject* spawnVoice(eng::Scene& scene, const std::vector<eng::TemplateRef>& list,
                            size_t entry, size_t placement);

// A voice template: an object with an AudioSource that plays on spawn.
eng::TemplateRef voiceTemplate(const std::string& name, const std::string& clipAsset,
                               bool loop = false, float volume = 1);

}  // namespace voice
