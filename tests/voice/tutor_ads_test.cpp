/*
 * Checks the component that plays a spoken line as a tagged copy when its panel is shown. The
 * first test follows two overlapping copies through the scene clock, from spawn to removal; the
 * second calls playback directly with empty lists and expects no copy.
 */
#include <gtest/gtest.h>

#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "support/source_assets.h"
#include "voice/tutorADS.h"
#include "voice/voice_lists.h"
#include "voice/voice_summary.h"

namespace {

TEST(TutorAds, EveryShowSpawnsACopyThatLivesTwentySeconds) {
  support::useSourceAssets();
  eng::audio::configure({.headless = true});
  eng::Scene scene;
  eng::AudioSystem::install(scene);
  tutorADS* ads = nullptr;
  {
    // The lists are filled after the component is added, so the first showing must wait until this
    // scope closes; otherwise it would find them empty.
    eng::Scene::BuildScope build(scene);
    auto& panel = scene.createObject("SkipPanel");
    ads = &panel.addComponent<tutorADS>();
    ads->soundPrefabs = {voice::voiceTemplate("ru line", "voice/tutorads_ru.ogg")};
    ads->soundPrefabs_eng = {eng::makeTemplate("en line", {3, 4, 5}, {}, [](eng::GameObject& o) {
      o.addComponent<eng::AudioSource>().clip = eng::loadClip("voice/tutorads_en.ogg");
    })};
  }
  // Shown once at build time: the non-Russian line, at its template's placement.
  ASSERT_NE(ads->lastCopy(), nullptr);
  eng::GameObject* first = ads->lastCopy();
  EXPECT_EQ(first->tag(), "audio");
  EXPECT_EQ(first->position(), (eng::Vec3{3, 4, 5}));
  EXPECT_EQ(voice::summary(scene).voices, 1);

  for (int i = 0; i < 50; ++i) scene.frame(0.1f);  // 5 s
  ads->gameObject().setActive(false);
  ads->gameObject().setActive(true);
  // A Ref, unlike the raw pointer above, can be tested after its object is destroyed, as the last
  // check does.
  eng::Ref<eng::GameObject> second = ads->lastCopy();
  EXPECT_NE(second.get(), first);
  EXPECT_EQ(scene.countWithTag("audio"), 2u);  // the two overlap

  // Each goes 20 s after its own spawn.
  for (int i = 0; i < 152; ++i) scene.frame(0.1f);  // t = 20.2
  // The second copy spawned at 5 s and lasts until 25 s, so only the first has gone.
  EXPECT_EQ(scene.countWithTag("audio"), 1u);
  EXPECT_TRUE(second);
  for (int i = 0; i < 50; ++i) scene.frame(0.1f);  // t = 25.2
  EXPECT_EQ(scene.countWithTag("audio"), 0u);
  EXPECT_FALSE(second);
}

TEST(TutorAds, ShortListPlaysNothing) {
  eng::Scene scene;
  eng::Scene::BuildScope build(scene);
  auto& panel = scene.createObject("SkipPanel");
  auto& ads = panel.addComponent<tutorADS>();
  ads.SoundPlay();
  EXPECT_EQ(ads.lastCopy(), nullptr);
  EXPECT_EQ(scene.countWithTag("audio"), 0u);
}

}  // namespace
