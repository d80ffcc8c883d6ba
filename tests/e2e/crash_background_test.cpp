// The phone sends the game to the background mid-drive and may kill it there.
// The background notice saves the progress before it returns and no frame
// (so no GL call) runs until the return; back in the foreground the drive
// is exactly where it was, paused.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/lifecycle.h"
#include "flow/GameController.h"
#include "platform/device/prefs.h"
#include "platform/ui/ui_system.h"
#include "support/real_game.h"
#include "vehicle/Player.h"

namespace {

// Stands in for the renderer: counts the frames that would draw.
class RenderProbe : public eng::SceneSystem {
 public:
  void onRender(eng::Scene&) override {
    ++renders;
    if (duringRender) duringRender();
  }
  int renders = 0;
  std::function<void()> duringRender;
};

// The platform side: a fixed step, and the OS's notices at given polls.
class PhoneBackend : public app::AppBackend {
 public:
  float beginFrame(eng::Scene&) override {
    ++polls;
    if (onPoll) onPoll(polls);
    return app::HeadlessBackend::kStep;
  }
  int polls = 0;
  std::function<void(int)> onPoll;
};

struct Drive {
  Drive() {
    probe = std::make_shared<RenderProbe>();
    scene->addSystem(probe);
    game.frames(3);
  }
  int stored() const {
    return eng::PrefStore(game.dataDir() / "prefs.json").getInt("openedLevels");
  }
  support::RealGame game{{.openedLevels = 3, .lang = "en"}};
  eng::Scene* scene = game.scene.get();
  std::shared_ptr<RenderProbe> probe;
  GameController* gc = &game.gc();
  eng::UiSystem* ui = game.ui;
};

}  // namespace

// Mid-drive with the gas held, a win whose save failed (full disk) waits in
// memory. The background notice stores it; while away no frame runs; the
// return finds the same drive paused, with no pedal stuck down.
TEST(Background, SavesStopsFramesAndComesBackPausedWhereItWas) {
  support::QuietLog quiet;
  Drive d;
  // Level 3 won with the disk full: 4 opened in play, 3 on disk.
  eng::setPrefWriteLimitForTests([](size_t) { return size_t{0}; });
  d.gc->need_lvl = 3;
  d.gc->StartLevel();
  d.scene->frame(app::HeadlessBackend::kStep);
  d.scene->frame(app::HeadlessBackend::kStep);
  d.gc->finish = true;
  d.scene->frame(app::HeadlessBackend::kStep);
  eng::setPrefWriteLimitForTests({});
  ASSERT_EQ(d.gc->openedLevels, 4);
  ASSERT_EQ(d.stored(), 3);
  d.gc->NextLevel();
  // The new truck starts with its pedals up; then the finger goes down.
  d.scene->frame(app::HeadlessBackend::kStep);
  d.scene->frame(app::HeadlessBackend::kStep);
  ASSERT_TRUE(d.ui->downByName("b_gas"));
  for (int i = 0; i < 60; ++i) d.scene->frame(app::HeadlessBackend::kStep);
  ASSERT_TRUE(::Player::gasDown);

  app::AppLifecycle life(*d.scene);
  PhoneBackend phone;
  app::LifecycleBackend backend(phone, life);
  uint64_t framesAtLeave = 0;
  double timeAtLeave = 0;
  eng::Vec3 truckAtLeave;
  int rendersAtLeave = 0, storedWhileAway = -1;
  phone.onPoll = [&](int poll) {
    if (poll == 10) {
      life.onAppEvent(app::AppEvent::WillEnterBackground);
      life.onAppEvent(app::AppEvent::DidEnterBackground);
      framesAtLeave = d.scene->time().frameCount;
      timeAtLeave = d.scene->time().time;
      truckAtLeave = d.gc->Player->position();
      rendersAtLeave = d.probe->renders;
      storedWhileAway = d.stored();
    }
    if (poll == 40) {
      // Away for 30 polls: the scene stood still.
      EXPECT_EQ(d.scene->time().frameCount, framesAtLeave);
      EXPECT_EQ(d.probe->renders, rendersAtLeave);
      life.onAppEvent(app::AppEvent::WillEnterForeground);
      life.onAppEvent(app::AppEvent::DidEnterForeground);
    }
  };
  app::ScriptPlayer none;
  const app::LoopResult r = app::runFrames(*d.scene, backend, none, 20);

  EXPECT_EQ(storedWhileAway, 4) << "the progress was not on disk while away";
  EXPECT_EQ(life.saves(), 1);
  EXPECT_EQ(backend.backgroundPolls(), 30u);
  EXPECT_EQ(r.frames, 20u);
  EXPECT_EQ(d.probe->renders, rendersAtLeave + 11);
  // The same drive, paused: the first frame back is one ordinary step, in
  // which the game hears that the player left; from then on it stands until
  // the player resumes. The level and the truck are where they were, and no
  // finger is on the gas any more.
  EXPECT_NEAR(d.scene->time().time - timeAtLeave, app::HeadlessBackend::kStep, 1e-6);
  EXPECT_EQ(d.gc->lvl, 4);
  EXPECT_FALSE(::Player::gasDown);
  EXPECT_NEAR(d.gc->Player->position().x, truckAtLeave.x, 1.0f);
  EXPECT_EQ(d.scene->timeScale(), 0.0f);
  EXPECT_TRUE(d.gc->b_close->activeInHierarchy());
  EXPECT_FALSE(d.gc->b_gas->activeSelf());
  d.gc->Close();
  EXPECT_TRUE(d.gc->b_gas->activeSelf());
  EXPECT_EQ(d.scene->timeScale(), 1.0f);
}

// A browser's loop is called once per animation frame and must never wait:
// in the background each call runs no frame and returns at once; back in the
// foreground the first frame is one ordinary step.
TEST(Background, ALoopThatMustNotWaitSkipsItsFramesInTheBackground) {
  support::QuietLog quiet;
  Drive d;
  app::AppLifecycle life(*d.scene);
  PhoneBackend phone;
  app::LifecycleBackend backend(phone, life, /*waitInBackground=*/false);
  app::ScriptPlayer none;
  app::FrameLoop loop(*d.scene, backend, none, 10);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.step());
  life.onAppEvent(app::AppEvent::WillEnterBackground);
  life.onAppEvent(app::AppEvent::DidEnterBackground);
  const uint64_t framesAtLeave = d.scene->time().frameCount;
  const double timeAtLeave = d.scene->time().time;
  const int rendersAtLeave = d.probe->renders;
  const int pollsAtLeave = phone.polls;
  // A loop that waited would poll on and on: the guard ends that as a failure.
  phone.onPoll = [&](int poll) {
    if (poll > pollsAtLeave + 20) life.onAppEvent(app::AppEvent::DidEnterForeground);
  };
  // Each call in the background is one poll and no frame: it never loops.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(loop.step());
  EXPECT_EQ(phone.polls, pollsAtLeave + 5);
  EXPECT_EQ(d.scene->time().frameCount, framesAtLeave);
  EXPECT_EQ(d.probe->renders, rendersAtLeave);
  EXPECT_EQ(loop.result().frames, 3u);
  EXPECT_EQ(life.saves(), 1);

  life.onAppEvent(app::AppEvent::WillEnterForeground);
  life.onAppEvent(app::AppEvent::DidEnterForeground);
  ASSERT_TRUE(loop.step());
  EXPECT_EQ(d.scene->time().frameCount, framesAtLeave + 1);
  EXPECT_NEAR(d.scene->time().time - timeAtLeave, app::HeadlessBackend::kStep, 1e-6);
  // The frame limit counts frames run, not calls.
  while (loop.step()) {
  }
  EXPECT_EQ(loop.result().frames, 10u);
  EXPECT_EQ(loop.result().end, app::LoopResult::End::Frames);
}

// On a phone the notice comes from the OS's thread while a frame may be
// drawing: it waits for that frame to end, and the save happens after it.
TEST(Background, NoticeFromAnotherThreadWaitsForTheFrameInFlight) {
  support::QuietLog quiet;
  Drive d;
  app::AppLifecycle life(*d.scene);
  PhoneBackend phone;
  app::LifecycleBackend backend(phone, life);
  const int rendersBefore = d.probe->renders;
  std::thread os;
  std::atomic<bool> noticeDone{false};
  bool doneDuringRender = true, started = false;
  d.probe->duringRender = [&] {
    if (started) return;
    started = true;
    os = std::thread([&] {
      life.onAppEvent(app::AppEvent::WillEnterBackground);
      noticeDone = true;
    });
    // Give the notice every chance to run now if it did not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    doneDuringRender = noticeDone.load();
  };
  app::ScriptPlayer none;
  phone.onPoll = [&](int poll) {
    if (poll == 3) {
      // In the background by now: bring the app back so the loop can go on.
      os.join();
      EXPECT_TRUE(life.inBackground());
      life.onAppEvent(app::AppEvent::DidEnterForeground);
    }
  };
  app::runFrames(*d.scene, backend, none, 3);
  EXPECT_FALSE(doneDuringRender) << "the notice ran while a frame was drawing";
  EXPECT_TRUE(noticeDone.load());
  EXPECT_EQ(life.saves(), 1);
  EXPECT_EQ(d.probe->renders, rendersBefore + 3);
}

// SDL's application events reach the lifecycle through the platform's event
// watch, at the moment they are posted.
TEST(Background, SdlApplicationEventsReachTheLifecycle) {
  support::QuietLog quiet;
  Drive d;
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  app::AppLifecycle life(*d.scene);
  life.watchPlatformEvents();
  SDL_Event e{};
  e.type = SDL_APP_WILLENTERBACKGROUND;
  SDL_PushEvent(&e);
  EXPECT_TRUE(life.inBackground());
  EXPECT_EQ(life.saves(), 1);
  e.type = SDL_APP_DIDENTERFOREGROUND;
  SDL_PushEvent(&e);
  EXPECT_FALSE(life.inBackground());
  life.unwatchPlatformEvents();
  e.type = SDL_APP_WILLENTERBACKGROUND;
  SDL_PushEvent(&e);
  EXPECT_FALSE(life.inBackground());
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
