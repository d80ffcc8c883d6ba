/*
 * Checks the voice lines the controller plays when cargo is lost: which one is picked, that it
 * plays once per level start, and what is reported to analytics. Jokes builds a scene with fake
 * device and analytics services, and startLevel() starts a level as the game does. lose() then
 * drops box tags and raises boxCrash, and the next frame's tick answers with a copy tagged "audio"
 * and an event. The pick follows `track`, which moves on by one each tick and wraps at four.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/kx_simpleCamFollow.h"
#include "flow/GameController.h"
#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "support/fakes.h"
#include "support/source_assets.h"
#include "vehicle/Player.h"

namespace {

eng::TemplateRef joke(const std::string& name, eng::Vec3 at) {
  // The name is captured by value because the function runs later, when a copy is made, and the
  // caller's string may be gone by then. The clip is 3000 zero samples built in memory, so no
  // voice file is needed.
  return eng::makeTemplate(name, at, {}, [name](eng::GameObject& o) {
    o.addComponent<eng::AudioSource>().clip =
        eng::makeClip("voice/" + name, std::vector<int16_t>(3000), 1000);
  });
}

// A controller running its own tick, with a vehicle template whose seven
// cargo sets hold three boxes each, thirty empty courses and the camera.
struct Jokes {
  eng::Scene scene;
  GameController* gc = nullptr;
  std::shared_ptr<support::FakeAnalytics> analytics = std::make_shared<support::FakeAnalytics>();
  std::shared_ptr<support::FakeDevice> device = std::make_shared<support::FakeDevice>();

  explicit Jokes(bool russian = false) {
    support::useSourceAssets();
    eng::audio::configure({.headless = true});
    eng::AudioSystem::install(scene);
    device->russian = russian;
    device->reach = eng::Reachability::NotReachable;
    scene.setService<eng::Device>(device);
    scene.setService<eng::Analytics>(analytics);
    eng::Scene::BuildScope build(scene);
    auto& g = scene.createObject("GameController");
    g.setTag("GameController");
    gc = &g.addComponent<GameController>();
    // Every entry gets a z of its own, 1 to 4 for Russian and 11 to 14 for English, so a copy's
    // position shows whose placement it took. Index 1 of the English list has z 12.
    for (int i = 1; i <= 4; ++i) {
      // Entry 1's placement is used for every copy.
      gc->soundPrefabs.push_back(joke("ru" + std::to_string(i), {0, 0, float(i)}));
      gc->soundPrefabs_eng.push_back(joke("en" + std::to_string(i), {0, 0, float(10 + i)}));
    }
    for (int i = 0; i < kLevelCount; ++i) {
      auto& course = scene.createObject("Level " + std::to_string(i + 1));
      course.setActive(false);
      gc->levels.push_back(course.ref());
    }
    auto& cam = scene.createObject("Main Camera");
    cam.addComponent<kx_simpleCamFollow>();
    cam.addComponent<eng::AudioListener>();
    gc->Camera = cam.ref();
    gc->PlayerPrefab = eng::makeTemplate("Truck", {}, {}, [](eng::GameObject& v) {
      auto& p = v.addComponent<Player>();
      for (int s = 0; s < 7; ++s) {
        auto& set = v.scene().createObject("cargo" + std::to_string(s), &v);
        // The boxes are children of a set, so each copy of the truck brings its own cargo and a
        // new start does not depend on boxes lost before.
        for (int b = 0; b < 3; ++b) v.scene().createObject("Box", &set).setTag("Box");
        set.setActive(false);
        p.cargos.push_back(set.ref());
      }
    });
  }

  void frame() { scene.frame(1.0f / 60); }
  void startLevel(int number) {
    gc->need_lvl = number;
    gc->StartLevel();
  }
  // As a box does on its first touch of the ground: drop the tag, raise the flag.
  void lose(int boxes) {
    auto inPlay = scene.findAllWithTag("Box");
    // Takes fewer when fewer are left, and the flag below goes up even if there are none.
    // Untagging does not disturb the loop, which walks a list gathered beforehand.
    for (int i = 0; i < boxes && i < static_cast<int>(inPlay.size()); ++i)
      inPlay[i]->setTag("Untagged");
    gc->boxCrash = true;
  }
  std::vector<eng::GameObject*> copies() const { return scene.findAllWithTag("audio"); }
};

TEST(Jokes, FirstLossPicksByTicksSinceTheStartAndReportsTheIndex) {
  // With the tick that handles the loss these give 1, 2, 3 and 8 steps from the start, so between
  // them they reach all four entries whatever `track` began at.
  for (int ticks : {0, 1, 2, 7}) {
    SCOPED_TRACE(ticks);
    Jokes j;
    j.frame();
    j.startLevel(7);
    const int t0 = j.gc->track;
    for (int i = 0; i < ticks; ++i) j.frame();
    j.lose(3);  // several boxes in one tick
    j.frame();
    // With t0 0 and 2 ticks the index is 3 and the copy is "en4(Clone)"; with 7 ticks it is 8 % 4
    // = 0, so "en1(Clone)".
    const int entry = (t0 + ticks + 1) % 4;
    auto voices = j.copies();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]->name(), "en" + std::to_string(entry + 1) + "(Clone)");
    EXPECT_EQ(voices[0]->position(), (eng::Vec3{0, 0, 12}));  // entry 1's placement
    // The event carries the index from zero, so level 7 is reported as 6.
    EXPECT_EQ(j.analytics->count("Выронил груз на уровне: 6"), 1);
    EXPECT_FALSE(j.gc->jokeNow);
  }
}

TEST(Jokes, OneJokePerLevelStartAndItsCopyGoesAfterFourAndAHalfSeconds) {
  Jokes j(true);
  j.frame();
  j.startLevel(3);
  j.frame();
  j.lose(1);
  j.frame();
  ASSERT_EQ(j.copies().size(), 1u);
  EXPECT_EQ(j.copies()[0]->name().substr(0, 2), "ru");
  // Later losses in the level, and after a restart, stay silent but still
  // advance the pick.
  for (int k = 0; k < 3; ++k) {
    const int before = j.gc->track;
    j.lose(1);
    j.frame();
    EXPECT_EQ(j.gc->track, (before + 1) % 4);
  }
  // Only a few frames have passed since the first voice began, so its copy is still there; a joke
  // after the restart would make the count two.
  j.gc->Restart();
  j.frame();
  j.lose(1);
  j.frame();
  EXPECT_EQ(j.copies().size(), 1u);
  EXPECT_EQ(j.analytics->count("Выронил груз на уровне: 2"), 1);
  // 300 frames are five seconds, just past the copy's four and a half.
  for (int i = 0; i < 60 * 5; ++i) j.frame();
  EXPECT_TRUE(j.copies().empty());

  // The next level start arms it again.
  j.startLevel(4);
  j.frame();
  j.lose(2);
  j.frame();
  EXPECT_EQ(j.copies().size(), 1u);
  EXPECT_EQ(j.analytics->count("Выронил груз на уровне: 3"), 1);
}

TEST(Jokes, ALevelWithoutLossesSendsNothingAndKeepsCounting) {
  Jokes j;
  j.frame();
  j.startLevel(1);
  const int t0 = j.gc->track;
  for (int i = 0; i < 10; ++i) j.frame();
  // Ten ticks without a loss still move the pick: from 1 it goes to 11 % 4 = 3. The joke also
  // stays armed, as the next check shows.
  EXPECT_EQ(j.gc->track, (t0 + 10) % 4);
  EXPECT_TRUE(j.gc->jokeNow);
  EXPECT_TRUE(j.copies().empty());
  // Searches for the start of the event's text, so a report for any level number would be caught.
  for (const auto& e : j.analytics->events) EXPECT_EQ(e.find("Выронил"), std::string::npos);
}

}  // namespace
