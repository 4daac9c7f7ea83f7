#include "bench_table.h"

#include <unistd.h>

#include <cstdio>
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

namespace {

struct Row {
  std::string measure, figure, floor, ratio, target, verdict;
};

std::string fixed(double value, const char *unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

}  // namespace

void TableReporter::print(int fd, const Fixture &fixture) const {
  auto ms = [&](const char *name) -> double {
    auto it = median_ms_.find(name);
    return it == median_ms_.end() ? -1 : it->second;
  };
  std::vector<Row> rows;
  // `target` 0: a figure without a target.
  auto timed = [&](const std::string &measure, const char *name, const char *floor_name,
                   double target) {
    auto shown = [&](const char *n, double value) {
      if (value >= 0) return fixed(value, "ms");
      return std::string(errors_.count(n) ? "failed" : "not run");
    };
    double figure = ms(name), floor = floor_name ? ms(floor_name) : -1;
    Row row{measure, shown(name, figure), "", "", "", ""};
    if (floor_name) row.floor = shown(floor_name, floor);
    if (figure > 0 && floor > 0) {
      double ratio = figure / floor;
      char text[32];
      std::snprintf(text, sizeof text, "%.2fx", ratio);
      row.ratio = text;
      if (target > 0) {
        std::snprintf(text, sizeof text, "<= %.1fx", target);
        row.target = text;
        row.verdict = ratio <= target ? "met" : "missed";
      }
    }
    rows.push_back(row);
  };
  timed("construct, 100k hosts (floor: parse-and-store)", "construct", "parse_and_store", 2.0);
  timed("  read alone", "read", "parse_and_store", 0);
  timed("  pairing alone", "pairing", "parse_and_store", 0);
  timed("  merging alone", "merging", "parse_and_store", 0);
  timed("  bare read-and-split", "read_and_split", "parse_and_store", 0);
  std::size_t peak = construct_peak_bytes(fixture.large);
  {
    Row row{"construct peak memory (floor: file size)",
            fixed(peak / 1048576.0, "MB"),
            fixed(fixture.large_bytes / 1048576.0, "MB"),
            "",
            "<= 8.0x",
            ""};
    if (peak > 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2fx", double(peak) / fixture.large_bytes);
      row.ratio = text;
      row.verdict = double(peak) / fixture.large_bytes <= 8.0 ? "met" : "missed";
    } else {
      row.figure = "failed";
    }
    rows.push_back(row);
  }
  timed("twin merging, switch-heavy 16x (floor: 1x)", "merging_heavy_16x", "merging_heavy_1x",
        20.0);
  timed("quenza_draw, 100k hosts (floor: drawing floor)", "draw", "draw_floor", 1.5);
  timed("architecture, current resources (vs construct)", "arch_current", "construct", 0);
  timed("architecture, global resources (vs construct)", "arch_global", "construct", 0);

  FILE *out = fdopen(fd, "w");
  if (!out) return;
  std::fprintf(out, "\n%-50s %12s %12s %8s %8s %s\n", "measure (median)", "figure", "floor",
               "ratio", "target", "");
  for (const Row &r : rows)
    std::fprintf(out, "%-50s %12s %12s %8s %8s %s\n", r.measure.c_str(), r.figure.c_str(),
                 r.floor.c_str(), r.ratio.c_str(), r.target.c_str(), r.verdict.c_str());
  std::fprintf(out, "fabric: %d hosts, %.1f MB topology file\n", fixture.large_hosts,
               fixture.large_bytes / 1048576.0);
  std::fclose(out);
}

}  // namespace quenza::bench
