// What the benchmarks share: the fabrics on disk and the list of cases.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quenza::bench {

struct Fixture {
  std::string dir;  // everything below is inside it
  bool remove_dir = false;
  std::string large;  // the 100k-host fat tree with its hardware directory
  std::string slots;  // current-slots file of the large fabric
  std::string heavy_1x, heavy_16x;
  std::size_t large_bytes = 0;     // size of the large fabric's file
  std::size_t document_bytes = 0;  // size of the drawing document of the large fabric
  int large_hosts = 0;

  // Writes the fabrics; false after a message on standard error.
  bool prepare();
  void clean_up();
};

Fixture &fixture();

struct Case {
  const char *name;
  void (*run)(benchmark::State &);
  bool manual_time = false;  // the run reports the time it measured elsewhere
};

// The benchmarks in the order they run.
std::vector<Case> cases();

}  // namespace quenza::bench
