/*
 * Turns the library's runs into one printed table. ReportRuns keeps, for each function name,
 * either its error or its median time. The Table's timed rows read these through median_ms and
 * shown, and judge adds a ratio and a verdict. print writes to the descriptor that silence_stdout
 * saved before standard output went to /dev/null. configure makes each repetition a single timed
 * iteration.
 */
#include "bench_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quenza::bench {

void TableReporter::ReportRuns(const std::vector<Run> &runs) {
  for (const Run &run : runs) {
    const std::string &name = run.run_name.function_name;
    if (run.error_occurred) {
      errors_[name] = run.error_message;
      std::fprintf(stderr, "%-20s failed: %s\n", name.c_str(), run.error_message.c_str());
    } else if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
               (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
      median_ms_[name] = run.GetAdjustedRealTime();
      std::fprintf(stderr, "%-20s median %10.1f ms\n", name.c_str(), median_ms_[name]);
    }
  }
}

double TableReporter::median_ms(const std::string &name) const {
  auto it = median_ms_.find(name);
  return it == median_ms_.end() ? -1 : it->second;
}

std::string TableReporter::shown(const std::string &name) const {
  double value = median_ms(name);
  if (value >= 0) return fixed(value, "ms");
  return errors_.count(name) ? "failed" : "not run";
}

std::string fixed(double value, const char *unit) {
  char text[64];
  // Two decimals below 10, one decimal below a million, scientific notation above: 3.456 gives
  // "3.46 ms" and 1234.5 gives "1234.5 ms".
  const char *format = value < 10 ? "%.2f %s" : value < 1e6 ? "%.1f %s" : "%.3e %s";
  std::snprintf(text, sizeof text, format, value, unit);
  return text;
}

void Table::judge(Row &row, double figure, double floor, double target) {
  // A missing or failed side (-1) leaves ratio, target and verdict empty. For example, 300 ms
  // against a 120 ms floor gives "2.50x", and with target 2.0 it adds "<= 2.0x" and "missed".
  if (!(figure > 0 && floor > 0)) return;
  double ratio = figure / floor;
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  row.ratio = text;
  if (target <= 0) return;
  std::snprintf(text, sizeof text, "<= %.1fx", target);
  row.target = text;
  row.verdict = ratio <= target ? "met" : "missed";
}

void Table::timed(const TableReporter &runs, const std::string &measure, const std::string &name,
                  const std::string &floor, double target) {
  Row row{measure, runs.shown(name), floor.empty() ? "" : runs.shown(floor), "", "", ""};
  judge(row, runs.median_ms(name), floor.empty() ? -1 : runs.median_ms(floor), target);
  rows_.push_back(row);
}

void Table::ratio(const std::string &measure, double figure, double floor, const char *unit,
                  double target) {
  Row row{measure,
          figure > 0 ? fixed(figure, unit) : "failed",
          floor > 0 ? fixed(floor, unit) : "failed",
          "",
          "",
          ""};
  judge(row, figure, floor, target);
  rows_.push_back(row);
}

void Table::print(int fd, bool header) const {
  // The stream takes over the descriptor, and the fclose below closes it as well, so a second
  // print to the same descriptor finds it closed.
  FILE *out = fdopen(fd, "w");
  if (!out) return;
  const char *format = "%-52s %12s %12s %8s %8s %s\n";
  if (header)
    std::fprintf(out, format, "measure (median)", "figure", "floor", "ratio", "target", "");
  for (const Row &r : rows_)
    std::fprintf(out, format, r.measure.c_str(), r.figure.c_str(), r.floor.c_str(), r.ratio.c_str(),
                 r.target.c_str(), r.verdict.c_str());
  for (const std::string &line : notes_) std::fprintf(out, "%s\n", line.c_str());
  std::fclose(out);
}

int silence_stdout() {
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  return saved;
}

void configure(benchmark::internal::Benchmark *b, bool manual_time) {
  const char *text = std::getenv("QUENZA_BENCH_REPETITIONS");
  // A value that atoi reads as zero or less falls back to 5, like an unset variable.
  int repetitions = text ? std::atoi(text) : 5;
  b->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(repetitions > 0 ? repetitions : 5)
      ->ReportAggregatesOnly(true);
  if (manual_time)
    b->UseManualTime();
  else
    b->UseRealTime();
}

}  // namespace quenza::bench
