// What the silent output costs a frame, and what decoding the voice-over costs
// the first time it loads (later loads share that clip, so each iteration
// decodes the file afresh past them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/scene.h"
#include "support/source_assets.h"

namespace {

eng::AudioClip loopClip() {
  std::vector<int16_t> s(22050 * 4);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(6000 * std::sin(static_cast<float>(i) * 0.03f));
  return eng::makeClip("bench/loop", std::move(s), 22050);
}

// One 60 Hz frame of the silent renderer with N looping sources playing
// (the game has about 3: ambience, engine, a voice).
void BM_SilentFrame(benchmark::State& state) {
  eng::audio::configure({.headless = true});
  eng::Scene scene;
  eng::AudioSystem::install(scene);
  auto clip = loopClip();
  {
    eng::Scene::BuildScope build(scene);
    for (int i = 0; i < state.range(0); ++i) {
      auto& a = scene.createObject("src").addComponent<eng::AudioSource>();
      a.clip = clip;
      a.loop = true;
    }
  }
  for (auto _ : state) eng::audio::advance(1.0f / 60);
}
BENCHMARK(BM_SilentFrame)->Arg(0)->Arg(3)->Arg(16);

// A driving frame as a level has it: the looping ambience and the engine,
// whose pitch follows the revs and so changes nearly every frame, through
// the scene's own frame (source updates, then the silent mix).
void BM_SilentDrivingFrame(benchmark::State& state) {
  eng::audio::configure({.headless = true});
  eng::Scene scene;
  eng::AudioSystem::install(scene);
  auto clip = loopClip();
  eng::AudioSource* engine = nullptr;
  {
    eng::Scene::BuildScope build(scene);
    for (const char* name : {"ambience", "engine"}) {
      auto& a = scene.createObject(name).addComponent<eng::AudioSource>();
      a.clip = clip;
      a.loop = true;
      engine = &a;
    }
  }
  int frame = 0;
  for (auto _ : state) {
    engine->pitch = 0.8f + 0.004f * static_cast<float>(frame++ % 100);
    scene.frame(1.0f / 60);
  }
}
BENCHMARK(BM_SilentDrivingFrame);

void BM_DecodeVoiceOver(benchmark::State& state) {
  support::useSourceAssets();
  for (auto _ : state) {
    auto clip = eng::decodeClip("voice/tutorial_en.ogg");
    if (!clip) {
      state.SkipWithError("the voice-over did not decode");
      return;
    }
    benchmark::DoNotOptimize(clip);
  }
}
BENCHMARK(BM_DecodeVoiceOver)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
