#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "support/files.h"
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

// Positions read exactly what OpenAL Soft's 8 kHz loopback mixer gave for
// the same frames (recorded from it), so runs that time cues by the
// voice-over repeat as they did. Quarter-second frames are whole output
// frames, so the cases do not depend on what ran before them.
TEST_F(AudioScene, SilentClockKeepsTheMixersPositions) {
  struct Case {
    int rate;
    float pitch;
    float afterOne, afterEighty;  // seconds after 1 and 80 frames of 0.25 s
  };
  const Case cases[] = {
      {22050, 1.0f, 0.250008851f, 20.0007095f},  {22050, 0.9f, 0.225007966f, 18.0006371f},
      {22050, 0.55f, 0.137493804f, 10.9995041f}, {44100, 1.0f, 0.24999778f, 19.9998226f},
      {44100, 1.37f, 0.342505485f, 27.4004402f}, {16000, 0.9f, 0.225006104f, 18.0004883f},
      {24000, 0.55f, 0.137491867f, 10.9993486f}, {11025, 1.37f, 0.342483342f, 27.3986683f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz at pitch " + std::to_string(c.pitch));
    auto& a = sourceWith(tone(40, c.rate));
    a.pitch = c.pitch;
    scene.frame(0.25f);
    a.play();
    scene.frame(0.25f);
    EXPECT_FLOAT_EQ(a.time(), c.afterOne);
    for (int f = 2; f <= 80; ++f) scene.frame(0.25f);
    EXPECT_FLOAT_EQ(a.time(), c.afterEighty);
    a.stop();
  }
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

// A clip is known from its header alone (its length is the decoded one),
// and the silent clock plays it through without decoding a sample.
TEST_F(AudioScene, ClipsPlayedSilentlyAreNeverDecoded) {
  auto clip = eng::loadClip("voice/tutorial_en.ogg");
  if (!clip) GTEST_SKIP() << "voice/tutorial_en.ogg not generated yet";
  auto fresh = eng::decodeClip("voice/tutorial_en.ogg");
  ASSERT_TRUE(fresh && fresh->decoded);
  EXPECT_EQ(clip->frames * clip->channels, static_cast<int64_t>(fresh->samples.size()));
  EXPECT_FLOAT_EQ(eng::clipLength(clip), eng::clipLength(fresh));
  auto& a = sourceWith(clip);
  for (int i = 0; i < 120; ++i) scene.frame(1.0f / 60);
  EXPECT_NEAR(a.time(), 2.0f, 1e-3f);
  EXPECT_FALSE(clip->decoded);
  // Played to its end, it stops and reads 0, as a device would report it.
  for (int i = 0; !(a.time() == 0 && !a.isPlaying()) && i < 60 * 600; ++i) scene.frame(1.0f / 60);
  EXPECT_FALSE(a.isPlaying());
  EXPECT_FALSE(clip->decoded);
}

// What the header says of every shipped clip is what decoding it gives: its
// channels and rate (a decode that disagrees is refused) and its length.
TEST(AudioClips, HeaderAgreesWithTheDecodeForEveryShippedClip) {
  support::useSourceAssets();
  const std::filesystem::path root = std::filesystem::path(CARGORUN_SOURCE_DIR) / "assets/audio";
  int clips = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".ogg") continue;
    const std::string name = std::filesystem::relative(e.path(), root).generic_string();
    SCOPED_TRACE(name);
    ++clips;
    auto clip = eng::loadClip(name);
    ASSERT_NE(clip, nullptr);
    auto fresh = eng::decodeClip(name);
    ASSERT_TRUE(fresh && fresh->decoded);
    ASSERT_FALSE(fresh->samples.empty());
    EXPECT_EQ(clip->frames * clip->channels, static_cast<int64_t>(fresh->samples.size()));
    EXPECT_EQ(clip->sampleRate, fresh->sampleRate);
    EXPECT_GT(eng::clipLength(clip), 0.0f);
  }
  if (clips == 0) GTEST_SKIP() << "no clips generated yet";
}

// A file that is no whole Ogg Vorbis stream is refused at load, logged once.
TEST(AudioClips, BrokenFilesAreRefusedAtLoad) {
  support::useSourceAssets();
  std::ifstream in(std::filesystem::path(CARGORUN_SOURCE_DIR) / "assets/audio/sfx/thump.ogg",
                   std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (good.size() < 200) GTEST_SKIP() << "sfx/thump.ogg not generated yet";
  std::string notVorbis = good;
  notVorbis.replace(29, 6, "theora");  // an Ogg stream of something else
  std::string noStart = good;
  noStart[5] = 0;  // its first page does not open a stream
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""},
               {"text", std::string(400, 'x')},
               {"first_page_cut", good.substr(0, 40)},
               {"not_vorbis", notVorbis},
               {"no_stream_start", noStart}};
  const support::TempDir dir("broken-clips");
  std::filesystem::create_directories(dir / "audio/bad");
  for (const auto& c : cases)
    std::ofstream(dir / ("audio/bad/" + std::string(c.name) + ".ogg"), std::ios::binary) << c.bytes;
  eng::setAssetsDir(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eng::loadClip("bad/" + std::string(c.name) + ".ogg"), nullptr);
  }
  std::ofstream(dir / "audio/bad/whole.ogg", std::ios::binary) << good;
  EXPECT_NE(eng::loadClip("bad/whole.ogg"), nullptr);
  support::useSourceAssets();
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
