// The real scene as built for the game: wiring, map, courses, vehicle template.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "flow/Lvl_Button.h"
#include "flow/Paralax.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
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
    // Each course has its own finish line.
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
  const std::pair<int, int> screens[] = {{2400, 1080}, {1280, 720}, {1024, 768}};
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

TEST(GameScene, LooseObstaclesAreBackInPlaceWhenTheirCourseIsShownAgain) {
  FakeGame g({.openedLevels = 30});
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
