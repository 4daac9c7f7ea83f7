// TEMPORARY: stands in for the hardware loader until it lands; removed when
// it does. Loads "<hwloc_path>/<host>.xml" for each node that is not a switch.
#include <libgen.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quenza.h"

extern "C" int quenza_topology_load_hwloc(quenza_topology_t *topology, int count,
                                          quenza_node_t **list) {
  std::vector<quenza_node_t *> nodes;
  // Count 0 takes every node of the table and ignores the list; a positive count takes the list's
  // first entries.
  if (count == 0)
    for (quenza_node_t *n : topology->nodes) nodes.push_back(n);
  for (int i = 0; i < count; ++i) nodes.push_back(list[i]);
  std::vector<std::string> names;
  std::string dir = *topology->hwloc_path;
  // A relative directory is resolved against the topology file's directory: "hw" with
  // "/data/fabric.topo" gives "/data/hw". dirname may write into its argument, so it works on a
  // copy.
  if (dir[0] != '/') {
    std::string copy = topology->topology_path.get();
    dir = std::string(dirname(copy.data())) + "/" + dir;
  }
  for (quenza_node_t *n : nodes) {
    if (n->type == QUENZA_NODE_SWITCH) continue;
    std::string path = dir + "/" + n->hostname.value_or("") + ".xml";
    hwloc_topology_t t;
    hwloc_topology_init(&t);
    // When hwloc rejects a file, the node is skipped and keeps no hardware topology. The handle is
    // destroyed because nothing else will own it.
    if (hwloc_topology_set_xml(t, path.c_str()) != 0) {
      std::printf("Missing hwloc file: %s\n", path.c_str());
      hwloc_topology_destroy(t);
      continue;
    }
    hwloc_topology_set_all_types_filter(t, HWLOC_TYPE_FILTER_KEEP_STRUCTURE);
    hwloc_topology_set_io_types_filter(t, HWLOC_TYPE_FILTER_KEEP_NONE);
    hwloc_topology_load(t);
    // The topology owns the handle and the node only borrows it.
    topology->hwloc_topos.emplace_back(t);
    n->hwloc_topo = t;
    names.push_back(n->hostname.value_or(""));
  }
  // The count covers only the hosts whose file was loaded.
  std::printf("Warning: no hwloc diff file found!\n%d hwloc topologies found:\n",
              static_cast<int>(names.size()));
  for (const auto &name : names) std::printf("\t'%s'\n", name.c_str());
  return 0;
}
