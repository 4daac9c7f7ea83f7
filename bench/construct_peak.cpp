// construct_peak FILE: constructs the topology of FILE and prints the
// process's resident memory before and its peak after, in kB, as
// "<before> <peak>". A process of its own, so that nothing else the
// benchmarks did counts towards the peak.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "quenza.h"

namespace {

long status_kb(const char *field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s FILE\n", argv[0]);
    return 1;
  }
  long before = status_kb("VmRSS:");
  // Silences the merging's report of each group; the figures go to stderr.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  quenza_topology_t *topology = quenza_topology_construct(strdup(argv[1]));
  if (!topology) return 1;
  long peak = status_kb("VmHWM:");
  quenza_topology_destruct(topology);
  std::fprintf(stderr, "%ld %ld\n", before, peak);
  return 0;
}
