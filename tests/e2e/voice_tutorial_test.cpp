// Level 1 from the map, nothing held: the voice-over runs on the silent
// output's clock and the tutorial releases the truck on its own cue.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/source_assets.h"
#include "app/app.h"
#include "app/level_picker.h"
#include "flow/GameController.h"
#include "platform/audio/audio.h"
#include "platform/physics/rigid_body.h"
#include "scene/game_scene.h"

namespace {

struct VoiceRun {
  eng::Scene scene;
  GameController* gc = nullptr;
  explicit VoiceRun(const std::string& lang) {
    app::AppOptions o;
    o.headless = true;
    o.lang = lang;
    o.offline = true;
    o.dataDir = (std::filesystem::temp_directory_path() / ("cargorun-voice-e2e-" + lang)).string();
    std::filesystem::remove_all(o.dataDir);
    EXPECT_EQ(app::installEngine(scene, o), "");
    eng::AudioSystem::install(scene);  // no-op once the app has it
    game::GameOptions g;
    g.assetsDir = test_support::useSourceAssets();
    g.levelsDir = g.assetsDir + "/levels";
    game::buildGameScene(scene, g);
    app::addLevelPicker(scene, 1);
    gc = scene.findWithTag("GameController")->getComponent<GameController>();
  }
  nlohmann::json frames(int n) {
    for (int i = 0; i < n; ++i) scene.frame(1.0f / 60);
    nlohmann::json s;
    game::addSummary(scene, s);
    return s;
  }
  int mask() const { return gc->Player->getComponent<eng::RigidBody>()->constraints(); }
};

TEST(VoiceTutorialE2E, LevelOneReleasesOnTheVoiceOversCue) {
  for (const char* lang : {"ru", "en"}) {
    SCOPED_TRACE(lang);
    VoiceRun r(lang);
    auto s = r.frames(60);
    ASSERT_TRUE(s.value("tutorial", false));
    // Heard from the first second: the voice-over is playing.
    EXPECT_GT(s.value("trackTime", 0.0f), 0.5f);
    EXPECT_EQ(s.value("voices", 0), 1);
    EXPECT_EQ(r.mask(), 106);
    s = r.frames(60 * 38);  // 39 s: still held in both languages
    EXPECT_TRUE(s.value("tutorial", false));
    s = r.frames(60 * 2);  // 41 s: others drive from the restart-button cue
    EXPECT_EQ(s.value("tutorial", true), std::string(lang) == "ru");
    s = r.frames(4300 - 60 * 41);
    EXPECT_FALSE(s.value("tutorial", true));
    EXPECT_EQ(r.mask(), 104);
    EXPECT_GT(s.value("trackTime", 0.0f), 70.0f);
    EXPECT_EQ(s.value("boxCurrent", 0.0f), 28.0f);
  }
}

}  // namespace
