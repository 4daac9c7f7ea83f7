// Collects the medians of the benchmark runs and prints them as one table of
// figures, floors and ratios against the targets.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench_fixture.h"

namespace quenza::bench {

class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override;

  // The table, on descriptor `fd`.
  void print(int fd, const Fixture &fixture) const;

 private:
  std::map<std::string, double> median_ms_;
  std::map<std::string, std::string> errors_;
};

}  // namespace quenza::bench
