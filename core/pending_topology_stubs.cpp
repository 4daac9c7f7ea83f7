// TEMPORARY: stand-ins for the topology reader and hardware loader until they
// land; removed when they do.
#include <cstdio>
#include <cstring>
#include <vector>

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

// Loads "<hwloc_path>/<host>.xml" for each node that is not a switch.
int quenza_topology_load_hwloc(quenza_topology_t *topology, int count, quenza_node_t **list) {
  std::vector<quenza_node_t *> nodes;
  if (count == 0)
    for (quenza_node_t *n : topology->nodes) nodes.push_back(n);
  for (int i = 0; i < count; ++i) nodes.push_back(list[i]);
  for (quenza_node_t *n : nodes) {
    if (n->type == QUENZA_NODE_SWITCH) continue;
    std::string path = *topology->hwloc_path + "/" + n->hostname.value_or("") + ".xml";
    hwloc_topology_t t;
    hwloc_topology_init(&t);
    if (hwloc_topology_set_xml(t, path.c_str()) != 0) {
      std::printf("Missing hwloc file: %s\n", path.c_str());
      hwloc_topology_destroy(t);
      continue;
    }
    hwloc_topology_set_all_types_filter(t, HWLOC_TYPE_FILTER_KEEP_STRUCTURE);
    hwloc_topology_set_io_types_filter(t, HWLOC_TYPE_FILTER_KEEP_NONE);
    hwloc_topology_load(t);
    topology->hwloc_topos.emplace_back(t);
    n->hwloc_topo = t;
  }
  return 0;
}

}  // extern "C"
