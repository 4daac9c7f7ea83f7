// Bindings and last locations, seen through the reference set.
#include "binding.h"

#include <hwloc/linux.h>

#include "procinfo.h"

namespace quenza::procinfo {

namespace {

// Threads go through hwloc's Linux tid calls and processes through the generic calls with flags 0.
// The result is hwloc's, negative on failure.
int ask_hwloc(hwloc_topology_t topology, hwloc_pid_t id, Task task, bool last_location,
              hwloc_bitmap_t set) {
  if (task == Task::thread)
    return last_location ? hwloc_linux_get_tid_last_cpu_location(topology, id, set)
                         : hwloc_linux_get_tid_cpubind(topology, id, set);
  return last_location ? hwloc_get_proc_last_cpu_location(topology, id, set, 0)
                       : hwloc_get_proc_cpubind(topology, id, set, 0);
}

}  // namespace

bool read_binding(hwloc_topology_t topology, hwloc_const_bitmap_t reference_set, hwloc_pid_t id,
                  Task task, unsigned long flags, hwloc_bitmap_t set) {
  bool last_location = flags & HWLOC_PS_USE_LAST_LOCATION;
  if (ask_hwloc(topology, id, task, last_location, set) < 0) return false;
  // Because of the intersection, a binding wider than the reference set reads as exactly that set.
  // A binding wholly outside it, say {1} against {0}, leaves nothing and fails.
  hwloc_bitmap_and(set, set, reference_set);
  return !hwloc_bitmap_iszero(set);
}

int32_t bound_flag(hwloc_const_bitmap_t set, hwloc_const_bitmap_t reference_set) {
  // The set has already been intersected, so {0} against reference {0,1} gives 1, and only a
  // binding that covers the whole set gives 0.
  return hwloc_bitmap_isequal(set, reference_set) ? 0 : 1;
}

}  // namespace quenza::procinfo
