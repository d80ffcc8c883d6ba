// The whole game, headless, as a newcomer runs it: level 3 from the map, the
// skip control pressed by an input script, offline and with ads loaded at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/source_assets.h"
#include "app/ads_setup.h"
#include "app/app.h"
#include "app/level_picker.h"
#include "app/script.h"
#include "platform/device/prefs.h"
#include "scene/game_scene.h"

namespace {

namespace fs = std::filesystem;
const fs::path kAssets = fs::path(CARGORUN_SOURCE_DIR) / "assets";

struct SkipRun {
  nlohmann::json summary;
  std::string events;
  int openedLevels = 0;
};

SkipRun runSkip(const std::string& name, bool offline, const std::string& ads,
            const std::string& settingsJson = "") {
  fs::path dir = fs::temp_directory_path() / ("cargorun-skip-app-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "prefs.json") << R"({"openedLevels": 3})";
  app::AppOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.offline = offline;
  o.ads = ads;
  o.lang = "ru";
  o.eventsFile = (dir / "ev.jsonl").string();
  if (!settingsJson.empty()) {
    std::ofstream(dir / "settings.json") << settingsJson;
  }
  SkipRun r;
  {
    eng::Scene scene;
    EXPECT_EQ(app::installEngine(scene, o), "");
    eng::Settings settings = app::installAds(scene, o, dir, kAssets);
    game::GameOptions g;
    g.assetsDir = test_support::useSourceAssets();
    g.levelsDir = (kAssets / "levels").string();
    g.adAppKey = settings.adAppKey;
    g.privacyPolicyUrl = settings.privacyPolicyUrl;
    game::buildGameScene(scene, g);
    app::addLevelPicker(scene, 3);
    auto script = app::parseScript("{\"frame\": 30, \"press\": \"b_skipLevel\"}\n", "S");
    EXPECT_EQ(script.error, "");
    app::ScriptPlayer player(script.actions);
    app::HeadlessBackend backend;
    app::runFrames(scene, backend, player, 90);
    r.summary = app::makeSummary(scene);
  }
  std::ifstream ev(dir / "ev.jsonl");
  std::stringstream text;
  text << ev.rdbuf();
  r.events = text.str();
  r.openedLevels = eng::PrefStore(dir / "prefs.json").getInt("openedLevels");
  fs::remove_all(dir);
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
  const size_t skipped = r.events.find("Прошел за рекламу уровень: 2");
  ASSERT_NE(skipped, std::string::npos);
  EXPECT_NE(r.events.find("Победил на уровне: 3", skipped), std::string::npos);
  EXPECT_EQ(r.openedLevels, 4);
}

// A settings file with a bad key turns ads off: the same press finds no video.
TEST(SkipLevelApp, ABadKeyInTheSettingsMeansNoAds) {
  SkipRun r = runSkip("badkey", false, "instant",
                  R"({"adAppKey": "not-a-key", "privacyPolicyUrl": "https://cargorun.example/p"})");
  EXPECT_EQ(r.summary["ads"]["on"], false);
  EXPECT_EQ(r.summary["systemMessage"], "Рекламы нет, попробуй позже");
  EXPECT_NE(r.events.find("Пытался пройти уровень за рекламу. Рекламы: НЕТ"), std::string::npos);
  EXPECT_EQ(r.openedLevels, 3);
}

}  // namespace
