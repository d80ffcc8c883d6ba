#include <benchmark/benchmark.h>

#include "platform/core/scene.h"

using namespace eng;

// Counting the boxes every frame must cost what the boxes cost, not the scene.
static void BM_CountTaggedBoxes(benchmark::State& st) {
  Scene s;
  const int others = static_cast<int>(st.range(0));
  for (int i = 0; i < others; ++i) s.createObject("prop" + std::to_string(i)).setTag("Untagged");
  for (int i = 0; i < 28; ++i) s.createObject("box").setTag("Box");
  for (auto _ : st) benchmark::DoNotOptimize(s.countWithTag("Box"));
}
BENCHMARK(BM_CountTaggedBoxes)->Arg(100)->Arg(2000)->Arg(20000);

struct Idle : Component {
  int n = 0;
  void Update() override { ++n; }
};

static void BM_FrameOfIdleComponents(benchmark::State& st) {
  Scene s;
  for (int i = 0; i < st.range(0); ++i) s.createObject("idle").addComponent<Idle>();
  for (auto _ : st) s.frame(1.0f / 60.0f);
}
BENCHMARK(BM_FrameOfIdleComponents)->Arg(1000);

// The game scene holds every course, the map and the HUD while one course is
// driven: a frame must cost what the 250 live components cost, not the shelf.
static void BM_FrameWithMostObjectsInactive(benchmark::State& st) {
  Scene s;
  GameObject& shelf = s.createObject("courses");
  shelf.setActive(false);
  for (int i = 0; i < st.range(0); ++i) s.createObject("prop", &shelf).addComponent<Idle>();
  for (int i = 0; i < 250; ++i) s.createObject("live").addComponent<Idle>();
  for (auto _ : st) s.frame(1.0f / 60.0f);
}
BENCHMARK(BM_FrameWithMostObjectsInactive)->Arg(0)->Arg(2000)->Arg(20000);

// A bot asks for a control by name every frame.
static void BM_FindByName(benchmark::State& st) {
  Scene s;
  for (int i = 0; i < st.range(0); ++i) s.createObject("prop" + std::to_string(i));
  GameObject& close = s.createObject("ad_close");
  for (auto _ : st) benchmark::DoNotOptimize(s.find(close.name()));
}
BENCHMARK(BM_FindByName)->Arg(100)->Arg(2000)->Arg(20000);

BENCHMARK_MAIN();
