// The real scene as built for the game: wiring, map, courses, vehicle template.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "flow/Lvl_Button.h"
#include "flow/Paralax.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/font.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/vehicle_controller.h"
#include "scene/levels/course_builder.h"
#include "scene/levels/level_file.h"
#include "scene/vehicle_template.h"
#include "support/fake_game.h"
#include "support/source_assets.h"
#include "vehicle/BoxStuff.h"
#include "vehicle/FinishCollision.h"
#include "vehicle/Player.h"

using support::FakeGame;

TEST(GameScene, ControllerAndHudAreWiredAndNamedAfterTheirFields) {
  FakeGame g;
  eng::GameObject* o = g.scene.find("GameController");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->tag(), "GameController");
  EXPECT_EQ(g.scene.findWithTag("GameController"), o);
  auto& gc = g.gc();
  const std::pair<const char*, eng::Ref<eng::GameObject>*> named[] = {
      {"b_gas", &gc.b_gas},
      {"b_brake", &gc.b_brake},
      {"b_handBrake", &gc.b_handBrake},
      {"b_pause", &gc.b_pause},
      {"b_close", &gc.b_close},
      {"b_next", &gc.b_next},
      {"b_restart", &gc.b_restart},
      {"b_mini_restart", &gc.b_mini_restart},
      {"b_skipLevel", &gc.b_skipLevel},
      {"box_current", &gc.box_current},
      {"backMirror", &gc.backMirror},
      {"map", &gc.map},
      {"panel_WinLoose", &gc.panel_WinLoose},
      {"timer", &gc.timer},
      {"systemMesage", &gc.systemMesage},
      {"star1grey", &gc.star1grey},
      {"star2grey", &gc.star2grey},
      {"star3grey", &gc.star3grey}};
  for (auto [name, ref] : named) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(*ref);
    EXPECT_EQ((*ref)->name(), name);
  }
  for (const auto& t :
       {gc.systemNesageLabel, gc.label_level, gc.boxCurrText, gc.textLevel, gc.labelWinLoose})
    EXPECT_TRUE(t);
  EXPECT_TRUE(gc.Camera && gc.Camera->getComponent<eng::AudioListener>());
  EXPECT_TRUE(gc.PlayerPrefab);
  EXPECT_EQ(gc.soundPrefabs.size(), 4u);
  EXPECT_EQ(gc.soundPrefabs_eng.size(), 4u);
  // The game opens on the map, HUD and panels hidden; the map and reset
  // controls sit where a player looks for them.
  EXPECT_TRUE(g.shown(gc.map));
  EXPECT_FALSE(g.shown(gc.panel_WinLoose));
  EXPECT_FALSE(g.shown(gc.systemMesage));
  for (const auto& h : gc.hudGroup()) EXPECT_FALSE(g.shown(h)) << h->name();
  EXPECT_TRUE(gc.panel_WinLoose->findDescendant("b_map"));
  EXPECT_TRUE(gc.map->findDescendant("b_reset"));
  EXPECT_EQ(gc.posPlayer->position(), (eng::Vec3{kSpawnX, kSpawnY, kSpawnZ}));
}

TEST(GameScene, MapHasThirtyEntriesNamedByLevelNumber) {
  FakeGame g;
  auto& gc = g.gc();
  ASSERT_EQ(gc.levelsUi.size(), 30u);
  ASSERT_EQ(gc.levels.size(), 30u);
  ASSERT_EQ(gc.Paralaxes.size(), 3u);
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    eng::GameObject* e = gc.levelsUi[i].get();
    EXPECT_EQ(e->name(), std::to_string(i + 1));
    auto* lb = e->getComponent<Lvl_Button>();
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->toLVL, i + 1);
    EXPECT_EQ(lb->gc.get(), &gc);
    EXPECT_NE(e->getComponent<eng::Image>(), nullptr);
    EXPECT_EQ(e->getComponent<eng::Button>()->interactable, i == 0);
    EXPECT_TRUE(e->activeSelf());
    // Each course, once built, has its own finish line.
    ASSERT_TRUE(gc.buildLevel);
    gc.buildLevel(i);
    std::vector<FinishCollision*> lines;
    gc.levels[i]->getComponentsInChildren(lines, true);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(gc.levels[i]->activeSelf());
  }
  int active = 0;
  for (const auto& p : gc.Paralaxes) {
    EXPECT_NE(p->getComponent<Paralax>(), nullptr);
    active += p->activeSelf() ? 1 : 0;
  }
  EXPECT_EQ(active, 1);
}

TEST(GameScene, VehicleTemplateCarriesSevenInactiveCargoSets) {
  FakeGame g;
  auto& gc = g.gc();
  eng::GameObject& v = g.scene.spawn(*gc.PlayerPrefab, {0, 50, 0}, gc.PlayerPrefab->rotation);
  EXPECT_EQ(gc.PlayerPrefab->rotation, eng::Quat::euler(0, 90, 0));
  auto* p = v.getComponent<::Player>();
  ASSERT_NE(p, nullptr);
  auto* body = v.getComponent<eng::RigidBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->mass(), game::kTruckMass);
  EXPECT_TRUE(body->neverSleep());
  auto* vc = v.getComponent<eng::VehicleController>();
  ASSERT_NE(vc, nullptr);
  EXPECT_TRUE(vc->pedals);
  EXPECT_EQ(p->RealCar.get(), vc);
  ASSERT_EQ(p->cargos.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    eng::GameObject* set = p->cargos[i].get();
    EXPECT_FALSE(set->activeSelf());
    int boxes = 0;
    for (eng::GameObject* b : set->children()) {
      EXPECT_EQ(b->tag(), "Box");
      EXPECT_NE(b->getComponent<eng::RigidBody>(), nullptr);
      EXPECT_NE(b->getComponent<eng::BoxCollider>(), nullptr);
      EXPECT_NE(b->getComponent<BoxStuff>(), nullptr);
      EXPECT_NE(b->getComponent<eng::MeshRenderer>(), nullptr);
      ++boxes;
    }
    EXPECT_EQ(boxes, game::kCargoSetSizes[i]);
  }
  EXPECT_EQ(game::kCargoSetSizes[0], 28);
  // Colliders of the truck itself are tagged "Player".
  int truckColliders = 0;
  for (eng::GameObject* c : v.children())
    if (c->getComponent<eng::Collider>()) {
      EXPECT_EQ(c->tag(), "Player") << c->name();
      ++truckColliders;
    }
  EXPECT_GE(truckColliders, 3);
  EXPECT_EQ(g.scene.countWithTag("Box"), 0u);
}

TEST(GameScene, EveryCourseCarriesTheStandingTruckAndItsLoad) {
  // Each level starts on ground under the spawn point, and a truck left
  // standing there keeps every box.
  FakeGame g({.openedLevels = 30});
  for (int n = 2; n <= 30; ++n) {
    SCOPED_TRACE(n);
    g.gc().OpenMap();
    g.frames(1);
    ASSERT_TRUE(g.press(std::to_string(n)));
    const float target = g.gc().boxCurrForWin;
    g.frames(150);
    EXPECT_EQ(g.gc().boxCurrent, target);
    eng::GameObject* v = g.vehicle();
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->position().y, kSpawnY, 1.0f);
    EXPECT_NEAR(v->position().x, kSpawnX, 1.5f);
  }
}

TEST(GameScene, EveryControlAPlayerNeedsCanBeReachedOnCommonScreens) {
  // Wide phone, 16:9 desktop, 4:3 tablet: on screen and not covered.
  const std::pair<int, int> screens[] = {
      {2400, 1080}, {1280, 720}, {1024, 768}, {720, 1280}, {390, 844}};
  for (auto [w, h] : screens) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    FakeGame g({.openedLevels = 30});
    g.ui->setScreenSize(w, h);
    auto responding = [&](const std::string& name) {
      for (const auto& c : g.ui->controls())
        if (c.name == name && c.shown) return c.responding;
      return false;
    };
    for (int i = 1; i <= 30; ++i) EXPECT_TRUE(responding(std::to_string(i))) << i;
    EXPECT_TRUE(responding("b_reset"));
    EXPECT_TRUE(responding("b_sound"));
    ASSERT_TRUE(g.press("3"));
    for (const char* name :
         {"b_gas", "b_brake", "b_handBrake", "b_pause", "b_mini_restart", "b_skipLevel"})
      EXPECT_TRUE(responding(name)) << name;
    g.gc().Finish();
    for (const char* name : {"b_restart", "b_map", "b_next"}) EXPECT_TRUE(responding(name)) << name;
    // The level caption over the drive stays whole above the result panel.
    const eng::Rect caption = g.ui->rectOf(g.gc().textLevel->gameObject());
    const eng::Rect panel = g.ui->rectOf(*g.gc().panel_WinLoose);
    EXPECT_LE(caption.y + caption.h, panel.y);
    g.gc().Close();
    g.gc().Pause();
    EXPECT_TRUE(responding("b_close"));
  }
}

namespace {

// Wide phone, desktop, small landscape window, upright phones.
const std::pair<int, int> kScreens[] = {{2400, 1080}, {1280, 720}, {800, 480},
                                        {720, 1280},  {390, 844},  {360, 640}};

eng::Rect rectNamed(FakeGame& g, const std::string& name) {
  for (const auto& c : g.ui->controls())
    if (c.name == name) return c.rect;
  ADD_FAILURE() << "no control " << name;
  return {};
}

bool overlap(const eng::Rect& a, const eng::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

// Every text the game shows fits its box whole (HANDBRAKE inside its pedal)
// and is drawn at least at the minimum size, on the map, its reset question,
// the HUD with a notice, the result and the pause panel, in both languages.
TEST(GameScene, EveryTextFitsItsBoxAtAReadableSizeOnEveryScreen) {
  eng::Font font;
  ASSERT_TRUE(font.load(eng::defaultFontPath()));
  for (bool russian : {true, false}) {
    for (auto [w, h] : kScreens) {
      const std::string at =
          std::to_string(w) + "x" + std::to_string(h) + (russian ? " ru" : " en");
      FakeGame g(
          {.openedLevels = 30, .russian = russian, .reach = eng::Reachability::NotReachable});
      g.ui->setScreenSize(w, h);
      int checked = 0;
      auto check = [&](const char* screen) {
        for (const auto& c : g.ui->controls()) {
          auto* t = c.object->getComponent<eng::Text>();
          if (!c.shown || !t || t->text.empty()) continue;
          const std::u32string str = eng::decodeUtf8(t->text);
          eng::TextLayout lay =
              eng::layoutText(font, str, eng::textPixelSize(t->fontSize, g.ui->scale()), c.rect.w,
                              c.rect.h, eng::TextAlign::Center);
          SCOPED_TRACE(at + " " + screen + ": " + c.path + " \"" + t->text + "\"");
          EXPECT_LE(lay.width(), c.rect.w + 0.5f);
          EXPECT_LE(lay.height, c.rect.h + 0.5f);
          EXPECT_GE(lay.scale * eng::Font::kBakePx, eng::kMinTextPx - 0.01f);
          ++checked;
        }
      };
      check("map");
      ASSERT_TRUE(g.press("b_reset"));
      g.frames(1);
      check("reset question");
      ASSERT_TRUE(g.press("b_reset_no"));
      ASSERT_TRUE(g.press("3"));
      g.frames(1);
      ASSERT_TRUE(g.press("b_skipLevel"));  // offline: the notice shows
      g.frames(1);
      ASSERT_TRUE(g.popupShown()) << at;
      check("drive");
      g.gc().Finish();
      g.frames(1);
      check("result");
      g.gc().Restart();
      g.gc().Pause();
      g.frames(1);
      check("pause");
      EXPECT_GT(checked, 0) << at;
    }
  }
}

// Upright or wide, the HUD's controls and the tutorial's caption lie side by
// side, never one over another, and a notice (shown offline on skip) lies
// over neither the mirror nor the level caption nor the level's name.
TEST(GameScene, HudControlsAndTheNoticeOverlapNothingOnEveryScreen) {
  const char* hud[] = {"b_gas",          "b_brake",     "b_handBrake", "b_pause",
                       "b_mini_restart", "b_skipLevel", "box_current", "backMirror",
                       "timer",          "textLevel",   "levelName",   "text_SoundOn"};
  for (auto [w, h] : kScreens) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    FakeGame g({.openedLevels = 30, .reach = eng::Reachability::NotReachable});
    g.ui->setScreenSize(w, h);
    ASSERT_TRUE(g.press("5"));
    g.frames(1);
    const eng::Rect screen{0, 0, static_cast<float>(w), static_cast<float>(h)};
    for (size_t i = 0; i < std::size(hud); ++i) {
      const eng::Rect a = rectNamed(g, hud[i]);
      EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= screen.w && a.y + a.h <= screen.h)
          << hud[i] << " leaves the screen";
      for (size_t j = i + 1; j < std::size(hud); ++j)
        EXPECT_FALSE(overlap(a, rectNamed(g, hud[j]))) << hud[i] << " over " << hud[j];
    }
    ASSERT_TRUE(g.press("b_skipLevel"));
    g.frames(1);
    ASSERT_TRUE(g.popupShown());
    const eng::Rect notice = rectNamed(g, "systemMesage");
    for (const char* name : {"backMirror", "textLevel", "levelName", "box_current", "timer"})
      EXPECT_FALSE(overlap(notice, rectNamed(g, name))) << "the notice over " << name;
  }
}

// Upright, the thirty tiles reflow into rows of five, each season in two rows
// of its own, tiles a thumb can hit; wide screens keep a season a row.
TEST(GameScene, TheMapReflowsIntoRowsOfFiveOnAnUprightScreenAndItsControlsStayClear) {
  struct Case {
    int w, h;
    int columns;
  };
  const Case cases[] = {{1280, 720, 10}, {2400, 1080, 10}, {720, 1280, 5}, {390, 844, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    FakeGame g({.openedLevels = 30});
    g.ui->setScreenSize(c.w, c.h);
    std::vector<eng::Rect> tiles;
    for (int i = 1; i <= 30; ++i) tiles.push_back(rectNamed(g, std::to_string(i)));
    for (int i = 0; i < 30; ++i) {
      const int row = i / c.columns, col = i % c.columns;
      // Same row: same top; next in the row: to the right; next row: below.
      if (col > 0) {
        EXPECT_NEAR(tiles[i].y, tiles[i - 1].y, 0.5f) << i + 1;
        EXPECT_GT(tiles[i].x, tiles[i - 1].x + tiles[i - 1].w) << i + 1;
      } else if (row > 0) {
        EXPECT_GT(tiles[i].y, tiles[i - c.columns].y + tiles[i - c.columns].h) << i + 1;
        EXPECT_NEAR(tiles[i].x, tiles[0].x, 0.5f) << i + 1;
      }
      EXPECT_GE(std::min(tiles[i].w, tiles[i].h), 44.0f) << i + 1;
    }
    // A season's last row ends the line: the next season starts a row.
    for (int season = 1; season < 3; ++season) EXPECT_NEAR(tiles[season * 10].x, tiles[0].x, 0.5f);
    // The map's own controls stay on screen, clear of each other and the tiles.
    const eng::Rect screen{0, 0, static_cast<float>(c.w), static_cast<float>(c.h)};
    const char* controls[] = {"mapTitle", "b_sound", "b_reset", "b_privacy"};
    for (size_t i = 0; i < std::size(controls); ++i) {
      const eng::Rect a = rectNamed(g, controls[i]);
      EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= screen.w && a.y + a.h <= screen.h)
          << controls[i] << " leaves the screen";
      for (size_t j = i + 1; j < std::size(controls); ++j)
        EXPECT_FALSE(overlap(a, rectNamed(g, controls[j])))
            << controls[i] << " over " << controls[j];
      for (int t = 0; t < 30; ++t)
        EXPECT_FALSE(overlap(a, tiles[t])) << controls[i] << " over " << t + 1;
    }
  }
}

// The name of the level shows under its caption when it starts, in the
// device's language, and is gone a few seconds later, or at once when the
// drive ends; a restart is not a new start.
TEST(GameScene, ALevelsNameShowsAsItStartsAndThenGoes) {
  struct Case {
    bool russian;
    int level;
    const char* name;
  };
  const Case cases[] = {
      {true, 2, "Луговая дорожка"}, {false, 8, "Windmill Way"}, {false, 20, "Polar Night"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGame g({.openedLevels = 30, .russian = c.russian});
    auto title = [&]() -> eng::Text* {
      eng::GameObject* o = g.scene.find("levelName");
      return o ? o->getComponent<eng::Text>() : nullptr;
    };
    EXPECT_EQ(title(), nullptr);  // nothing on the map
    ASSERT_TRUE(g.press(std::to_string(c.level)));
    g.frames(2);
    ASSERT_NE(title(), nullptr);
    EXPECT_EQ(title()->text, c.name);
    EXPECT_EQ(FakeGame::text(g.gc().textLevel), "Уровень " + std::to_string(c.level));
    g.seconds(2.0f);
    ASSERT_NE(title(), nullptr);
    EXPECT_FLOAT_EQ(title()->color.a, 1.0f);
    g.seconds(2.0f);
    EXPECT_EQ(title(), nullptr);
    g.gc().Restart();
    g.frames(2);
    EXPECT_EQ(title(), nullptr);
    // Back to the map and in again: the name shows again, and the finish takes it away.
    g.gc().OpenMap();
    ASSERT_TRUE(g.press(std::to_string(c.level)));
    g.frames(2);
    ASSERT_NE(title(), nullptr);
    g.gc().Finish();
    g.frames(1);
    EXPECT_EQ(title(), nullptr);
  }
}

// Levels 1 to 3 open on scenery of their own, and no scenery of any course
// can touch the truck or a box: it has no collider and no body.
TEST(GameScene, TheFirstLevelsOpenOnTheirOwnSceneryThatNothingTouches) {
  FakeGame g({.openedLevels = 30});
  std::vector<std::multiset<std::string>> openings;
  for (size_t i = 0; i < g.gc().levels.size(); ++i) {
    g.gc().buildLevel(static_cast<int>(i));
    eng::GameObject* course = g.gc().levels[i].get();
    ASSERT_NE(course, nullptr);
    std::multiset<std::string> near;
    std::function<void(eng::GameObject&, bool)> visit = [&](eng::GameObject& o, bool scenery) {
      const bool isScenery = scenery || o.name().rfind("scenery_", 0) == 0;
      if (isScenery) {
        EXPECT_EQ(o.getComponent<eng::Collider>(), nullptr) << "level " << i + 1 << " " << o.name();
        EXPECT_EQ(o.getComponent<eng::RigidBody>(), nullptr)
            << "level " << i + 1 << " " << o.name();
      }
      if (!scenery && isScenery && std::fabs(o.position().x - kSpawnX) < 20) near.insert(o.name());
      for (eng::GameObject* ch : o.children()) visit(*ch, isScenery);
    };
    visit(*course, false);
    openings.push_back(near);
  }
  for (int a = 0; a < 3; ++a) {
    EXPECT_FALSE(openings[a].empty()) << "level " << a + 1;
    for (int b = a + 1; b < 3; ++b)
      EXPECT_NE(openings[a], openings[b]) << "levels " << a + 1 << " and " << b + 1;
  }
}

// A pedal control's press sets its shared flag and the release clears it,
// with the vehicle live or gone by then.
TEST(GameScene, PedalControlsWriteTheSharedFlagsWithOrWithoutALiveVehicle) {
  FakeGame g({.openedLevels = 30});
  ASSERT_TRUE(g.press("3"));
  ASSERT_NE(g.vehicle(), nullptr);
  const std::pair<const char*, bool*> pedals[] = {{"b_gas", &::Player::gasDown},
                                                  {"b_brake", &::Player::brakeDown},
                                                  {"b_handBrake", &::Player::HandbrakeDown}};
  for (auto [name, flag] : pedals) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(g.ui->downByName(name));
    g.frames(1);
    EXPECT_TRUE(*flag);
    ASSERT_TRUE(g.ui->upByName(name));
    g.frames(1);
    EXPECT_FALSE(*flag);
  }
  // Held while the player leaves for the map: the release still lands.
  ASSERT_TRUE(g.ui->downByName("b_brake"));
  g.frames(1);
  g.gc().OpenMap();
  g.frames(1);
  ASSERT_EQ(g.vehicle(), nullptr);
  EXPECT_TRUE(::Player::brakeDown);
  g.ui->upByName("b_brake");
  g.frames(1);
  EXPECT_FALSE(::Player::brakeDown);
}

TEST(GameScene, ALevelWhoseFileIsBrokenIsNeverStarted) {
  namespace fs = std::filesystem;
  const support::TempDir dir("broken-levels");
  for (auto& f : fs::directory_iterator(fs::path(support::useSourceAssets()) / "levels"))
    fs::copy_file(f.path(), dir / f.path().filename());
  support::writeText(dir / "04.json", R"({"name": "Four", "theme": "summer"})");
  eng::devlog::Capture log;
  FakeGame g({.openedLevels = 30, .levelsDir = dir.str()});
  EXPECT_TRUE(log.contains("04.json: /surface: missing field"));
  g.press("4");
  g.frames(2);
  EXPECT_TRUE(log.contains("level 4 cannot be played"));
  EXPECT_TRUE(g.shown(g.gc().map));
  EXPECT_EQ(g.vehicle(), nullptr);
  // The sound levels around it still play.
  g.press("5");
  g.frames(2);
  EXPECT_EQ(g.gc().lvl, 5);
  EXPECT_NE(g.vehicle(), nullptr);
}

// Only level 1's course (the tutorial points into it) is built with the game;
// any other is built as it first starts, once, and runs as it would have.
TEST(GameScene, ACourseIsBuiltOnItsFirstStartAndOnlyOnce) {
  FakeGame g({.openedLevels = 30});
  auto& gc = g.gc();
  auto finishLines = [&](int i) {
    std::vector<FinishCollision*> lines;
    gc.levels[static_cast<size_t>(i)]->getComponentsInChildren(lines, true);
    return lines.size();
  };
  EXPECT_EQ(finishLines(0), 1u);
  for (int i = 1; i < 30; ++i) EXPECT_TRUE(gc.levels[static_cast<size_t>(i)]->children().empty());
  for (int n : {7, 7, 1, 7}) {
    SCOPED_TRACE(n);
    g.startLevel(n);
    EXPECT_TRUE(gc.levels[static_cast<size_t>(n - 1)]->activeSelf());
    EXPECT_EQ(finishLines(n - 1), 1u);
    EXPECT_NE(gc.levels[static_cast<size_t>(n - 1)]->findDescendant("Ground0"), nullptr);
  }
  const size_t objects = gc.levels[6]->children().size();
  gc.buildLevel(6);
  EXPECT_EQ(gc.levels[6]->children().size(), objects);
  for (int i : {1, 2, 29}) EXPECT_TRUE(gc.levels[static_cast<size_t>(i)]->children().empty());
}

TEST(GameScene, LooseObstaclesAreBackInPlaceWhenTheirCourseIsShownAgain) {
  FakeGame g({.openedLevels = 30});
  g.gc().buildLevel(23);
  eng::GameObject* course = g.gc().levels[23].get();  // level 24 has a loose plank
  ASSERT_NE(course, nullptr);
  eng::GameObject* plank = course->findDescendant("plank");
  ASSERT_NE(plank, nullptr);
  ASSERT_NE(plank->getComponent<eng::RigidBody>(), nullptr);
  course->setActive(true);
  const eng::Vec3 home = plank->position();
  plank->setPosition(home + eng::Vec3{3, 1, 0});
  plank->getComponent<eng::RigidBody>()->setVelocity({2, 0, 0});
  course->setActive(false);
  course->setActive(true);
  EXPECT_EQ(plank->position(), home);
  EXPECT_EQ(plank->getComponent<eng::RigidBody>()->velocity(), (eng::Vec3{}));
}

TEST(GameScene, EveryGapHasAVisibleBottom) {
  // Looking down into a gap, in the lane and on the land behind it, finds a
  // solid, drawn floor a few units below the rim, or the water the gap spans.
  FakeGame g({.openedLevels = 30});
  const auto dir = std::filesystem::path(support::useSourceAssets()) / "levels";
  eng::PhysicsWorld* physics = g.scene.service<eng::PhysicsWorld>();
  ASSERT_NE(physics, nullptr);
  int floors = 0;
  for (int n = 1; n <= 30; ++n) {
    SCOPED_TRACE(n);
    auto file = levels::loadLevelFile(dir / levels::levelFileName(n));
    ASSERT_TRUE(file.level);
    const levels::Level& lv = *file.level;
    g.gc().buildLevel(n - 1);
    eng::GameObject* course = g.gc().levels[static_cast<size_t>(n - 1)].get();
    ASSERT_NE(course, nullptr);
    course->setActive(true);
    physics->sync();
    for (eng::Vec2 gap : lv.gaps) {
      const float mid = (gap.x + gap.y) * 0.5f;
      const bool water = std::any_of(lv.water.begin(), lv.water.end(), [&](auto& w) {
        return w.x0 <= gap.x && w.x1 >= gap.y && w.level < lv.groundAt(mid);
      });
      if (water) continue;
      for (float z : {0.0f, 8.0f}) {
        const eng::Vec3 rim = levels::courseToWorld(lv, mid) + eng::Vec3{0, 0, z};
        eng::PhysicsWorld::RayHit hit;
        // From under the bridge's deck, which lies 0.3 deep at the rim.
        ASSERT_TRUE(physics->raycast(rim - eng::Vec3{0, 0.5f, 0}, rim - eng::Vec3{0, 40, 0}, hit))
            << "nothing under the gap at " << mid << ", z " << z;
        const float depth = rim.y - hit.point.y;
        EXPECT_GT(depth, 2.0f) << "at " << mid;
        EXPECT_LT(depth, 8.0f) << "at " << mid;
        ASSERT_NE(hit.object->getComponent<eng::MeshRenderer>(), nullptr) << hit.object->name();
        ++floors;
      }
    }
    course->setActive(false);
  }
  // The autumn courses alone hold dozens of dry gaps.
  EXPECT_GT(floors, 40);
}
