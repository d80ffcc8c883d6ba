/*
 * Serves the voice components: reads the device's language, spawns a list entry as a tagged copy,
 * and builds templates for such lists.
 */
#include "voice/voice_lists.h"

#include "platform/audio/audio.h"
#include "platform/device/device.h"

namespace voice {

bool russian(const eng::Scene& scene) {
  if (const auto* d = scene.service<eng::Device>()) return d->isRussianLocale();
  return false;
}

eng::GameObject* spawnVoice(eng::Scene& scene, const std::vector<eng::TemplateRef>& list,
                            size_t entry, size_t placement) {
  // Both indexes must be in range and non-null: entry 3 with placement 1 needs a list of at least
  // four.
  if (entry >= list.size() || placement >= list.size() || !list[entry] || !list[placement])
    return nullptr;
  const eng::Template& where = *list[placement];
  eng::GameObject& copy = scene.spawn(*list[entry], where.position, where.rotation);
  copy.setTag("audio");
  return &copy;
}

eng::TemplateRef voiceTemplate(const std::string& name, const std::string& clipAsset, bool loop,
                               float volume) {
  // The builder captures its own copies of the arguments, so it can run after this call has
  // returned.
  return eng::makeTemplate(name, {}, {}, [clipAsset, loop, volume](eng::GameObject& root) {
    auto& src = root.addComponent<eng::AudioSource>();
    src.clip = eng::loadClip(clipAsset);
    src.loop = loop;
    src.volume = volume;
  });
}

}  // namespace voice
