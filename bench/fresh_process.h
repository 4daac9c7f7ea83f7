// Programs that the benchmarks run in processes of their own: the drawing,
// and the helper that reads the large fabric once on a fresh heap.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quenza::bench {

// Runs `argv` with standard output on /dev/null; its exit status, or -1.
int run_program(const std::vector<std::string> &argv);

// The glibc tunable that puts malloc's heap on transparent huge pages.
inline constexpr char kHugePageTunable[] = "glibc.malloc.hugetlb=1";

// One read of a topology file by a process started for it.
struct FreshRead {
  double ms = 0;     // the read alone, as the process timed it
  long before_kb = 0;  // resident memory before the read
  long peak_kb = 0;    // peak resident memory after it
};

// Runs the helper in `mode` ("construct" or "parse_and_store") on `path`,
// with glibc's tunables dropped from its environment, or with malloc's heap
// on transparent huge pages when `huge_pages`; false when it failed.
bool read_fresh(const char *mode, const std::string &path, bool huge_pages, FreshRead &out);

// Peak resident memory of constructing `path`, less what the process held
// before, in bytes; 0 when it could not be measured.
std::size_t construct_peak_bytes(const std::string &path);

// The glibc and the kernel's transparent huge page mode, for the table.
std::string huge_page_context();

}  // namespace quenza::bench
