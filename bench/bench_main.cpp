// The benchmarks of large fabrics, each beside the floor it is measured
// against, and the table of their medians and ratios.
//
// Fabrics are written into QUENZA_BENCH_DIR, and kept there for the next
// run (default: a new directory under /tmp, removed at the end).
// QUENZA_BENCH_REPETITIONS sets how many runs give each median (default 5).
// Standard output carries only the table:
// the programs' own reports (the merging names every twin) go to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_fixture.h"
#include "bench_table.h"
#include "fresh_process.h"

namespace {

quenza::bench::Table table_of(const quenza::bench::TableReporter &runs,
                              const quenza::bench::Fixture &f) {
  quenza::bench::Table t;
  t.timed(runs, "construct, 100k hosts (floor: parse-and-store)", "construct", "parse_and_store",
          2.0);
  t.timed(runs, "  read alone", "read", "parse_and_store", 0);
  t.timed(runs, "  pairing alone", "pairing", "parse_and_store", 0);
  t.timed(runs, "  merging alone", "merging", "parse_and_store", 0);
  t.timed(runs, "  bare read-and-split", "read_and_split", "parse_and_store", 0);
  t.timed(runs, "construct, fresh process (floor: parse-and-store)", "construct_fresh",
          "parse_and_store_fresh", 0);
  t.timed(runs, "construct, fresh, huge-page malloc (floor: same)", "construct_fresh_huge",
          "parse_and_store_fresh_huge", 0);
  std::size_t peak = quenza::bench::construct_peak_bytes(f.large);
  t.ratio("construct peak memory (floor: file size)", peak / 1048576.0, f.large_bytes / 1048576.0,
          "MB", 8.0);
  t.timed(runs, "twin merging, switch-heavy 16x (floor: 1x)", "merging_heavy_16x",
          "merging_heavy_1x", 20.0);
  t.timed(runs, "quenza_draw, 100k hosts (floor: drawing floor)", "draw", "draw_floor", 1.5);
  t.timed(runs, "architecture, current resources (vs construct)", "arch_current", "construct", 0);
  t.timed(runs, "architecture, global resources (vs construct)", "arch_global", "construct", 0);
  char text[160];
  std::snprintf(text, sizeof text,
                "(fat tree of %d hosts, %.1f MB topology file; drawing document %.1f MB)",
                f.large_hosts, f.large_bytes / 1048576.0, f.document_bytes / 1048576.0);
  t.note(text);
  t.note("(fresh: a process of its own for each run, timing its own read; its floor likewise)");
  t.note(std::string("(huge-page malloc: GLIBC_TUNABLES=") + quenza::bench::kHugePageTunable +
         "; " + quenza::bench::huge_page_context() + ")");
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  int table_fd = quenza::bench::silence_stdout();
  quenza::bench::Fixture &f = quenza::bench::fixture();
  if (!f.prepare()) return 1;
  for (const quenza::bench::Case &c : quenza::bench::cases())
    quenza::bench::configure(benchmark::RegisterBenchmark(c.name, c.run), c.manual_time);
  quenza::bench::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  table_of(reporter, f).print(table_fd, true);
  f.clean_up();
  benchmark::Shutdown();
  return 0;
}
