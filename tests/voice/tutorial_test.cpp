#include "voice/Tutorial.h"

#include <gtest/gtest.h>

#include <cmath>

#include "flow/GameController.h"
#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/ui.h"
#include "support/fakes.h"
#include "support/source_assets.h"
#include "vehicle/Player.h"
#include "voice/TutorialSpawner.h"
#include "voice/voice_summary.h"

namespace {

// A voice-over of `seconds` of silence at a low rate (only its clock matters).
eng::TemplateRef voiceOver(const std::string& name, float seconds, eng::Vec3 at = {}) {
  auto clip = eng::makeClip("voice/" + name,
                            std::vector<int16_t>(static_cast<size_t>(seconds * 1000)), 1000);
  return eng::makeTemplate(
      name, at, {}, [clip](eng::GameObject& o) { o.addComponent<eng::AudioSource>().clip = clip; });
}

// The controller's wired objects, the level-1 vehicle with its cargo sets,
// the road sign and the sound prompt, as the level start leaves them.
struct Level1 {
  eng::Scene scene;
  GameController* gc = nullptr;
  eng::GameObject* sign = nullptr;
  eng::GameObject* prompt = nullptr;

  explicit Level1(bool russian) {
    support::useSourceAssets();
    eng::audio::configure({.headless = true});
    eng::AudioSystem::install(scene);
    auto device = std::make_shared<support::FakeDevice>();
    device->russian = russian;
    device->reach = eng::Reachability::NotReachable;
    scene.setService<eng::Device>(device);
    eng::Scene::BuildScope build(scene);
    auto& g = scene.createObject("GameController");
    g.setTag("GameController");
    gc = &g.addComponent<GameController>();
    gc->setEnabled(false);  // its own tick is not under test here
    for (auto* f : {&gc->backMirror, &gc->box_current, &gc->b_gas, &gc->b_brake, &gc->b_handBrake,
                    &gc->b_mini_restart, &gc->b_pause}) {
      auto& o = scene.createObject("hud");
      o.setActive(false);
      *f = o.ref();
    }
    gc->tutorial = true;
    gc->Player = newVehicle().ref();
    sign = &scene.createObject("RoadSign");
    prompt = &scene.createObject("SoundOn");
    prompt->addComponent<eng::Text>();
    prompt->setActive(false);
  }

  eng::GameObject& newVehicle() {
    eng::Scene::BuildScope build(scene);
    auto& v = scene.createObject("Truck");
    v.addComponent<eng::RigidBody>();
    auto& p = v.addComponent<Player>();
    p.setEnabled(false);
    for (int i = 0; i < 7; ++i) {
      auto& set = scene.createObject("cargo", &v);
      set.setActive(false);
      p.cargos.push_back(set.ref());
    }
    return v;
  }

  eng::TemplateRef tutorialTemplate(float ruSeconds = 75, float enSeconds = 75) {
    auto ru = voiceOver("tutorial_ru", ruSeconds, {1, 2, 3});
    auto en = voiceOver("tutorial_en", enSeconds, {4, 5, 6});
    eng::Ref<eng::GameObject> signRef = sign->ref(), promptRef = prompt->ref();
    return eng::makeTemplate("Tutorial", {}, {}, [=](eng::GameObject& o) {
      auto& t = o.addComponent<Tutorial>();
      t.soundPrefabs = {ru};
      t.soundPrefabs_eng = {en};
      t.roadSign = signRef;
      t.text_SoundOn = promptRef;
    });
  }

  Tutorial& start(float ruSeconds = 75, float enSeconds = 75) {
    auto& o = scene.spawn(*tutorialTemplate(ruSeconds, enSeconds));
    scene.frame(0);  // first activation
    return *o.getComponent<Tutorial>();
  }

  int mask() const { return gc->Player->getComponent<eng::RigidBody>()->constraints(); }
  eng::GameObject& cargo0() const { return *gc->Player->getComponent<Player>()->cargos[0]; }
  // The timeline seen by ticks every 1/60 s of playback up to `until`.
  void play(Tutorial& t, float from, float until) {
    for (float x = from; x < until; x += 1.0f / 60) {
      t.trackTime = x;
      t.RunTimeline();
    }
  }
};

// Each line shows while it plays (and a moment after, unless the next one
// starts), in the player's language; the release is marked once, when the
// hold ends.
TEST(Tutorial, SubtitlesFollowTheVoiceAndTheReleaseIsMarked) {
  for (bool ru : {true, false}) {
    SCOPED_TRACE(ru);
    Level1 l(ru);
    auto caption = [&](const char* name) {
      auto& o = l.scene.createObject(name);
      o.addComponent<eng::Text>();
      o.setActive(false);
      return o.ref();
    };
    eng::Ref<eng::GameObject> sub = caption("sub"), go = caption("go");
    auto& o = l.scene.spawn(*l.tutorialTemplate());
    Tutorial& t = *o.getComponent<Tutorial>();
    t.subtitles = {{1, 2, "раз"}, {2.5f, 5, "два"}, {10, 11, "три"}};
    t.subtitles_eng = {{1, 2, "one"}, {2.5f, 5, "two"}, {10, 11, "three"}};
    t.text_Subtitle = sub;
    t.text_Go = go;
    l.scene.frame(0);
    auto shown = [&](float at) -> std::string {
      t.ShowCaptions(at);
      return sub->activeSelf() ? sub->getComponent<eng::Text>()->text : "-";
    };
    struct At {
      float t;
      const char *ru, *en;
    };
    const At ats[] = {{0.5f, "-", "-"},        {1.0f, "раз", "one"}, {2.2f, "раз", "one"},
                      {2.5f, "два", "two"},    {5.9f, "два", "two"}, {6.0f, "-", "-"},
                      {10.5f, "три", "three"}, {12.5f, "-", "-"}};
    for (const At& a : ats) EXPECT_EQ(shown(a.t), ru ? a.ru : a.en) << a.t;
    // Held until the language's release cue, then marked for a moment.
    const float releaseAt = ru ? 69.5f : 39.5f;
    l.play(t, 30, releaseAt - 0.1f);
    t.ShowCaptions(releaseAt - 0.1f);
    EXPECT_FALSE(go->activeSelf());
    l.play(t, releaseAt, releaseAt + 0.2f);
    t.ShowCaptions(releaseAt + 0.2f);
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(go->getComponent<eng::Text>()->text, ru ? "Поехали!" : "Go!");
    t.ShowCaptions(releaseAt + Tutorial::kGoSeconds + 0.1f);
    EXPECT_FALSE(go->activeSelf());
    // The send-off repeats the release for other languages: no second mark.
    l.play(t, 69.5f, 69.8f);
    t.ShowCaptions(69.8f);
    EXPECT_EQ(go->activeSelf(), ru);
    t.End();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_FALSE(sub->activeSelf());
  }
}

TEST(Tutorial, FirstActivationHoldsPromptsAndSpawnsTheVoiceOverByLanguage) {
  for (bool ru : {true, false}) {
    SCOPED_TRACE(ru);
    Level1 l(ru);
    Tutorial& t = l.start();
    EXPECT_EQ(l.mask(), Tutorial::kHeldMask);
    EXPECT_TRUE(l.prompt->activeSelf());
    EXPECT_EQ(l.prompt->getComponent<eng::Text>()->text, ru ? "Включи звук!" : "Turn on the sound");
    EXPECT_FALSE(l.sign->activeSelf());
    ASSERT_NE(t.voiceOver(), nullptr);
    EXPECT_EQ(t.voiceOver()->tag(), "audio");
    EXPECT_EQ(t.voiceOver()->position(), ru ? eng::Vec3(1, 2, 3) : eng::Vec3(4, 5, 6));
    EXPECT_EQ(voice::summary(l.scene).voices, 1);
  }
}

TEST(Tutorial, WindowsOpenAtTheirStartAndCloseAtTheirEnd) {
  // `catchUp`: a cue the level cannot do without also fires when a tick
  // lands past its window without one inside it; the others are then lost.
  struct Window {
    float start, end;
    const char* what;
    bool catchUp;
  } windows[] = {{8.0f, 8.5f, "backMirror", false},      {10.5f, 11.0f, "cargo", true},
                 {12.0f, 12.5f, "box_current", false},   {25.0f, 25.5f, "b_gas", false},
                 {26.2f, 26.7f, "b_brake", false},       {28.5f, 29.0f, "b_handBrake", false},
                 {39.5f, 40.0f, "b_mini_restart", true}, {49.5f, 50.5f, "roadSign", false},
                 {69.5f, 70.0f, "b_pause", true}};
  for (const Window& w : windows) {
    SCOPED_TRACE(w.what);
    auto target = [&](Level1& l) -> eng::GameObject& {
      std::string n = w.what;
      if (n == "backMirror") return *l.gc->backMirror;
      if (n == "cargo") return l.cargo0();
      if (n == "box_current") return *l.gc->box_current;
      if (n == "b_gas") return *l.gc->b_gas;
      if (n == "b_brake") return *l.gc->b_brake;
      if (n == "b_handBrake") return *l.gc->b_handBrake;
      if (n == "b_mini_restart") return *l.gc->b_mini_restart;
      if (n == "roadSign") return *l.sign;
      return *l.gc->b_pause;
    };
    {
      Level1 l(true);
      Tutorial& t = l.start();
      t.trackTime = std::nextafter(w.start, 0.0f);
      t.RunTimeline();
      EXPECT_FALSE(target(l).activeSelf());
      t.trackTime = w.start;  // start inclusive
      t.RunTimeline();
      EXPECT_TRUE(target(l).activeSelf());
    }
    {
      Level1 l(true);
      Tutorial& t = l.start();
      t.trackTime = std::nextafter(w.start, 0.0f);
      t.RunTimeline();
      t.trackTime = w.end;  // end exclusive: reached only by jumping the window
      t.RunTimeline();
      EXPECT_EQ(target(l).activeSelf(), w.catchUp);
    }
  }
}

// Scene frames of several seconds on the voice-over's own clock, each
// jumping over a window: the mirror is lost with its window, the load, the
// release and the pause control come late, once.
TEST(Tutorial, AFrameThatJumpsAWindowStillLoadsReleasesAndShowsThePauseControl) {
  for (bool ru : {true, false}) {
    SCOPED_TRACE(ru);
    Level1 l(ru);
    Tutorial& t = l.start();
    auto playTo = [&](float at) {
      l.scene.frame(at - t.trackTime);  // the clock moves at the frame's end
      l.scene.frame(0);                 // and this tick reads it
      EXPECT_NEAR(t.trackTime, at, 0.01f);
    };
    playTo(7.9f);
    playTo(8.6f);
    EXPECT_FALSE(l.gc->backMirror->activeSelf());
    playTo(10.4f);
    playTo(11.1f);
    EXPECT_TRUE(l.cargo0().activeSelf());
    playTo(39.4f);
    playTo(40.1f);
    EXPECT_TRUE(l.gc->b_mini_restart->activeSelf());
    EXPECT_EQ(l.gc->tutorial, ru);
    EXPECT_EQ(l.mask(), ru ? Tutorial::kHeldMask : Tutorial::kReleasedMask);
    EXPECT_EQ(l.gc->b_pause->activeSelf(), !ru);
    // Past the window the catch-up is spent: a control hidden since stays so.
    l.gc->b_pause->setActive(false);
    playTo(41.0f);
    EXPECT_FALSE(l.gc->b_pause->activeSelf());
    playTo(69.4f);
    playTo(70.1f);
    EXPECT_TRUE(l.gc->b_pause->activeSelf());
    EXPECT_EQ(l.mask(), Tutorial::kReleasedMask);
    EXPECT_FALSE(l.gc->tutorial);
    EXPECT_FALSE(l.prompt->activeSelf());
  }
}

TEST(Tutorial, AFrameThatRunsPastTheVoiceOversEndCountsAsHeardToTheEnd) {
  struct Case {
    float clip, jumpTo;
    bool released;
  } cases[] = {{75, 80, true}, {30, 45, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    Level1 l(true);
    Tutorial& t = l.start(c.clip);
    l.scene.frame(5);
    l.scene.frame(c.jumpTo - 5);
    l.scene.frame(0);
    EXPECT_FLOAT_EQ(t.trackTime, 0);  // finished
    EXPECT_TRUE(l.cargo0().activeSelf());
    // A voice-over that ends before the release never releases.
    EXPECT_EQ(l.gc->tutorial, !c.released);
    EXPECT_EQ(l.mask(), c.released ? Tutorial::kReleasedMask : Tutorial::kHeldMask);
  }
}

TEST(Tutorial, RussianHeldUntilTheSendOffOthersReleasedAtTheRestartButton) {
  struct Case {
    bool ru;
    float release;
  } cases[] = {{true, 69.5f}, {false, 39.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ru);
    Level1 l(c.ru);
    Tutorial& t = l.start();
    l.play(t, 0, c.release - 0.01f);
    EXPECT_EQ(l.mask(), Tutorial::kHeldMask);
    EXPECT_TRUE(l.gc->tutorial);
    EXPECT_FALSE(l.gc->b_pause->activeSelf());
    t.trackTime = c.release;
    t.RunTimeline();
    EXPECT_EQ(l.mask(), Tutorial::kReleasedMask);
    EXPECT_FALSE(l.gc->tutorial);
    EXPECT_TRUE(l.gc->b_pause->activeSelf());
    // The sound prompt goes only with the send-off, in every language.
    EXPECT_EQ(l.prompt->activeSelf(), !c.ru);
    l.play(t, c.release, 72);
    EXPECT_FALSE(l.prompt->activeSelf());
    EXPECT_TRUE(l.sign->activeSelf());
  }
}

// Paused when the send-off comes: it ends the tutorial, and the pause
// control waits for Resume, which shows the whole HUD.
TEST(Tutorial, TheSendOffShowsNoPauseControlOverThePausePanel) {
  Level1 l(false);
  {
    eng::Scene::BuildScope build(l.scene);
    l.gc->panel_WinLoose = l.scene.createObject("panel_WinLoose").ref();
  }
  Tutorial& t = l.start();
  l.play(t, 39.5f, 39.6f);
  l.gc->b_pause->setActive(false);  // pressed: the panel is up, the HUD gone
  l.play(t, 69.5f, 69.6f);
  EXPECT_FALSE(l.gc->b_pause->activeSelf());
  EXPECT_FALSE(l.prompt->activeSelf());
  EXPECT_FALSE(l.gc->tutorial);
  EXPECT_EQ(l.mask(), Tutorial::kReleasedMask);
}

TEST(Tutorial, ReadsTheVoiceOverClockAndAShortOneNeverReleases) {
  Level1 l(true);
  Tutorial& t = l.start(30);
  for (int i = 0; i < 60 * 12; ++i) l.scene.frame(1.0f / 60);
  EXPECT_NEAR(t.trackTime, 12.0f, 0.05f);
  EXPECT_TRUE(l.cargo0().activeSelf());
  EXPECT_TRUE(l.gc->backMirror->activeSelf());
  // Past its end the clip reads 0: nothing more fires, the hold stays.
  for (int i = 0; i < 60 * 60; ++i) l.scene.frame(1.0f / 60);
  EXPECT_FLOAT_EQ(t.trackTime, 0);
  EXPECT_EQ(l.mask(), Tutorial::kHeldMask);
  EXPECT_TRUE(l.gc->tutorial);
  EXPECT_TRUE(l.prompt->activeSelf());
}

TEST(Tutorial, MaskStepsReachTheLiveVehicleAfterARestart) {
  Level1 l(false);
  Tutorial& t = l.start();
  eng::Ref<eng::GameObject> first = l.gc->Player;
  // Replaced while still held: the new vehicle is held as well.
  l.scene.destroy(*first);
  l.gc->Player = l.newVehicle().ref();
  l.scene.frame(0);
  EXPECT_FALSE(first);
  t.trackTime = 20;
  t.RunTimeline();
  EXPECT_EQ(l.mask(), Tutorial::kHeldMask);
  t.trackTime = 39.6f;
  t.RunTimeline();
  EXPECT_EQ(l.mask(), Tutorial::kReleasedMask);
  // Replaced after the release (a restart): the send-off releases the new one too.
  l.scene.destroy(*l.gc->Player);
  l.gc->Player = l.newVehicle().ref();
  l.scene.frame(0);
  t.trackTime = 69.6f;
  t.RunTimeline();
  EXPECT_EQ(l.mask(), Tutorial::kReleasedMask);
}

TEST(TutorialSpawner, EveryStartOfLevelOneGetsAFreshTimeline) {
  Level1 l(true);
  eng::GameObject* course = nullptr;
  TutorialSpawner* spawner = nullptr;
  {
    eng::Scene::BuildScope build(l.scene);
    course = &l.scene.createObject("Level 1");
    spawner = &course->addComponent<TutorialSpawner>();
    spawner->tutorialPrefab = l.tutorialTemplate();
  }
  l.gc->tutorial = false;  // start-up: the course is active but no level runs
  l.scene.frame(1.0f / 60);
  EXPECT_EQ(spawner->current(), nullptr);

  auto startLevel1 = [&] {
    course->setActive(false);
    course->setActive(true);
    l.gc->tutorial = true;
    l.scene.frame(1.0f / 60);
    l.scene.frame(1.0f / 60);
  };
  startLevel1();
  Tutorial* first = spawner->current();
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 60 * 9; ++i) l.scene.frame(1.0f / 60);
  EXPECT_GT(first->trackTime, 8.5f);
  eng::Ref<eng::GameObject> firstVoice = first->voiceOver();
  EXPECT_EQ(voice::summary(l.scene).voices, 1);

  startLevel1();
  Tutorial* second = spawner->current();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(firstVoice);  // the old voice-over went with its tutorial
  EXPECT_LT(second->trackTime, 0.1f);
  EXPECT_EQ(voice::summary(l.scene).voices, 1);
  EXPECT_TRUE(voice::summary(l.scene).tutorialRunning);

  // Back to the map: the vehicle is gone and the tutorial ends with it.
  l.scene.destroy(*l.gc->Player);
  l.scene.frame(1.0f / 60);
  l.scene.frame(1.0f / 60);
  EXPECT_EQ(spawner->current(), nullptr);
  EXPECT_EQ(voice::summary(l.scene).voices, 0);
}

}  // namespace
