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

BENCHMARK_MAIN();
