// Walking every process of the machine.
#include <dirent.h>

#include <cstring>

#include "proc_files.h"
#include "procinfo.h"

using namespace quenza::procinfo;

namespace {

// A uid that was not read passes any filter: without HWLOC_PS_WITH_UID no
// process can be told apart by its owner.
bool passes(const hwloc_ps_process_info &proc, const char *name_filter, int64_t uid_filter) {
  if (name_filter && !std::strstr(proc.name, name_filter)) return false;
  return uid_filter == -1 || proc.uid == -1 || proc.uid == uid_filter;
}

}  // namespace

extern "C" int hwloc_ps_foreach_process(hwloc_topology_t topology,
                                        hwloc_const_bitmap_t reference_set,
                                        hwloc_ps_callback_t callback, void *data,
                                        unsigned long flags, const char *name_filter,
                                        int64_t uid_filter) {
  DIR *proc_dir = opendir("/proc");
  if (!proc_dir) return -1;
  while (dirent *entry = readdir(proc_dir)) {
    hwloc_ps_process_info proc = {};
    if (!parse_decimal_name(entry->d_name, proc.pid)) continue;
    proc.uid = -1;
    if (hwloc_ps_read_process(topology, reference_set, &proc, flags) == 0 &&
        passes(proc, name_filter, uid_filter))
      callback(topology, &proc, data);
    hwloc_ps_free_process(&proc);
  }
  closedir(proc_dir);
  return 0;
}
