/*
 * Spawns a voice line on every enable and leaves the copy to a timed destroy.
 */
#include "voice/tutorADS.h"

#include "platform/core/scene.h"
#include "voice/voice_lists.h"

void tutorADS::OnEnable() { SoundPlay(); }

void tutorADS::SoundPlay() {
  const auto& list = voice::pick(voice::russian(scene()), soundPrefabs, soundPrefabs_eng);
  // Null for an empty list; `audio` then keeps its earlier reference.
  eng::GameObject* copy = voice::spawnVoice(scene(), list, 0, 0);
  if (!copy) return;
  audio = copy->ref();
  scene().destroy(*copy, kCopyLifetime);
}
