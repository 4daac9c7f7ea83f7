// Thread records: the task directory is walked twice, once to count and once
// to fill, so the array is sized before any record is written.
#include "threads.h"

#include <dirent.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binding.h"
#include "proc_files.h"
#include "procinfo.h"

namespace quenza::procinfo {

namespace {

uint32_t count_tasks(DIR *tasks) {
  uint32_t count = 0;
  int64_t tid;
  while (dirent *entry = readdir(tasks))
    if (parse_decimal_name(entry->d_name, tid)) ++count;
  return count;
}

void read_thread_name(const char *task_dir, int64_t tid, char (&name)[16]) {
  char path[2 * kPathSize];  // the task directory's path and a tid below it
  std::snprintf(path, sizeof path, "%s/%" PRId64 "/comm", task_dir, tid);
  std::size_t count = read_file(path, name, sizeof name);
  name[count < sizeof name ? count : sizeof name - 1] = '\0';
  if (char *newline = std::strchr(name, '\n')) *newline = '\0';
}

// What the read of every thread needs; `scratch` is the process read's bitmap.
struct ThreadReader {
  hwloc_topology_t topology;
  hwloc_const_bitmap_t reference_set;
  unsigned long flags;
  hwloc_bitmap_t scratch;
  hwloc_ps_process_info *proc;

  void read_binding_of(hwloc_ps_thread_info &thread) const {
    hwloc_pid_t id;
    hwloc_pid_from_number(&id, static_cast<unsigned>(thread.tid), 0, 0);
    if (!read_binding(topology, reference_set, id, Task::thread, flags, scratch)) return;
    thread.cpuset = hwloc_bitmap_dup(scratch);
    if (!thread.cpuset) return;
    thread.is_bound = bound_flag(thread.cpuset, reference_set);
    if (thread.is_bound) ++proc->num_bound_threads;
  }

  // Tasks that appeared since the count are left out: the array holds `count`.
  void fill(DIR *tasks, const char *task_dir, uint32_t count) const {
    int64_t tid;
    while (proc->num_threads < count) {
      dirent *entry = readdir(tasks);
      if (!entry) break;
      if (!parse_decimal_name(entry->d_name, tid)) continue;
      hwloc_ps_thread_info &thread = proc->threads[proc->num_threads];
      thread.tid = tid;
      read_thread_name(task_dir, tid, thread.name);
      read_binding_of(thread);
      ++proc->num_threads;
    }
  }
};

}  // namespace

void read_threads(hwloc_topology_t topology, hwloc_const_bitmap_t reference_set,
                  hwloc_ps_process_info *proc, unsigned long flags, hwloc_bitmap_t scratch) {
  char task_dir[kPathSize];
  proc_path(task_dir, proc->pid, "task");
  DIR *tasks = opendir(task_dir);
  if (!tasks) return;
  uint32_t count = count_tasks(tasks);
  if (count > 1) {
    proc->threads =
        static_cast<hwloc_ps_thread_info *>(std::calloc(count, sizeof(hwloc_ps_thread_info)));
    if (proc->threads) {
      rewinddir(tasks);
      ThreadReader{topology, reference_set, flags, scratch, proc}.fill(tasks, task_dir, count);
    }
  }
  closedir(tasks);
}

}  // namespace quenza::procinfo
