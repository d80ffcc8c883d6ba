// Finish, ratings, stored progress, the map and the tick's order.
#include <gtest/gtest.h>

#include "flow/CounterFlash.h"
#include "flow/Lvl_Button.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/device/prefs.h"
#include "platform/ui/ui.h"
#include "support/fake_game.h"
#include "support/files.h"

using support::FakeGame;

TEST(Finish, OutcomeAndProgressByCountsAndLevel) {
  struct Case {
    int opened, level;
    float boxes, target;
    const char* title;
    const char* event;
    int storedAfter;  // -1: nothing stored
    bool nextEntryOpened;
  };
  const Case cases[] = {
      {4, 4, 12, 12, "Победа!", "Победил на уровне: 4", 5, true},
      {4, 2, 28, 28, "Победа!", "Победил на уровне: 2", 4, false},
      {4, 4, 11, 12, "Проигрыш :(", "Проиграл, но доехал до финиша на уровне: 4", 4, false},
      // The last level opens nothing past the list.
      {30, 30, 20, 20, "Победа!", "Победил на уровне: 30", 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    FakeGame g({.openedLevels = c.opened});
    ASSERT_TRUE(g.press(std::to_string(c.level)));
    auto& gc = g.gc();
    gc.boxCurrent = c.boxes;
    gc.boxCurrForWin = c.target;
    eng::devlog::Capture log;
    gc.Finish();
    EXPECT_EQ(g.text(gc.labelWinLoose), c.title);
    EXPECT_EQ(g.analytics->events.back(), c.event);
    EXPECT_TRUE(log.contains("Всего: " + std::to_string(int(c.boxes)) +
                             " Нужно: " + std::to_string(int(c.target))));
    EXPECT_EQ(gc.openedLevels, c.storedAfter);
    // Stored on disk at once: a fresh store reads it back.
    EXPECT_EQ(eng::PrefStore(g.dir / "prefs.json").getInt("openedLevels"), c.storedAfter);
    // The entry past the highest opened one waits for the next map refresh.
    if (c.opened < 30) {
      EXPECT_FALSE(gc.levelsUi[c.opened]->getComponent<eng::Button>()->interactable);
    }
    EXPECT_EQ(g.scene.timeScale(), 0);
    EXPECT_TRUE(g.shown(gc.panel_WinLoose));
    EXPECT_FALSE(g.shown(gc.b_close));
    for (const auto& o : gc.hudGroup()) EXPECT_FALSE(g.shown(o)) << o->name();
    EXPECT_FALSE(gc.Camera->getComponent<eng::AudioListener>()->enabled());
    if (c.nextEntryOpened) {
      // Opened look and response come with the next map refresh.
      gc.OpenMap();
      auto* entry = gc.levelsUi[c.level].get();
      EXPECT_TRUE(entry->getComponent<eng::Button>()->interactable);
      EXPECT_EQ(entry->getComponent<eng::Image>()->sprite,
                entry->getComponent<Lvl_Button>()->openedColor);
      EXPECT_TRUE(g.shown(gc.map));
    }
  }
}

// The panel says what happened: boxes against the load, the rule, and an
// outcome look of its own; a short sound plays on the UI's channel while the
// finish has the listener off.
TEST(Finish, ResultPanelShowsTheCountTheRuleAndItsOutcome) {
  struct Case {
    bool russian;
    float boxes, target;
    const char* boxesLine;
    const char* rule;
  };
  const Case cases[] = {
      {false, 10, 12, "10/12 boxes", "All boxes = win, 3 stars"},
      {false, 12, 12, "12/12 boxes", "All boxes = win, 3 stars"},
      {true, 10, 12, "10/12 коробок", "Все коробки = победа, 3 звезды"},
      {true, 22, 22, "22/22 коробки", "Все коробки = победа, 3 звезды"},
      {true, 20, 21, "20/21 коробка", "Все коробки = победа, 3 звезды"},
  };
  auto colourOf = [](const eng::Ref<eng::GameObject>& o) {
    return o->getComponent<eng::Image>()->color;
  };
  eng::Color winPanel, lossPanel, winStar, lossStar;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxesLine);
    FakeGame g({.openedLevels = 4, .russian = c.russian});
    ASSERT_TRUE(g.press("4"));
    auto& gc = g.gc();
    gc.boxCurrent = c.boxes;
    gc.boxCurrForWin = c.target;
    gc.Finish();
    g.frames(1);
    auto line = [&](const char* name) {
      return gc.panel_WinLoose->findDescendant(name)->getComponent<eng::Text>();
    };
    EXPECT_TRUE(line("resultBoxes")->gameObject().activeInHierarchy());
    EXPECT_EQ(line("resultBoxes")->text, c.boxesLine);
    EXPECT_EQ(line("resultRule")->text, c.rule);
    const bool won = c.boxes == c.target;
    (won ? winPanel : lossPanel) = colourOf(gc.panel_WinLoose);
    (won ? winStar : lossStar) = colourOf(gc.star1);
    eng::AudioSource* played = (won ? gc.winSound : gc.lossSound).get();
    eng::AudioSource* other = (won ? gc.lossSound : gc.winSound).get();
    ASSERT_TRUE(played && other);
    EXPECT_FALSE(gc.Camera->getComponent<eng::AudioListener>()->enabled());
    EXPECT_TRUE(played->isPlaying());
    EXPECT_GT(played->heardGain(), 0) << "silenced with the world";
    EXPECT_FALSE(other->isPlaying());
    // The pause panel keeps none of it.
    gc.Close();
    gc.Pause();
    g.frames(1);
    EXPECT_FALSE(line("resultBoxes")->gameObject().activeInHierarchy());
    EXPECT_FALSE(line("resultRule")->gameObject().activeInHierarchy());
  }
  EXPECT_NE(winPanel, lossPanel);
  EXPECT_NE(winStar, lossStar) << "a loss's stars must not look like a win's";
}

TEST(Finish, SkidMarksOfTheDriveAreCleared) {
  FakeGame g({.openedLevels = 3});
  g.press("3");
  g.frames(2);
  eng::GameObject* marks = g.scene.find("SkidmarksManager(Clone)");
  ASSERT_NE(marks, nullptr);
  g.gc().Finish();
  EXPECT_TRUE(marks->destroyRequested());
}

TEST(Stars, RatingsForATargetOfThirteenAndFreshOverlaysEachTime) {
  struct Case {
    float boxes;
    int stars;
  };
  const Case cases[] = {{13, 3}, {7, 2}, {6, 1}, {0, 1}, {13, 3}};
  FakeGame g;
  auto& gc = g.gc();
  gc.panel_WinLoose->setActive(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxes);
    gc.boxCurrForWin = 13;
    gc.boxCurrent = c.boxes;
    gc.HowStarUWin();
    EXPECT_EQ(gc.stars_won, c.stars);
    // A hidden grey overlay marks an earned star.
    EXPECT_EQ(gc.star1grey->activeSelf(), c.stars < 1);
    EXPECT_EQ(gc.star2grey->activeSelf(), c.stars < 2);
    EXPECT_EQ(gc.star3grey->activeSelf(), c.stars < 3);
  }
}

TEST(Progress, StoredCountOpensEntriesAndOddValuesAreClamped) {
  struct Case {
    int stored, opened;
    bool logged;
  };
  const Case cases[] = {
      {5, 5, false}, {0, 0, false}, {30, 30, false}, {99, 30, true}, {-4, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    eng::devlog::Capture log;
    FakeGame g({.openedLevels = c.stored});
    EXPECT_EQ(g.gc().openedLevels, c.opened);
    EXPECT_EQ(log.contains("openedLevels"), c.logged);
    for (int i = 0; i < kLevelCount; ++i) {
      auto* e = g.gc().levelsUi[i].get();
      // Entry 0 responds from the start, as the scene has it, and looks opened.
      EXPECT_EQ(e->getComponent<eng::Button>()->interactable, i < std::max(1, c.opened)) << i;
      EXPECT_EQ(e->getComponent<eng::Image>()->sprite == e->getComponent<Lvl_Button>()->openedColor,
                i < std::max(1, c.opened));
    }
  }
}

TEST(Progress, DeletePrefsForgetsOnDiskButNotInThisRun) {
  FakeGame g({.openedLevels = 6});
  g.gc().DeletePrefs();
  EXPECT_EQ(g.gc().openedLevels, 6);
  EXPECT_FALSE(eng::PrefStore(g.dir / "prefs.json").hasKey("openedLevels"));
  EXPECT_TRUE(g.gc().levelsUi[5]->getComponent<eng::Button>()->interactable);
  g.gc().OpenMap();
  EXPECT_EQ(g.gc().openedLevels, 0);
  EXPECT_TRUE(g.gc().levelsUi[5]->getComponent<eng::Button>()->interactable);
}

// Reset on the map only asks; the answer decides. A yes wipes the store and
// the map shows it at once; a no keeps everything. While it asks, the entries
// under the question take no press.
TEST(Progress, ResetAsksFirstAndAYesRelocksTheMapAtOnce) {
  struct Case {
    bool russian;
    const char* answer;
    const char* question;
    bool wiped;
  };
  const Case cases[] = {
      {true, "b_reset_yes", "Сбросить весь прогресс?", true},
      {false, "b_reset_yes", "Reset all progress?", true},
      {true, "b_reset_no", "Сбросить весь прогресс?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FakeGame g({.openedLevels = 6, .russian = c.russian});
    auto& gc = g.gc();
    auto stored = [&] { return eng::PrefStore(g.dir / "prefs.json").getInt("openedLevels", -1); };
    auto* confirm = gc.map->findDescendant("resetConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->activeSelf());
    ASSERT_TRUE(g.press("b_reset"));
    EXPECT_TRUE(confirm->activeInHierarchy());
    EXPECT_EQ(confirm->findDescendant("resetConfirmLabel")->getComponent<eng::Text>()->text,
              c.question);
    EXPECT_EQ(stored(), 6) << "the first press wiped the progress";
    EXPECT_FALSE(g.press("5")) << "an entry took a press under the question";
    EXPECT_FALSE(g.shown(gc.levels[4]));
    ASSERT_TRUE(g.press(c.answer));
    EXPECT_FALSE(confirm->activeInHierarchy());
    EXPECT_EQ(stored(), c.wiped ? -1 : 6);
    EXPECT_EQ(gc.openedLevels, c.wiped ? 0 : 6);
    for (int i = 0; i < kLevelCount; ++i) {
      SCOPED_TRACE(i);
      auto* e = gc.levelsUi[i].get();
      const bool open = i < (c.wiped ? 1 : 6);
      EXPECT_EQ(e->getComponent<eng::Button>()->interactable, open);
      EXPECT_EQ(e->getComponent<eng::Image>()->sprite == e->getComponent<Lvl_Button>()->openedColor,
                open);
      if (!open) {
        EXPECT_EQ(e->getComponent<eng::Image>()->sprite, "level_locked");
      }
    }
    // Level 1 starts as on a first run, whose tutorial opens it again.
    ASSERT_TRUE(g.press("1"));
    EXPECT_EQ(gc.openedLevels, c.wiped ? 1 : 6);
  }
}

// The map's sound control: kept in the store beside the progress, read back
// by the next run, and older store files (progress only) read as sound on.
TEST(SoundSetting, KeptAcrossRunsAndOldFilesReadAsOn) {
  auto listenerOn = [](FakeGame& g) {
    return g.gc().Camera->getComponent<eng::AudioListener>()->enabled();
  };
  auto label = [](FakeGame& g) {
    return g.scene.find("b_sound_label")->getComponent<eng::Text>()->text;
  };
  std::string kept;
  {
    // A store an older build wrote.
    FakeGame g({.prefsFile = R"({"openedLevels": 5})", .russian = false});
    EXPECT_TRUE(g.gc().soundOn);
    EXPECT_EQ(g.gc().openedLevels, 5);
    EXPECT_TRUE(listenerOn(g));
    EXPECT_EQ(label(g), "Sound: on");
    ASSERT_TRUE(g.press("b_sound"));
    g.frames(1);
    EXPECT_FALSE(g.gc().soundOn);
    EXPECT_FALSE(listenerOn(g)) << "the map wants the listener on; the setting wins";
    EXPECT_EQ(label(g), "Sound: off");
    eng::PrefStore disk(g.dir / "prefs.json");
    EXPECT_EQ(disk.getInt(GameController::kSoundOffKey, -1), 1);
    EXPECT_EQ(disk.getInt("openedLevels"), 5);
    kept = support::readText(g.dir / "prefs.json");
  }
  FakeGame g({.prefsFile = kept, .russian = true});
  auto& gc = g.gc();
  EXPECT_FALSE(gc.soundOn);
  EXPECT_EQ(gc.openedLevels, 5);
  EXPECT_EQ(label(g), "Звук: выкл");
  // The level flow switches the listener on and off; off stays off.
  ASSERT_TRUE(g.press("2"));
  EXPECT_FALSE(listenerOn(g));
  gc.boxCurrent = gc.boxCurrForWin;
  gc.Finish();
  EXPECT_FALSE(gc.winSound->isPlaying()) << "the UI's sounds keep the setting too";
  gc.OpenMap();
  EXPECT_FALSE(listenerOn(g));
  // A confirmed reset wipes the progress, not the setting.
  ASSERT_TRUE(g.press("b_reset"));
  ASSERT_TRUE(g.press("b_reset_yes"));
  EXPECT_EQ(eng::PrefStore(g.dir / "prefs.json").getInt(GameController::kSoundOffKey), 1);
  EXPECT_FALSE(eng::PrefStore(g.dir / "prefs.json").hasKey("openedLevels"));
  ASSERT_TRUE(g.press("b_sound"));
  EXPECT_TRUE(gc.soundOn);
  EXPECT_TRUE(listenerOn(g));
  EXPECT_EQ(eng::PrefStore(g.dir / "prefs.json").getInt(GameController::kSoundOffKey, -1), 0);
}

// Every lost box flashes the counter and plays the short sound; the joke
// answers the first only.
TEST(Tick, EveryLostBoxFlashesTheCounterAndSounds) {
  FakeGame g({.openedLevels = 3});
  g.press("3");
  g.frames(2);
  auto& gc = g.gc();
  auto* flash = gc.box_current->getComponent<CounterFlash>();
  ASSERT_NE(flash, nullptr);
  const eng::Color rest = gc.box_current->getComponent<eng::Image>()->color;
  auto boxes = g.liveBoxes();
  for (int loss = 1; loss <= 2; ++loss) {
    SCOPED_TRACE(loss);
    gc.boxLostSound->stop();
    // As a box's own contact handler loses it: untagged and gone at the end
    // of the frame, so no box resting against it touches a stranger.
    boxes[static_cast<size_t>(loss)]->setTag("Untagged");
    g.scene.destroy(*boxes[static_cast<size_t>(loss)]);
    gc.boxCrash = true;
    g.frames(1);
    EXPECT_EQ(flash->flashes(), loss);
    EXPECT_TRUE(flash->flashing());
    EXPECT_NE(gc.box_current->getComponent<eng::Image>()->color, rest);
    EXPECT_TRUE(gc.boxLostSound->isPlaying());
  }
  EXPECT_EQ(std::count(g.analytics->events.begin(), g.analytics->events.end(),
                       "Выронил груз на уровне: 2"),
            1);
  // A raised flag with nothing lost (a count already taken) is no loss.
  gc.boxCrash = true;
  g.frames(1);
  EXPECT_EQ(flash->flashes(), 2);
  g.seconds(1);
  EXPECT_FALSE(flash->flashing());
  EXPECT_EQ(gc.box_current->getComponent<eng::Image>()->color, rest);
}

// Nobody plays behind a full-screen video: the level timer waits for it.
TEST(Tick, TheLevelTimerStandsStillBehindAVideoAd) {
  eng::HouseAdsDef def;
  def.loading = eng::AdLoading::Instant;
  FakeGame g({.openedLevels = 30, .houseAds = def});
  auto& gc = g.gc();
  // Level 8 asks for a video at its start.
  ASSERT_TRUE(g.press("8"));
  ASSERT_TRUE(g.houseAds->videoShown());
  g.seconds(3);
  EXPECT_TRUE(g.houseAds->videoShown());
  EXPECT_FLOAT_EQ(gc.s, 0);
  g.seconds(2.5f);
  ASSERT_TRUE(g.press("ad_close"));
  g.seconds(2);
  EXPECT_NEAR(gc.s, 2, 0.05f);
}

TEST(Tick, FinishAndALostBoxInTheSameStep) {
  FakeGame g({.openedLevels = 3});
  g.press("3");
  g.frames(2);
  auto& gc = g.gc();
  ASSERT_EQ(gc.boxCurrent, 12);
  // What the box and the finish line do in one physics step.
  eng::GameObject* box = g.liveBoxes().front();
  box->setTag("Untagged");
  g.scene.destroy(*box);
  gc.boxCrash = true;
  gc.finish = true;
  g.frames(1);
  // Finish saw the count of the previous tick.
  EXPECT_EQ(g.text(gc.labelWinLoose), "Победа!");
  EXPECT_EQ(gc.stars_won, 3);
  EXPECT_EQ(g.text(gc.boxCurrText), "11/12");
  EXPECT_FALSE(gc.finish);
  EXPECT_FALSE(gc.boxCrash);
  // One joke event, reported with the level index.
  EXPECT_EQ(std::count(g.analytics->events.begin(), g.analytics->events.end(),
                       "Выронил груз на уровне: 2"),
            1);
  EXPECT_FALSE(gc.jokeNow);
}

TEST(Tick, JokeStepAdvancesOnceATickAndPlaysOnceALevel) {
  FakeGame g({.openedLevels = 3});
  g.press("3");
  auto& gc = g.gc();
  const int t0 = gc.track;
  g.frames(3);
  EXPECT_EQ(gc.track, (t0 + 3) % 4);
  auto boxes = g.liveBoxes();
  boxes[0]->setTag("Untagged");
  gc.boxCrash = true;
  g.frames(1);
  EXPECT_EQ(gc.track, (t0 + 4) % 4);
  EXPECT_FALSE(gc.jokeNow);
  ASSERT_TRUE(gc.audio);
  EXPECT_EQ(gc.audio->tag(), "audio");
  // A second loss plays nothing, yet still moves the index.
  boxes[1]->setTag("Untagged");
  gc.boxCrash = true;
  eng::GameObject* joke = gc.audio.get();
  g.frames(1);
  EXPECT_EQ(gc.track, (t0 + 5) % 4);
  EXPECT_EQ(gc.audio.get(), joke);
  EXPECT_EQ(std::count(g.analytics->events.begin(), g.analytics->events.end(),
                       "Выронил груз на уровне: 2"),
            1);
  EXPECT_EQ(g.text(gc.boxCurrText), "10/12");
}

TEST(Tick, ScreenshotKeyTwiceHidesTheHudAndNumbersTheFiles) {
  FakeGame g({.openedLevels = 3});
  g.press("3");
  eng::devlog::Capture log;
  g.input->pressKey("Q");
  g.frames(1);
  g.input->releaseKey("Q");
  g.frames(1);
  g.input->pressKey("Q");
  g.frames(1);
  EXPECT_EQ(g.capture->names, (std::vector<std::string>{"ScreenShot1", "ScreenShot2"}));
  EXPECT_TRUE(log.contains("NeedLvL: 2 | openedLevels: 3"));
  for (const auto& o : g.gc().hudGroup()) EXPECT_FALSE(g.shown(o)) << o->name();
  EXPECT_FALSE(g.shown(g.gc().panel_WinLoose));
}

TEST(Tick, TimerRollsOverAndStandsStillAtTimeScaleZero) {
  FakeGame g({.openedLevels = 3});
  g.press("3");
  auto& gc = g.gc();
  auto timerText = [&] { return gc.timer->getComponent<eng::Text>()->text; };
  gc.h = 0;
  gc.m = 3;
  gc.s = 59.6f;
  g.frames(1);
  EXPECT_EQ(timerText(), "0 : 3 : 60");  // rounds, the minute rolls over later
  gc.s = 59.9f;
  gc.m = 59;
  g.scene.frame(0.5f);  // carries s past 60: the excess is dropped
  EXPECT_EQ(gc.s, 0);
  EXPECT_EQ(gc.m, 0);
  EXPECT_EQ(gc.h, 1);
  EXPECT_EQ(timerText(), "1 : 0 : 0");
  gc.Pause();
  const std::string paused = timerText();
  const float poll = gc.timer_for_CheckNet;
  g.frames(30);
  EXPECT_EQ(timerText(), paused);
  EXPECT_EQ(gc.timer_for_CheckNet, poll);
  // A text changed from outside is written back, though the clock stands.
  gc.timer->getComponent<eng::Text>()->text = "stale";
  g.frames(1);
  EXPECT_EQ(timerText(), paused);
  // The clock is written wherever the timer's Text is now: another timer,
  // then a Text that comes under it later.
  eng::GameObject& clock = g.scene.createObject("clock");
  gc.timer = clock.ref();
  g.frames(1);
  eng::GameObject& face = g.scene.createObject("face", &clock);
  const eng::Text& shown = face.addComponent<eng::Text>();
  g.frames(1);
  EXPECT_EQ(shown.text, paused);
}

TEST(PauseClose, PausedPanelSaysSoAndResumeShowsTheWholeHud) {
  for (bool ru : {true, false}) {
    FakeGame g({.openedLevels = 3, .russian = ru});
    g.press("3");
    ASSERT_TRUE(g.press("b_pause"));
    auto& gc = g.gc();
    EXPECT_EQ(g.text(gc.labelWinLoose), ru ? "Пауза" : "Pause");
    EXPECT_EQ(g.scene.timeScale(), 0);
    EXPECT_TRUE(g.shown(gc.b_close));
    EXPECT_FALSE(gc.Camera->getComponent<eng::AudioListener>()->enabled());
    ASSERT_TRUE(g.press("b_close"));
    for (const auto& o : gc.hudGroup()) EXPECT_TRUE(g.shown(o)) << o->name();
    EXPECT_FALSE(g.shown(gc.panel_WinLoose));
    EXPECT_FALSE(g.shown(gc.b_close));
    EXPECT_EQ(g.scene.timeScale(), 1);
    EXPECT_TRUE(gc.Camera->getComponent<eng::AudioListener>()->enabled());
  }
}
