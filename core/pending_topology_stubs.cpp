// TEMPORARY: stand-ins for the topology reader and hardware loader until they
// land; removed when they do.
#include <cstdio>
#include <cstring>

#include "quenza.h"

extern "C" {

quenza_topology_t *quenza_topology_construct(char *) { return nullptr; }

int quenza_topology_destruct(quenza_topology_t *topology) {
  if (!topology) {
    std::fprintf(stderr, "Error: Detaching from a NULL pointer\n");
    return -1;
  }
  delete topology;
  return 0;
}

int quenza_topology_find_partition_idx(quenza_topology_t *topology, const char *name) {
  if (!name) return -1;
  for (std::size_t i = 0; i < topology->partitions.size(); ++i)
    if (topology->partitions[i] == name) return static_cast<int>(i);
  return -2;
}

int quenza_topology_load_hwloc(quenza_topology_t *, int, quenza_node_t **) { return 0; }

}  // extern "C"
