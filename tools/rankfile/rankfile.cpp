// quenza_rankfile: prints the slots of a parallel job's current allocation,
// one "<host> <PU OS index>" line per slot, hosts in the order of their leaves
// in the partition's switch tree and each host's PUs in the order of its slot
// tree (hwloc's logical order).
//
// Everything comes from the environment: QUENZA_TOPOFILE and QUENZA_PARTITION
// for the architecture, QUENZA_CURRENTSLOTS for the allocation. The library
// tells every failure itself; the exit status is the failing call's result.
#include <algorithm>
#include <cstdio>

#include "quenza.h"

int main() {
  quenza_arch_t arch;
  if (int rc = quenza_arch_build(&arch, 0)) return rc;
  if (int rc = quenza_arch_set_current_resources(&arch)) return rc;
  std::ranges::sort(arch.current_leaves);
  for (int32_t leaf : arch.current_leaves) {
    quenza_arch_node_t *host = arch.leaf_table[leaf].node;
    std::ranges::sort(host->current_slots);
    for (int32_t slot_leaf : host->current_slots)
      std::printf("%s %d\n", host->name, host->leaf_to_os[slot_leaf]);
  }
  return 0;
}
