// Level 1 from the map, nothing held: the voice-over runs on the silent
// output's clock and the tutorial releases the truck on its own cue.
#include <gtest/gtest.h>

#include <string>

#include "flow/GameController.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/ui.h"
#include "support/real_game.h"

namespace {

struct VoiceRun {
  support::RealGame game;
  GameController* gc = &game.gc();
  explicit VoiceRun(const std::string& lang) : game({.lang = lang, .offline = true, .level = 1}) {
    EXPECT_TRUE(game.ok()) << game.error;
  }
  nlohmann::json frames(int n) {
    game.frames(n);
    return game.summary();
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
    // The opening line shows while it is heard, from the voice script's own
    // subtitles.
    eng::GameObject* sub = r.game.scene->find("text_Subtitle");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->activeInHierarchy());
    EXPECT_EQ(sub->getComponentInChildren<eng::Text>(true)->text,
              std::string(lang) == "ru" ? "Привет, водитель! Это твоя первая доставка."
                                        : "Hello, driver! Welcome to your first delivery.");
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
