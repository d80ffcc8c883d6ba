// Whole-game runs of the level flow: the real scene on the app's engine,
// pressed as a player presses, events read back from the events file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "flow/GameController.h"
#include "platform/device/prefs.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/real_game.h"
#include "vehicle/Player.h"

namespace {

// A run of the game in Russian, two frames in; the progress lives in `dir`.
struct GameRun : support::RealGame {
  explicit GameRun(const std::filesystem::path& dir) : RealGame({.dataDir = dir, .lang = "ru"}) {
    EXPECT_TRUE(ok()) << error;
    frames(2);
    gc = &RealGame::gc();
  }
  GameController* gc = nullptr;
};

}  // namespace

TEST(FlowE2E, TypicalLevelLoseOneBoxAndFinish) {
  const support::TempDir dir("flow-e2e");
  support::storeOpenedLevels(dir.path(), 5);
  GameRun r(dir.path());
  ASSERT_TRUE(r.press("5"));
  EXPECT_EQ(r.gc->lvl, 5);
  EXPECT_EQ(r.gc->need_lvl, 4);
  EXPECT_EQ(r.gc->boxCurrForWin, 12);
  r.frames(30);
  // A box slides off the back and lands on the road.
  eng::GameObject* box = r.scene->findAllWithTag("Box").front();
  box->setPosition(r.gc->Player->position() + eng::Vec3{-4.5f, -0.4f, 0});
  box->getComponent<eng::RigidBody>()->setVelocity({0, 0, 0});
  r.frames(20);
  ASSERT_EQ(r.gc->boxCurrent, 11);
  ASSERT_TRUE(r.ui->downByName("b_gas"));
  for (int i = 0; i < 60 * 90 && !r.gc->panel_WinLoose->activeSelf(); ++i) r.frames(1);
  ASSERT_TRUE(r.gc->panel_WinLoose->activeSelf()) << "the truck never reached the line";
  EXPECT_EQ(r.gc->labelWinLoose->text, "Проигрыш :(");
  EXPECT_EQ(r.scene->timeScale(), 0);
  EXPECT_TRUE(r.gc->stars_won == 2 || r.gc->stars_won == 1) << r.gc->stars_won;
  EXPECT_FALSE(r.gc->b_gas->activeSelf());
  EXPECT_EQ(r.gc->openedLevels, 5);
  const auto events = r.finish();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), "Открыл уровень: 5");
  EXPECT_EQ(events.at(1), "Выронил груз на уровне: 4");
  EXPECT_EQ(events.back(), "Проиграл, но доехал до финиша на уровне: 5");
  EXPECT_EQ(std::count(events.begin(), events.end(), "Выронил груз на уровне: 4"), 1);
}

TEST(FlowE2E, WinOnTheHighestOpenedLevelIsStoredAndOpensTheNextEntry) {
  const support::TempDir dir("flow-e2e");
  support::storeOpenedLevels(dir.path(), 2);
  {
    GameRun r(dir.path());
    // Level 2 is gentle enough to win at full throttle.
    ASSERT_TRUE(r.press("2"));
    ASSERT_TRUE(r.ui->downByName("b_gas"));
    for (int i = 0; i < 60 * 90 && !r.gc->panel_WinLoose->activeSelf(); ++i) r.frames(1);
    ASSERT_TRUE(r.gc->panel_WinLoose->activeSelf());
    ASSERT_EQ(r.gc->labelWinLoose->text, "Победа!");
    EXPECT_EQ(r.gc->stars_won, 3);
    EXPECT_EQ(eng::PrefStore(dir / "prefs.json").getInt("openedLevels"), 3);
    r.ui->upByName("b_gas");
    ASSERT_TRUE(r.press("b_map"));
    EXPECT_TRUE(r.gc->map->activeSelf());
    EXPECT_TRUE(r.press("3"));
    EXPECT_EQ(r.gc->lvl, 3);
  }
  // The next run of the game opens on the same progress.
  GameRun again(dir.path());
  EXPECT_EQ(again.gc->openedLevels, 3);
  EXPECT_FALSE(again.press("4"));
  EXPECT_TRUE(again.press("3"));
}

TEST(FlowE2E, ANewVehicleIgnoresAPedalStillHeld) {
  const support::TempDir dir("flow-e2e");
  support::storeOpenedLevels(dir.path(), 3);
  GameRun r(dir.path());
  ASSERT_TRUE(r.press("3"));
  r.frames(10);
  ASSERT_TRUE(r.ui->downByName("b_gas"));
  r.frames(60);
  EXPECT_TRUE(Player::gasDown);
  EXPECT_GT(r.gc->Player->getComponent<eng::VehicleController>()->speed(), 0.3f);
  // The in-drive restart button, pressed by another finger.
  ASSERT_TRUE(r.press("b_mini_restart"));
  r.frames(2);
  EXPECT_FALSE(Player::gasDown);
  auto* vc = r.gc->Player->getComponent<eng::VehicleController>();
  r.frames(60);
  EXPECT_EQ(vc->gasInput, 0);
  EXPECT_LT(vc->speed(), 0.1f);
  // Lift and press again: now it drives.
  r.ui->upByName("b_gas");
  r.frames(1);
  ASSERT_TRUE(r.ui->downByName("b_gas"));
  r.frames(30);
  EXPECT_TRUE(Player::gasDown);
  EXPECT_EQ(vc->gasInput, 1);
  r.ui->upByName("b_gas");
  r.frames(1);
}

// The game's truck, driven with the gas pedal: Space holds it as the
// handbrake button does, and with the button it holds until both are let go.
TEST(FlowE2E, SpaceIsTheHandbrakeAloneAndTogetherWithItsButton) {
  const support::TempDir dir("flow-e2e");
  support::storeOpenedLevels(dir.path(), 3);
  GameRun r(dir.path());
  ASSERT_TRUE(r.press("2"));
  r.frames(30);
  auto* in = r.scene->service<eng::Input>();
  auto* vc = r.gc->Player->getComponent<eng::VehicleController>();
  auto x = [&] { return r.gc->Player->position().x; };
  ASSERT_TRUE(r.ui->downByName("b_gas"));
  in->pressKey("Space");
  r.frames(5);
  float x0 = x();
  r.frames(120);
  EXPECT_EQ(vc->handbrakeInput, 1.0f);
  EXPECT_LT(std::abs(x() - x0), 0.5f) << "gas with Space held";
  ASSERT_TRUE(r.ui->downByName("b_handBrake"));
  in->releaseKey("Space");
  r.frames(60);
  EXPECT_EQ(vc->handbrakeInput, 1.0f) << "the button still holds";
  r.ui->upByName("b_handBrake");
  x0 = x();
  r.frames(120);
  EXPECT_EQ(vc->handbrakeInput, 0.0f);
  EXPECT_GT(x() - x0, 3.0f) << "let go, the gas drives";
  r.ui->upByName("b_gas");
  r.frames(1);
}

#ifdef CARGORUN_BIN
TEST(FlowE2E, NewcomerChecksThroughTheBinary) {
  const support::TempDir d("flow-e2e-bin");
  support::writeText(d / "s.jsonl",
                     "{\"frame\": 2, \"press\": \"1\"}\n{\"frame\": 30, \"quit\": true}\n");
  const std::string base = std::string(CARGORUN_BIN) + " --headless --data-dir " + d.str();
  auto j = support::lastJsonLine(
      support::runCommand(base + " --events " + (d / "ev.jsonl").string() + " --script " +
                          (d / "s.jsonl").string() + " --summary 2>/dev/null"));
  EXPECT_EQ(j.at("counter"), "0/28");
  EXPECT_EQ(j.at("lvl"), 1);
  EXPECT_EQ(j.at("tutorial"), true);
  EXPECT_EQ(j.at("vehicles"), 1);
  auto ev = support::eventsIn(d / "ev.jsonl");
  EXPECT_NE(std::find(ev.begin(), ev.end(), "Открыл уровень: 1"), ev.end());

  support::writeText(d / "prefs.json", "{\"openedLevels\": 5}\n");
  j = support::lastJsonLine(support::runCommand(base + " --events " + (d / "ev5.jsonl").string() +
                                                " --frames 30 --level 5 --summary 2>/dev/null"));
  EXPECT_EQ(j.at("lvl"), 5);
  EXPECT_EQ(j.at("caption"), "Уровень 5");
  EXPECT_EQ(j.at("map"), false);
  EXPECT_EQ(support::eventsIn(d / "ev5.jsonl"), (std::vector<std::string>{"Открыл уровень: 5"}));
  // A locked entry starts nothing, and a headless run that cannot do what it
  // was asked says so and stops.
  int status = 0;
  const std::string out =
      support::runCommand(base + " --events " + (d / "ev6.jsonl").string() +
                              " --frames 30 --level 6 --summary 2>&1 >/dev/null",
                          &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(support::lastLine(out),
            "cargorun: --level 6: level 6 is not opened yet: its map entry does not respond");
  EXPECT_TRUE(support::eventsIn(d / "ev6.jsonl").empty());
}
#endif
