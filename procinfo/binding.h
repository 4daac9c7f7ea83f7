// The CPUs of the reference set that a process or a thread is bound to, or
// last ran on.
#pragma once

#include <hwloc.h>

#include <cstdint>

namespace quenza::procinfo {

enum class Task { process, thread };

// Asks hwloc for the binding of `id` (with HWLOC_PS_USE_LAST_LOCATION in
// `flags`, where it last ran) into `set`, and keeps the CPUs of
// `reference_set` alone. False when hwloc cannot tell or none is left.
bool read_binding(hwloc_topology_t topology, hwloc_const_bitmap_t reference_set, hwloc_pid_t id,
                  Task task, unsigned long flags, hwloc_bitmap_t set);

// 1 when `set` differs from the reference set, else 0.
int32_t bound_flag(hwloc_const_bitmap_t set, hwloc_const_bitmap_t reference_set);

}  // namespace quenza::procinfo
