// A cluster on disk for tests: topology files, and hosts' hardware made by
// hwloc itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "quenza.h"

namespace quenza::test {

struct ClusterNode {
  std::string id;
  quenza_node_type_t type;
  std::string hostname;  // empty for a switch
};
using ClusterLink = std::pair<std::string, std::string>;

// The text of a topology file: `nodes` in that order, every node, edge and
// physical link in partition 0 of `partitions` (the partition line), and one
// physical link each way for each of `links`. `hw_dir` is the hardware
// directory line.
std::string topology_text(const std::vector<ClusterNode> &nodes,
                          const std::vector<ClusterLink> &links, const std::string &hw_dir,
                          const std::string &partitions = "p");

// The worked example as a topology file: hosts h1 and h2 on S1, h3, h4 and
// h5 on S2, S1 and S2 on T (hosts on leaves h1 0, h2 1, h5 3, h4 4, h3 5).
std::string worked_example_text(const std::string &hw_dir);

// A synthetic hwloc topology ("pack:2 core:2 pu:2"), filtered as the hardware
// loader filters what it loads. With `keep_pus` given, restricted to the PUs
// of those OS indexes, which leaves objects with fewer children.
HwlocTopology synthetic_host(const std::string &description,
                             const std::vector<unsigned> &keep_pus = {});

// Writes the topology as hwloc XML to `path`.
void write_host_xml(hwloc_topology_t topology, const std::string &path);

}  // namespace quenza::test
