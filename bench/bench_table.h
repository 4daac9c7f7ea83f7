// Collects the medians of the benchmark runs, and prints them as one table
// of figures, floors and ratios against the targets.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quenza::bench {

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override;

  // The median of the runs of benchmark `name` in ms; negative when it did
  // not run or failed.
  double median_ms(const std::string &name) const;
  // The median as the table shows it, or why there is none.
  std::string shown(const std::string &name) const;

 private:
  std::map<std::string, double> median_ms_;
  std::map<std::string, std::string> errors_;
};

class Table {
 public:
  // A timed figure beside a timed floor (`floor` empty: none); `target` 0:
  // a ratio without target.
  void timed(const TableReporter &runs, const std::string &measure, const std::string &name,
             const std::string &floor, double target);
  // Any figure beside its floor; the ratio is figure / floor.
  void ratio(const std::string &measure, double figure, double floor, const char *unit,
             double target);
  // A line printed under the rows.
  void note(const std::string &text) { notes_.push_back(text); }
  // With `header`, the column titles first.
  void print(int fd, bool header) const;

 private:
  struct Row {
    std::string measure, figure, floor, ratio, target, verdict;
  };
  void judge(Row &row, double figure, double floor, double target);
  std::vector<Row> rows_;
  std::vector<std::string> notes_;
};

std::string fixed(double value, const char *unit);

// Points standard output at /dev/null and returns a descriptor of where it
// went before, for the table.
int silence_stdout();

// One timed run per iteration, QUENZA_BENCH_REPETITIONS (default 5) runs for
// each median; with `manual_time` the run reports its own time, else the
// wall clock around it counts.
void configure(benchmark::internal::Benchmark *b, bool manual_time = false);

}  // namespace quenza::bench
