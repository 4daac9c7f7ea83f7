// Environment lookups: "/proc/<pid>/environ" is one block of "NAME=value"
// entries, each ended by a NUL byte.
#include "environment.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "proc_files.h"
#include "procinfo.h"

namespace quenza::procinfo {

namespace {

// Reads the whole environment, so that no entry is found cut short, and ends
// it with an empty entry whether or not the process left its last entry
// terminated. Empty when nothing was read.
std::vector<char> read_environment(int64_t pid) {
  char path[kPathSize];
  proc_path(path, pid, "environ");
  std::vector<char> block = read_whole_file(path);
  if (block.empty()) return block;
  block.push_back('\0');
  block.push_back('\0');
  return block;
}

}  // namespace

int hwloc_ps_pidcmd__from_env(hwloc_ps_process_info *proc, const char *name, std::size_t length,
                              const char *block) {
  for (const char *entry = block; *entry; entry += std::strlen(entry) + 1) {
    if (std::strncmp(entry, name, length) != 0) continue;
    std::snprintf(proc->annotation, sizeof proc->annotation, "%s", entry);
    return 0;
  }
  return -1;
}

void hwloc_ps_pidcmd_from_env(hwloc_ps_process_info *proc, unsigned count,
                              const char *const *names) {
  std::vector<char> block;
  // Callers are C: an environment too large for memory is one not read.
  try {
    block = read_environment(proc->pid);
  } catch (const std::bad_alloc &) {
    return;
  }
  if (block.empty()) return;
  for (unsigned i = 0; i < count; ++i)
    if (hwloc_ps_pidcmd__from_env(proc, names[i], std::strlen(names[i]), block.data()) == 0) return;
}

}  // namespace quenza::procinfo
