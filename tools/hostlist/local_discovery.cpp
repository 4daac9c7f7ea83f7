#include "local_discovery.h"

#include <mpi.h>

namespace quenza::hostlist {

namespace {

// A rank without a binding of its own reports every PU it may run on, so it
// gets the lowest of those. An empty or unreadable binding gives -1.
int lowest_bound_pu(hwloc_topology_t topology) {
  hwloc_bitmap_t set = hwloc_bitmap_alloc();
  hwloc_get_cpubind(topology, set, 0);
  const int pu = hwloc_bitmap_first(set);
  hwloc_bitmap_free(set);
  return pu;
}

}  // namespace

LocalDiscovery discover_local() {
  LocalDiscovery self;
  hwloc_topology_t raw = nullptr;
  hwloc_topology_init(&raw);
  self.topology.reset(raw);
  hwloc_topology_load(raw);
  self.pu_index = lowest_bound_pu(raw);

  char name[1024] = {};
  int length = 0;
  MPI_Get_processor_name(name, &length);
  self.name = name;
  return self;
}

}  // namespace quenza::hostlist
