// The whole game, headless, as a newcomer runs it: level 3 from the map, the
// skip control pressed by an input script, offline and with ads loaded at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/script.h"
#include "platform/device/prefs.h"
#include "support/real_game.h"

namespace {

// What one run leaves for the checks: the summary comes from the live scene, the events and the
// opened level from files read once the game has gone.
struct SkipRun {
  nlohmann::json summary;
  std::string events;
  int openedLevels = 0;
};

// Plays one run in a temp dir named after the case. The settings text is written before the game
// is built, and an empty string means no settings file at all. Each run starts with level 3 as the
// highest opened, so a final 4 means the skip counted as a win.
SkipRun runSkip(const std::string& name, bool offline, const std::string& ads,
                const std::string& settingsJson = "") {
  support::TempDir dir("skip-app-" + name);
  if (!settingsJson.empty()) support::writeText(dir / "settings.json", settingsJson);
  SkipRun r;
  // Declared outside the block so the path outlives the game that supplies it.
  std::filesystem::path events;
  {
    support::RealGame g({.dataDir = dir.path(),
                         .openedLevels = 3,
                         .lang = "ru",
                         .offline = offline,
                         .ads = ads,
                         .level = 3});
    EXPECT_TRUE(g.ok()) << g.error;
    auto script = app::parseScript("{\"frame\": 30, \"press\": \"b_skipLevel\"}\n", "S");
    EXPECT_EQ(script.error, "");
    app::ScriptPlayer player(script.actions);
    app::HeadlessBackend backend;
    app::runFrames(*g.scene, backend, player, 90);
    r.summary = app::makeSummary(*g.scene);
    events = g.eventsFile();
  }
  // Read after the block has destroyed the game, so these are the contents on disk and not values
  // still held in memory.
  r.events = support::readText(events);
  r.openedLevels = eng::PrefStore(dir / "prefs.json").getInt("openedLevels");
  return r;
}

TEST(SkipLevelApp, OfflineTheSkipShowsTheNoticeAndLevelThreeRunsOn) {
  SkipRun r = runSkip("offline", true, "instant");
  EXPECT_EQ(r.summary["systemMessage"], "Включи Интернет!");
  EXPECT_EQ(r.summary["lvl"], 3);
  EXPECT_EQ(r.summary["timeScale"], 1.0);
  EXPECT_EQ(r.summary["panel"], false);
  EXPECT_EQ(r.summary["ads"]["videoShown"], false);
  EXPECT_NE(r.events.find("Пытался пройти уровень за рекламу. Интернета: НЕТ"), std::string::npos);
  EXPECT_EQ(r.events.find("Победил"), std::string::npos);
  EXPECT_EQ(r.openedLevels, 3);
}

TEST(SkipLevelApp, WithAVideoLoadedTheSkipWinsLevelThreeAndOpensLevelFour) {
  SkipRun r = runSkip("instant", false, "instant");
  EXPECT_EQ(r.summary["lvl"], 3);
  EXPECT_EQ(r.summary["title"], "Победа!");
  EXPECT_EQ(r.summary["panel"], true);
  EXPECT_EQ(r.summary["timeScale"], 0.0);
  EXPECT_EQ(r.summary["openedLevels"], 4);
  EXPECT_EQ(r.summary["ads"]["videoShown"], true);
  EXPECT_EQ(r.summary["ads"]["bannerShown"], true);
  // The skip event carries the index, so level 3 is reported as 2, while the win event carries the
  // shown number 3. Searching on from this position checks that the win follows the skip.
  const size_t skipped = r.events.find("Прошел за рекламу уровень: 2");
  ASSERT_NE(skipped, std::string::npos);
  EXPECT_NE(r.events.find("Победил на уровне: 3", skipped), std::string::npos);
  EXPECT_EQ(r.openedLevels, 4);
}

// A settings file with a bad key turns ads off: the same press finds no video.
TEST(SkipLevelApp, ABadKeyInTheSettingsMeansNoAds) {
  // Online and with instant ads, as in the winning run, so the settings file is what makes the
  // difference.
  SkipRun r =
      runSkip("badkey", false, "instant",
              R"({"adAppKey": "not-a-key", "privacyPolicyUrl": "https://cargorun.example/p"})");
  EXPECT_EQ(r.summary["ads"]["on"], false);
  EXPECT_EQ(r.summary["systemMessage"], "Рекламы нет, попробуй позже");
  EXPECT_NE(r.events.find("Пытался пройти уровень за рекламу. Рекламы: НЕТ"), std::string::npos);
  EXPECT_EQ(r.openedLevels, 3);
}

}  // namespace
