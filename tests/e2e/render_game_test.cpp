// The real game in a real window: the map and a driving frame are captured and
// checked for what must be there (not pixel for pixel), and a click through
// the X server (xdotool under Xvfb) on entry "1" followed by holding "b_gas"
// drives the truck.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window_backend.h"
#include "flow/GameController.h"
#include "platform/core/game_object.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/window/window.h"
#include "support/gl.h"
#include "support/real_game.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using eng::Color;
using eng::GameObject;
using eng::Rect;
using eng::Vec2;
using support::Px;

// The pixel is the colour `c` under some light (a scale of it), give or take.
bool looksLike(Px p, Color c, float minLight = 0.3f) {
  float pr = p.r / 255.0f, pg = p.g / 255.0f, pb = p.b / 255.0f;
  float cc = c.r * c.r + c.g * c.g + c.b * c.b;
  float s = (pr * c.r + pg * c.g + pb * c.b) / cc;
  float dr = pr - s * c.r, dg = pg - s * c.g, db = pb - s * c.b;
  return s > minLight && s < 1.6f && std::sqrt(dr * dr + dg * dg + db * db) < 0.12f;
}
int dist(Px a, Px b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The game in a 1280x720 window, offline, from the stored progress given
// (none for a first run). Silent audio: the voice-over's cues then follow
// game time, so the frames alone decide when the pedals show.
class GameWindow : public support::RealGame {
 public:
  explicit GameWindow(std::optional<int> openedLevels = {})
      : RealGame({.openedLevels = openedLevels, .offline = true, .window = true}) {}

  // Events from the window, then one frame of `dt` game seconds.
  void frame(float dt = 1.0f / 60) { frames(1, dt); }
  void grab(const char* shotName) {
    shot_ = support::grab(*renderer, shotName);
    w = shot_.w;
    h = shot_.h;
  }
  Px at(Vec2 p) const { return shot_.at(p); }
  Rect rect(const char* name) const {
    GameObject* o = scene->find(name);
    return o ? ui->rectOf(*o) : Rect{};
  }
  const eng::UiControlInfo* control(const std::string& name) const {
    controls_ = ui->controls();
    for (const auto& c : controls_)
      if (c.name == name) return &c;
    return nullptr;
  }
  // Game seconds in big steps (the tutorial's talk before the pedals show).
  bool runUntilResponding(const char* name, float maxSeconds) {
    for (float t = 0; t < maxSeconds; t += 0.2f) {
      const auto* c = control(name);
      if (c && c->responding) return true;
      frame(0.2f);
    }
    return false;
  }

  int w = 0, h = 0;

 private:
  support::Shot shot_;
  mutable std::vector<eng::UiControlInfo> controls_;
};

TEST(RenderE2E, TheMapShowsItsThirtyEntriesAndTheOpenOneStandsOut) {
  support::useOffscreenVideo();
  GameWindow g;
  ASSERT_TRUE(g.ok()) << g.error;
  for (int i = 0; i < 3; ++i) g.frame();
  g.grab("map");
  ASSERT_EQ(g.w, 1280);
  Px background = g.at({4, 360});
  for (int i = 1; i <= 30; ++i) {
    SCOPED_TRACE(i);
    Rect r = g.rect(std::to_string(i).c_str());
    ASSERT_GT(r.w, 40) << "entry laid out";
    // The plate (clear of its number and lock) against the gap beside it.
    Px plate = g.at({r.x + r.w * 0.2f, r.y + r.h * 0.3f});
    Px gap = g.at({r.x - 4, r.y + r.h * 0.5f});
    EXPECT_GT(dist(plate, gap), 30);
    EXPECT_LT(dist(gap, background), 40) << "the map backdrop between entries";
  }
  // First run: only entry 1 takes presses, and it does not look like the locked ones.
  Rect one = g.rect("1"), two = g.rect("2");
  EXPECT_GT(dist(g.at({one.x + one.w * 0.2f, one.y + one.h * 0.3f}),
                 g.at({two.x + two.w * 0.2f, two.y + two.h * 0.3f})),
            60);
  // The number is drawn on each entry: bright glyph pixels near its centre.
  for (const char* name : {"1", "15", "30"}) {
    Rect r = g.rect(name);
    int bright = 0;
    for (float y = r.y + r.h * 0.25f; y < r.y + r.h * 0.65f; ++y)
      for (float x = r.x + r.w * 0.2f; x < r.x + r.w * 0.8f; ++x)
        if (Px p = g.at({x, y}); p.r + p.g + p.b > 330) ++bright;
    EXPECT_GT(bright, 30) << name;
  }
}

TEST(RenderE2E, ADrivingFrameShowsTheTruckItsBoxesThePedalsAndTheMirror) {
  support::useOffscreenVideo();
  GameWindow g(2);
  ASSERT_TRUE(g.ok()) << g.error;
  g.frame();
  ASSERT_TRUE(g.ui->pressByName("2"));
  ASSERT_TRUE(g.runUntilResponding("b_gas", 10));
  ASSERT_TRUE(g.ui->downByName("b_gas"));
  for (int i = 0; i < 90; ++i) g.frame();
  g.grab("driving");
  EXPECT_TRUE(g.renderer->lastFrame().mirror) << "the rear-view mirror is drawn";

  const eng::Camera* cam = eng::Camera::main(*g.scene);
  ASSERT_NE(cam, nullptr);
  auto project = [&](const GameObject& o) {
    Vec2 s{-1, -1};
    cam->worldToScreen(o.position(), g.w, g.h, &s);
    return s;
  };
  // Boxes: cardboard where each one is, unless a box in front hides it (same look).
  std::vector<GameObject*> boxes = g.scene->findAllWithTag("Box");
  ASSERT_GE(boxes.size(), 20u);
  int boxesSeen = 0;
  for (GameObject* b : boxes) {
    auto* mr = b->getComponentInChildren<eng::MeshRenderer>();
    ASSERT_NE(mr, nullptr);
    if (looksLike(g.at(project(mr->gameObject())), mr->material->color)) ++boxesSeen;
  }
  EXPECT_GE(boxesSeen * 4, static_cast<int>(boxes.size()) * 3)
      << boxesSeen << " of " << boxes.size();
  // The truck's parts, each where it is.
  auto* gc = g.scene->findWithTag("GameController")->getComponent<GameController>();
  GameObject* truck = gc->Player.get();
  ASSERT_NE(truck, nullptr);
  std::vector<eng::MeshRenderer*> parts;
  truck->getComponentsInChildren<eng::MeshRenderer>(parts);
  ASSERT_FALSE(parts.empty());
  int partsSeen = 0;
  for (auto* p : parts)
    if (looksLike(g.at(project(p->gameObject())), p->material->color, 0.15f)) ++partsSeen;
  EXPECT_GE(partsSeen * 2, static_cast<int>(parts.size())) << partsSeen << " of " << parts.size();
  // The pedals at their rectangles, in their colours, the held one darker.
  for (const char* name : {"b_gas", "b_brake"}) {
    SCOPED_TRACE(name);
    const auto* c = g.control(name);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->shown);
    auto* img = g.scene->find(name)->getComponent<eng::Image>();
    Px p = g.at({c->rect.x + c->rect.w * 0.1f, c->rect.y + c->rect.h * 0.5f});
    EXPECT_TRUE(looksLike(p, img->color, 0.4f)) << p.r << "," << p.g << "," << p.b;
    EXPECT_FALSE(looksLike(g.at({c->rect.x - 6, c->rect.y + c->rect.h * 0.5f}), img->color, 0.4f))
        << "nothing of it outside its rectangle";
  }
}

// --- the click test through a real X server ------------------------------
bool onPath(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

struct Xvfb {
  pid_t pid = -1;
  int display = 0;
  bool start() {
    for (display = 140 + getpid() % 50; display < 260; ++display) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(display))) continue;
      std::string d = ":" + std::to_string(display);
      const char* argv[] = {"Xvfb",        d.c_str(),   "-screen", "0",
                            "1280x720x24", "-nolisten", "tcp",     nullptr};
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
      int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&fa);
      if (rc != 0) return false;
      for (int i = 0; i < 100; ++i) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(display))) {
          const char* was = std::getenv("DISPLAY");
          previousDisplay = was ? was : "";
          setenv("DISPLAY", d.c_str(), 1);
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stop();
    }
    return false;
  }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~Xvfb() {
    stop();
    // The server is gone: nothing after this test may look for it.
    if (!previousDisplay) return;
    if (previousDisplay->empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", previousDisplay->c_str(), 1);
  }
  std::optional<std::string> previousDisplay;  // set once DISPLAY names this server
};

// xdotool on the test's own window: coordinates relative to it.
bool xdo(const std::string& args) {
  return std::system(("timeout 10 xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(RenderE2E, ClickingEntryOneThroughXThenHoldingGasDrivesTheTruck) {
  if (!onPath("Xvfb") || !onPath("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool (scripts/install-deps)";
  Xvfb x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";
  unsetenv("SDL_VIDEODRIVER");
  GameWindow g;
  ASSERT_TRUE(g.ok()) << g.error;
  for (int i = 0; i < 10; ++i) g.frame();
  const std::string win = "$(timeout 10 xdotool search --sync --name 'Cargo Run' | head -n 1)";

  // A click is a press and a release arriving in one poll: the UI must still see both.
  Vec2 one = g.rect("1").center();
  ASSERT_TRUE(xdo("mousemove --window " + win + " " + std::to_string(static_cast<int>(one.x)) +
                  " " + std::to_string(static_cast<int>(one.y)) + " click 1"));
  for (int i = 0; i < 5; ++i) g.frame();
  nlohmann::json s = g.summary();
  ASSERT_EQ(s.value("lvl", 0), 1) << s.dump();
  EXPECT_FALSE(s.value("map", true));

  // Level 1 talks first: the pedals show on their cues, the truck is let go
  // when the voice-over ends.
  ASSERT_TRUE(g.runUntilResponding("b_gas", 30));
  for (float t = 0; t < 60 && g.summary().value("tutorial", true); t += 0.2f) g.frame(0.2f);
  ASSERT_FALSE(g.summary().value("tutorial", true));
  GameObject* truck = g.scene->findWithTag("Player");
  ASSERT_NE(truck, nullptr);
  const float x0 = truck->position().x;
  Vec2 gas = g.rect("b_gas").center();
  ASSERT_TRUE(xdo("mousemove --window " + win + " " + std::to_string(static_cast<int>(gas.x)) +
                  " " + std::to_string(static_cast<int>(gas.y)) + " mousedown 1"));
  for (int i = 0; i < 120; ++i) g.frame();
  auto* pedal = g.scene->find("b_gas")->getComponent<eng::Button>();
  EXPECT_TRUE(pedal->held());
  EXPECT_GT(truck->position().x - x0, 1.0f) << "two seconds of gas move the truck forward";
  ASSERT_TRUE(xdo("mouseup 1"));
  for (int i = 0; i < 3; ++i) g.frame();
  EXPECT_FALSE(pedal->held()) << "releasing the button lets the pedal go";

  // The window resizes live: the UI lays out on the new size, pedals in their corners.
  auto waitForSize = [&](int w, int h) {
    for (int i = 0; i < 100 && (g.ui->screenWidth() != w || g.ui->screenHeight() != h); ++i) {
      g.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return g.ui->screenWidth() == w && g.ui->screenHeight() == h;
  };
  ASSERT_TRUE(xdo("windowsize " + win + " 1024 600"));
  ASSERT_TRUE(waitForSize(1024, 600)) << g.ui->screenWidth() << "x" << g.ui->screenHeight();
  Rect r = g.rect("b_gas");
  EXPECT_GT(r.x + r.w, 1024 * 0.95f);
  EXPECT_LE(r.x + r.w, 1024);
  EXPECT_GT(r.y + r.h, 600 * 0.9f);
  EXPECT_LE(r.y + r.h, 600);
  // F11 toggles fullscreen (the whole 1280x720 screen) and back.
  ASSERT_TRUE(xdo("key --window " + win + " F11"));
  EXPECT_TRUE(waitForSize(1280, 720)) << g.ui->screenWidth() << "x" << g.ui->screenHeight();
  EXPECT_TRUE(g.window->window().fullscreen());
  // Back to a window (bare Xvfb has no window manager to give the old size back).
  ASSERT_TRUE(xdo("key --window " + win + " F11"));
  for (int i = 0; i < 5; ++i) g.frame();
  EXPECT_FALSE(g.window->window().fullscreen());
}

}  // namespace
