// The threads of a process, from its task directory.
#pragma once

#include <hwloc.h>

struct hwloc_ps_process_info;

namespace quenza::procinfo {

// Fills `proc->threads` with one record per task of `proc->pid` (a name, and
// a binding within the reference set) when the process has more than one;
// `scratch` is a bitmap to work in. Leaves the process without thread
// records when its task directory does not open or cannot be held.
void read_threads(hwloc_topology_t topology, hwloc_const_bitmap_t reference_set,
                  hwloc_ps_process_info *proc, unsigned long flags, hwloc_bitmap_t scratch);

}  // namespace quenza::procinfo
