// Environment lookups: "/proc/<pid>/environ" is one block of "NAME=value"
// entries, each ended by a NUL byte.
#include "environment.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "proc_files.h"
#include "procinfo.h"

namespace quenza::procinfo {

namespace {

// Room for the environment read and for two NUL bytes after it.
constexpr std::size_t kBlockSize = 65536;

// Reads the environment into `block`, ended by an empty entry even where the
// read cut an entry short. False when nothing was read.
bool read_environment(int64_t pid, char *block) {
  char path[kPathSize];
  proc_path(path, pid, "environ");
  std::size_t count = read_file(path, block, kBlockSize - 2);
  if (count == 0) return false;
  block[count] = '\0';
  block[count + 1] = '\0';
  return true;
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
  std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
  if (!block || !read_environment(proc->pid, block.get())) return;
  for (unsigned i = 0; i < count; ++i)
    if (hwloc_ps_pidcmd__from_env(proc, names[i], std::strlen(names[i]), block.get()) == 0) return;
}

}  // namespace quenza::procinfo
