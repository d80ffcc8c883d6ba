#include <benchmark/benchmark.h>

#include "platform/analytics/event_log.h"
#include "platform/core/scene.h"
#include "support/files.h"

using namespace eng;

// What a frame pays to report one event: formatting and a queue push, never
// the disk (the writer thread does that).
static void BM_ReportEvent(benchmark::State& st) {
  const support::TempDir dir("bench-events");
  Scene scene;
  auto log = EventLog::open(scene, dir / "events.jsonl", EventLog::Mode::Truncate, nullptr);
  for (auto _ : st) log->report("Выронил груз на уровне: 4");
  log->flush();
}
BENCHMARK(BM_ReportEvent);

BENCHMARK_MAIN();
