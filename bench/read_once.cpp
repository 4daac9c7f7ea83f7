// read_once MODE FILE: reads the topology file FILE once, as a program that
// starts, reads its fabric and ends does, and prints on standard error
// "<elapsed ms> <resident kB before> <peak resident kB>". MODE "construct"
// builds the topology with the library; MODE "parse_and_store" is the floor
// pass. A process of its own, so that the read starts on an empty heap with
// no pages mapped yet, and nothing else the benchmarks did counts towards
// the peak.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "floor_reader.h"
#include "quenza.h"

namespace {

using Clock = std::chrono::steady_clock;

long status_kb(const char *field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  double ms = 0;
  long peak_kb = 0;
};

bool construct_once(const char *path, Figures &figures) {
  Clock::time_point start = Clock::now();
  quenza_topology_t *topology = quenza_topology_construct(strdup(path));
  figures.ms = ms_since(start);
  if (!topology) return false;
  figures.peak_kb = status_kb("VmHWM:");
  quenza_topology_destruct(topology);
  return true;
}

bool parse_and_store_once(const char *path, Figures &figures) {
  Clock::time_point start = Clock::now();
  quenza::bench::FlatTopology flat;
  bool read = quenza::bench::read_flat(path, flat);
  figures.ms = ms_since(start);
  figures.peak_kb = status_kb("VmHWM:");
  return read;
}

}  // namespace

int main(int argc, char **argv) {
  bool construct = argc == 3 && std::strcmp(argv[1], "construct") == 0;
  if (!construct && !(argc == 3 && std::strcmp(argv[1], "parse_and_store") == 0)) {
    std::fprintf(stderr, "Usage: %s construct|parse_and_store FILE\n", argv[0]);
    return 1;
  }
  long before = status_kb("VmRSS:");
  // Silences the merging's report of each group; the figures go to stderr.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  Figures figures;
  if (!(construct ? construct_once(argv[2], figures) : parse_and_store_once(argv[2], figures)))
    return 1;
  std::fprintf(stderr, "%.3f %ld %ld\n", figures.ms, before, figures.peak_kb);
  return 0;
}
