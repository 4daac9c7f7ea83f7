// Annotations taken from a process's environment.
#pragma once

#include <cstddef>

struct hwloc_ps_process_info;

namespace quenza::procinfo {

// Reads the whole environment of `proc->pid`, however long, and stores in
// `annotation` the first entry found for `names`, tried in their order: a
// name earlier in the list wins wherever it stands in the environment. Leaves
// `annotation` unchanged when the environment cannot be read (nor held in
// memory) or no name matches.
void hwloc_ps_pidcmd_from_env(hwloc_ps_process_info *proc, unsigned count,
                              const char *const *names);

// Walks the NUL-separated entries of `block` up to the first empty one and
// stores the first entry whose start equals the `length` characters of `name`
// (a prefix: no "=" need follow), whole and cut to 1023 characters, in
// `annotation`. Returns 0 when found, -1 when not. `block` ends with an
// empty entry.
int hwloc_ps_pidcmd__from_env(hwloc_ps_process_info *proc, const char *name, std::size_t length,
                              const char *block);

}  // namespace quenza::procinfo
