// The topology record's destructor and its two small lookups.
#include <cstdio>
#include <cstring>

#include "quenza.h"

extern "C" {

int quenza_topology_destruct(quenza_topology_t *topology) {
  if (!topology) {
    std::fprintf(stderr, "Error: Detaching from a NULL pointer\n");
    return -1;
  }
  // The host-name table only borrows nodes; empty it before the nodes go.
  topology->nodes_by_hostname.clear();
  topology->nodes.clear();
  delete topology;
  return 0;
}

int quenza_topology_find_partition_idx(quenza_topology_t *topology, const char *name) {
  if (!name) return -1;
  for (std::size_t i = 0; i < topology->partitions.size(); ++i)
    if (std::strcmp(topology->partitions[i].c_str(), name) == 0) return static_cast<int>(i);
  return -2;
}

int quenza_edge_compare_dest(const quenza_edge_t *a, const quenza_edge_t *b) {
  return std::strcmp(a->dest->physical_id.c_str(), b->dest->physical_id.c_str());
}

}  // extern "C"
