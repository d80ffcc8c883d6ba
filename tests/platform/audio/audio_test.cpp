#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "support/source_assets.h"

namespace {

using eng::AudioSource;

eng::AudioClip tone(float seconds, int rate = 22050) {
  std::vector<int16_t> s(static_cast<size_t>(seconds * static_cast<float>(rate)));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(8000 * std::sin(static_cast<float>(i) * 0.05f));
  return eng::makeClip("test/tone", std::move(s), rate);
}

struct AudioScene : ::testing::Test {
  eng::Scene scene;
  void SetUp() override {
    support::useSourceAssets();
    eng::audio::configure({.headless = true});
    eng::AudioSystem::install(scene);
  }
  AudioSource& sourceWith(eng::AudioClip clip, bool loop = false) {
    eng::Scene::BuildScope build(scene);
    auto& o = scene.createObject("voice");
    auto& a = o.addComponent<AudioSource>();
    a.clip = std::move(clip);
    a.loop = loop;
    return a;
  }
};

TEST_F(AudioScene, HeadlessOutputIsSilentAndClockFollowsUnscaledFrames) {
  EXPECT_TRUE(eng::audio::silent());
  auto& a = sourceWith(tone(3));
  EXPECT_TRUE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 0);
  // Time scale 0 (pause) does not stop voices: the clock is unscaled.
  scene.setTimeScale(0);
  for (int i = 0; i < 10; ++i) scene.frame(0.1f);
  EXPECT_NEAR(a.time(), 1.0f, 1e-3f);
  scene.setTimeScale(1);
  for (int i = 0; i < 30; ++i) scene.frame(1.0f / 60);
  EXPECT_NEAR(a.time(), 1.5f, 1e-3f);
}

TEST_F(AudioScene, FinishedClipReadsZeroAndLoopWraps) {
  auto& once = sourceWith(tone(1));
  auto& looped = sourceWith(tone(1), true);
  for (int i = 0; i < 15; ++i) scene.frame(0.1f);
  EXPECT_FALSE(once.isPlaying());
  EXPECT_FLOAT_EQ(once.time(), 0);
  EXPECT_TRUE(looped.isPlaying());
  EXPECT_NEAR(looped.time(), 0.5f, 1e-3f);
}

TEST_F(AudioScene, SetTimeSeeksAndClampsPastTheEnd) {
  auto& a = sourceWith(tone(2));
  a.setTime(1.25f);
  EXPECT_NEAR(a.time(), 1.25f, 1e-3f);
  scene.frame(0.5f);
  EXPECT_NEAR(a.time(), 1.75f, 1e-3f);
  a.setTime(99);
  EXPECT_TRUE(a.isPlaying());
  EXPECT_GT(a.time(), 1.9f);
}

TEST_F(AudioScene, NullClipPlaysNothingAndMissingFileIsLoggedOnce) {
  eng::devlog::Capture log;
  auto missing = eng::loadClip("voice/no_such_file.ogg");
  auto again = eng::loadClip("voice/no_such_file.ogg");
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(again, nullptr);
  int lines = 0;
  for (auto& l : log.lines()) lines += l.find("no_such_file.ogg") != std::string::npos;
  EXPECT_EQ(lines, 1);
  auto& a = sourceWith(missing);
  scene.frame(0.5f);
  EXPECT_FALSE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 0);
  EXPECT_FLOAT_EQ(eng::clipLength(missing), 0);
}

TEST_F(AudioScene, ListenerSwitchMutesWithoutStoppingPlayback) {
  auto& a = sourceWith(tone(3));
  auto& cam = scene.createObject("camera");
  auto& listener = cam.addComponent<eng::AudioListener>();
  EXPECT_FALSE(eng::audio::muted());
  listener.setEnabled(false);
  EXPECT_TRUE(eng::audio::muted());
  scene.frame(0.5f);
  // Muted, yet the voice-over keeps its place so timelines stay in step.
  EXPECT_TRUE(a.isPlaying());
  EXPECT_NEAR(a.time(), 0.5f, 1e-3f);
  listener.setEnabled(true);
  EXPECT_FALSE(eng::audio::muted());
  scene.frame(0.5f);
  EXPECT_NEAR(a.time(), 1.0f, 1e-3f);
}

TEST_F(AudioScene, UiChannelIsHeardWhileTheListenerSilencesTheWorld) {
  auto& world = sourceWith(tone(3));
  auto& ui = sourceWith(tone(3));
  ui.uiChannel = true;
  ui.volume = 0.7f;
  auto& cam = scene.createObject("camera");
  auto& listener = cam.addComponent<eng::AudioListener>();
  scene.frame(0.1f);
  EXPECT_FLOAT_EQ(world.heardGain(), 1);
  EXPECT_FLOAT_EQ(ui.heardGain(), 0.7f);
  listener.setEnabled(false);
  EXPECT_FLOAT_EQ(world.heardGain(), 0);
  EXPECT_FLOAT_EQ(ui.heardGain(), 0.7f);
  // A source that joins the world while it is silenced starts silent.
  auto& late = sourceWith(tone(3));
  scene.frame(0.1f);
  EXPECT_FLOAT_EQ(late.heardGain(), 0);
  listener.setEnabled(true);
  EXPECT_FLOAT_EQ(world.heardGain(), 1);
  EXPECT_FLOAT_EQ(late.heardGain(), 1);
}

TEST_F(AudioScene, DisablingTheObjectStopsAndReenablingRestartsFromZero) {
  auto& a = sourceWith(tone(3));
  scene.frame(1.0f);
  a.gameObject().setActive(false);
  EXPECT_FALSE(a.isPlaying());
  a.gameObject().setActive(true);
  EXPECT_TRUE(a.isPlaying());
  EXPECT_FLOAT_EQ(a.time(), 0);
}

TEST(AudioClips, AssetsDecodeOnceAndAreShared) {
  support::useSourceAssets();
  auto a = eng::loadClip("sfx/thump.ogg");
  if (!a) GTEST_SKIP() << "sfx/thump.ogg not generated yet";
  EXPECT_EQ(a, eng::loadClip("sfx/thump.ogg"));
  EXPECT_GT(eng::clipLength(a), 0.05f);
  EXPECT_EQ(eng::clipName(a), "sfx/thump.ogg");
}

// Clips come only from the folder handed to the engine: with none handed,
// neither the working directory nor an "assets" folder under it is read, even
// where the clip is right there.
TEST(AudioClips, NeverReadFromTheWorkingDirectory) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  // Each look-up spells the name anew: a failed name stays cached as missing.
  std::string name = "sfx/thump.ogg";
  for (const char* dir : {CARGORUN_SOURCE_DIR, CARGORUN_SOURCE_DIR "/assets"}) {
    SCOPED_TRACE(dir);
    std::filesystem::current_path(dir);
    eng::setAssetsDir({});
    name.insert(4, "./");
    EXPECT_EQ(eng::loadClip(name), nullptr);
    support::useSourceAssets();
    name.insert(4, "./");
    EXPECT_NE(eng::loadClip(name), nullptr);
  }
  std::filesystem::current_path(cwd);
}

}  // namespace
