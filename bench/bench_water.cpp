// Water: WaveFunction evaluations per second on one core, and the CPU cost
// of the water in a frame (a 256 x 256 surface, 20 floating props, the
// underwater check on the camera).
#include <benchmark/benchmark.h>

#include "platform/core/scene.h"
#include "platform/render/render_components.h"
#include "support/source_assets.h"
#include "water/TidecraftHelperFunctions.h"
#include "water/water_body.h"

namespace {

struct Lake {
  eng::Scene scene;
  eng::GameObject* water = nullptr;
  eng::GameObject* camera = nullptr;
  Lake(int props, float cellSize) {
    // The water material's shader is listed in the source assets.
    support::useSourceAssets();
    camera = &scene.createObject("Main Camera");
    camera->addComponent<eng::Camera>();
    camera->setPosition({0, 3, -20});
    water::WaterBodyDesc d = water::preset(water::WaterStyle::Lake);
    d.size = {128, 128};
    d.cellSize = cellSize;
    water = &water::makeWaterBody(scene, d);
    for (int i = 0; i < props; ++i) {
      water::FloatingPropDesc p;
      p.kind = i % 2 ? "buoy" : "crate";
      p.position = {static_cast<float>(i % 5) * 6 - 12, 0, static_cast<float>(i / 5) * 6 - 9};
      water::makeFloatingProp(scene, *water, p);
    }
    water::addSubmergedEffect(*camera, *water);
    scene.frame(1 / 60.0f);
  }
};

void BM_WaveFunction(benchmark::State& state) {
  bool fade = state.range(0) != 0;
  Lake lake(0, 8);
  float x = -20, z = -15, sum = 0;
  for (auto _ : state) {
    sum += TidecraftHelperFunctions::WaveFunction(x, z, lake.water, fade);
    x += 0.37f;
    if (x > 20) x = -20, z += 0.5f;
    if (z > 15) z = -15;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(fade ? "with fade-out" : "no fade-out");
}
BENCHMARK(BM_WaveFunction)->Arg(0)->Arg(1);

void BM_WaterFrame(benchmark::State& state) {
  // 128 / 0.5 = 256 cells a side.
  Lake lake(20, 0.5f);
  // Other scenery: the main-camera lookup of the fade scans the scene's
  // components, so a busy course makes each prop's tick dearer.
  for (int i = 0; i < state.range(0); ++i) {
    auto& o = lake.scene.createObject("Scenery");
    o.addComponent<eng::MeshRenderer>();
  }
  for (auto _ : state) lake.scene.frame(1 / 60.0f);
  state.counters["surface_vertices"] =
      static_cast<double>(lake.water->getComponent<eng::MeshRenderer>()->mesh->positions.size());
}
BENCHMARK(BM_WaterFrame)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same busy scene without the water, to subtract.
void BM_EmptyFrame(benchmark::State& state) {
  eng::Scene scene;
  scene.createObject("Main Camera").addComponent<eng::Camera>();
  for (int i = 0; i < state.range(0); ++i)
    scene.createObject("Scenery").addComponent<eng::MeshRenderer>();
  for (auto _ : state) scene.frame(1 / 60.0f);
}
BENCHMARK(BM_EmptyFrame)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
