#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/analytics/event_log.h"
#include "platform/core/scene.h"

using namespace eng;

// What a frame pays to report one event: formatting and a queue push, never
// the disk (the writer thread does that).
static void BM_ReportEvent(benchmark::State& st) {
  Scene scene;
  const auto file = std::filesystem::temp_directory_path() /
                    ("cargorun-bench-events-" + std::to_string(getpid()) + ".jsonl");
  {
    auto log = EventLog::open(scene, file, EventLog::Mode::Truncate, nullptr);
    for (auto _ : st) log->report("Выронил груз на уровне: 4");
    log->flush();
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReportEvent);

BENCHMARK_MAIN();
