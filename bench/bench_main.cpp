// The benchmarks of large fabrics, each beside the floor it is measured
// against, and the table of their medians and ratios.
//
// Fabrics are written into QUENZA_BENCH_DIR, and kept there for the next run
// (default: a new directory under /tmp, removed at the end). QUENZA_BENCH_REPETITIONS sets how many
// runs give each median (default 5). Standard output carries only the table:
// the programs' own reports (the merging names every twin) go to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_fixture.h"
#include "bench_table.h"

namespace {

using quenza::bench::fixture;

void configure(benchmark::internal::Benchmark *b, int repetitions) {
  b->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->UseRealTime();
}

int repetitions() {
  const char *text = std::getenv("QUENZA_BENCH_REPETITIONS");
  int n = text ? std::atoi(text) : 5;
  return n > 0 ? n : 5;
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  int table_fd = quenza::bench::silence_stdout();
  quenza::bench::Fixture &f = fixture();
  if (!f.prepare()) return 1;
  const int reps = repetitions();
  for (const quenza::bench::Case &c : quenza::bench::cases())
    configure(benchmark::RegisterBenchmark(c.name, c.run), reps);
  quenza::bench::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print(table_fd, f);
  f.clean_up();
  benchmark::Shutdown();
  return 0;
}
