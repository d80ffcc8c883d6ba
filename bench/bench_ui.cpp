/*
 * Measures the CPU cost of the UI on a game-sized scene, with no window or renderer: building the
 * draw list, pressing a control by name and dumping the UI as JSON lines. Each benchmark builds
 * its own GameUi before its timed loop, so construction stays out of the figures. The first two
 * run with 100 and 1000 props, which shows how their cost grows with objects that carry no UI.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/scene.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

using namespace eng;

namespace {

// A game-sized scene: `props` world objects (a course, a truck and its
// boxes), the HUD, a 30-entry map with labels and lock images, and hidden
// result and pause panels.
struct GameUi {
  Scene s;
  // Members initialise in declaration order, so s must stay above ui, which is installed into it.
  UiSystem& ui = UiSystem::install(s);
  explicit GameUi(int props) {
    ui.setScreenSize(1280, 720);
    ui.setBottomInset(90);
    for (int i = 0; i < props; ++i) {
      GameObject& p = s.createObject("prop" + std::to_string(i));
      s.createObject("part", &p);
    }
    GameObject& canvas = s.createObject("Canvas");
    canvas.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
    const char* hud[] = {"b_gas",  "b_brake",    "b_handbrake", "b_pause", "b_mini_restart",
                         "b_skip", "boxCounter", "lvlLabel",    "timer",   "mirror"};
    int k = 0;
    for (const char* n : hud) {
      // Even k hangs from the left edge and odd k from the right, each 60 further along y: k = 3
      // gives anchor x 1 and offset (-120, 300).
      control(canvas, n, {k % 2 ? 1.0f : 0.0f, 0}, {(k % 2 ? -1 : 1) * 120.0f, 120.0f + 60.0f * k});
      ++k;
    }
    GameObject& map = s.createObject("map", &canvas);
    map.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
    for (int i = 0; i < 30; ++i) {
      // Ten entries a row, the row coming from integer division: i = 29 is named "30" and lands at
      // (0.82, 0.2). BM_UiPressByName relies on that name.
      GameObject& e = control(map, std::to_string(i + 1),
                              {0.1f + 0.08f * (i % 10), 0.8f - 0.3f * (i / 10)}, {0, 0});
      GameObject& lock = s.createObject("lock", &e);
      lock.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
      // The lock covers its whole button, so it stays out of raycasts and leaves the press to the
      // button.
      lock.addComponent<Image>().raycastTarget = false;
    }
    for (const char* n : {"resultPanel", "pausePanel"}) {
      GameObject& panel = s.createObject(n, &canvas);
      panel.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
      panel.addComponent<Image>();
      for (int i = 0; i < 6; ++i)
        control(panel, "b" + std::to_string(i), {0.5f, 0.5f}, {i * 100.0f - 250, 0});
      panel.setActive(false);
    }
  }
  GameObject& control(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos) {
    GameObject& o = s.createObject(std::move(name), &parent);
    o.addComponent<RectTransform>().place(anchor, pos, {100, 100});
    o.addComponent<Image>();
    o.addComponent<Button>();
    GameObject& label = s.createObject("Text", &o);
    label.addComponent<RectTransform>().stretch({0, 0}, {1, 1});
    label.addComponent<Text>().text = "label";
    return o;
  }
};

}  // namespace

// What the renderer asks for every frame.
static void BM_UiDrawList(benchmark::State& st) {
  GameUi g(static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(g.ui.drawList());
}
BENCHMARK(BM_UiDrawList)->Arg(100)->Arg(1000);

// One pointer press: a down and an up through the UI phase of a frame.
static void BM_UiPressByName(benchmark::State& st) {
  GameUi g(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    g.ui.pressByName("30");
    // The timing takes in the whole scene frame, not the UI phase alone.
    g.s.frame(1.0f / 60.0f);
  }
}
BENCHMARK(BM_UiPressByName)->Arg(100)->Arg(1000);

// --dump-ui at exit.
static void BM_UiDump(benchmark::State& st) {
  GameUi g(100);
  for (auto _ : st) benchmark::DoNotOptimize(g.ui.dumpJsonLines());
}
BENCHMARK(BM_UiDump);

BENCHMARK_MAIN();
