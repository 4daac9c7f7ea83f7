// Reading one process: its name, owner, threads and binding.
#include <cstdlib>
#include <cstring>

#include "binding.h"
#include "proc_files.h"
#include "procinfo.h"
#include "short_name.h"
#include "status_uid.h"
#include "threads.h"

using namespace quenza::procinfo;

namespace {

// The command line's arguments are separated by NUL bytes, so the name reads
// as the first of them: the program as it was invoked. Kernel threads and
// processes that have ended have no command line.
bool read_name(hwloc_ps_process_info *proc) {
  char path[kPathSize];
  proc_path(path, proc->pid, "cmdline");
  std::size_t count = read_file(path, proc->name, sizeof proc->name - 1);
  proc->name[count] = '\0';
  return count > 0;
}

void read_uid(hwloc_ps_process_info *proc) {
  char path[kPathSize];
  char status[1024];
  proc_path(path, proc->pid, "status");
  std::size_t count = read_file(path, status, sizeof status - 1);
  status[count] = '\0';
  proc->uid = uid_from_status(status);
}

}  // namespace

extern "C" {

int hwloc_ps_read_process(hwloc_topology_t topology, hwloc_const_bitmap_t reference_set,
                          hwloc_ps_process_info *proc, unsigned long flags) {
  hwloc_pid_t id;
  hwloc_pid_from_number(&id, static_cast<unsigned>(proc->pid), 0, 0);
  // Kernel threads fail here, before anything is allocated for them.
  if (!read_name(proc)) return -1;
  hwloc_bitmap_t set = hwloc_bitmap_alloc();
  if (!set) return -1;
  if (flags & HWLOC_PS_SHORT_NAME) {
    char short_name[kShortNameSize] = {};
    read_short_name(proc->pid, short_name);
    if (short_name[0]) std::strcpy(proc->name, short_name);
  }
  proc->annotation[0] = '\0';
  if (flags & HWLOC_PS_WITH_UID) read_uid(proc);
  if (flags & HWLOC_PS_WITH_THREADS) read_threads(topology, reference_set, proc, flags, set);
  if (!read_binding(topology, reference_set, id, Task::process, flags, set)) {
    hwloc_bitmap_free(set);
    return -1;
  }
  proc->is_bound = bound_flag(set, reference_set);
  proc->cpuset = set;
  return 0;
}

void hwloc_ps_free_process(hwloc_ps_process_info *proc) {
  if (proc->threads) {
    for (uint32_t i = 0; i < proc->num_threads; ++i) hwloc_bitmap_free(proc->threads[i].cpuset);
    std::free(proc->threads);
  }
  hwloc_bitmap_free(proc->cpuset);
  // A record freed twice, or read again, must not see the old memory.
  proc->threads = nullptr;
  proc->num_threads = 0;
  proc->num_bound_threads = 0;
  proc->cpuset = nullptr;
}

}  // extern "C"
