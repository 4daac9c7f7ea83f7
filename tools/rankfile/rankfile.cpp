// quenza_rankfile: prints the slots of a parallel job's current allocation,
// one "<host> <PU OS index>" line per slot, hosts in the order of their leaves
// in the partition's switch tree and each host's PUs in the order of its slot
// tree (hwloc's logical order).
//
// Everything comes from the environment: QUENZA_TOPOFILE and QUENZA_PARTITION
// for the architecture, QUENZA_CURRENTSLOTS for the allocation. The library
// tells every failure itself; the exit status is the failing call's result.
#include <cstdio>
#include <cstdlib>

#include "quenza.h"

namespace {

int compare_int(const void *a, const void *b) {
  const int x = *static_cast<const int32_t *>(a);
  const int y = *static_cast<const int32_t *>(b);
  return (x > y) - (x < y);
}

void sort_ints(std::vector<int32_t> &v) {
  std::qsort(v.data(), v.size(), sizeof(int32_t), compare_int);
}

}  // namespace

int main() {
  quenza_arch_t arch;
  if (int rc = quenza_arch_build(&arch, 0)) return rc;
  if (int rc = quenza_arch_set_current_resources(&arch)) return rc;
  sort_ints(arch.current_leaves);
  for (int32_t leaf : arch.current_leaves) {
    quenza_arch_node_t *host = arch.leaf_table[leaf].node;
    sort_ints(host->current_slots);
    for (int32_t slot_leaf : host->current_slots)
      std::printf("%s %d\n", host->name, host->leaf_to_os[slot_leaf]);
  }
  return 0;
}
