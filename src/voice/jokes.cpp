// The cargo-loss joke step of GameController: the first box lost after a
// level start plays one of four jokes, picked by how many ticks have passed.
#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "voice/voice_lists.h"

void GameController::SoundJokes() {
  track = track + 1 == 4 ? 0 : track + 1;
  if (!jokeNow || !boxCrash) return;
  eng::devlog::write("Коробка упала, шутить можно");
  Report("Выронил груз на уровне: " + std::to_string(need_lvl));
  const auto& list = voice::pick(russian(), soundPrefabs, soundPrefabs_eng);
  // Every joke is placed where entry 1 of the list is.
  if (eng::GameObject* copy = voice::spawnVoice(scene(), list, static_cast<size_t>(track), 1)) {
    audio = copy->ref();
    scene().destroy(*copy, 4.5f);
  }
  jokeNow = false;
}
