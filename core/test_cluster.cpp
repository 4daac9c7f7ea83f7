/*
 * Builds a cluster on disk for tests. topology_text writes the nodes as the node table, then one
 * line per node listing an edge group for each link it is on, then the partition line.
 * worked_example_text feeds it the worked example. synthetic_host and write_host_xml produce a
 * host's hardware with hwloc.
 */
#include "test_cluster.h"

#include <gtest/gtest.h>

namespace quenza::test {

namespace {

// One edge group with a single physical link.
std::string edge_group(const std::string &dest, int link, int reverse) {
  // Only the destination, the link number and the reverse link's number change from one group to
  // the next.
  return "," + dest + ",100,0,1," + std::to_string(link) + ",1,1,4x,EDR,100,cable," +
         std::to_string(reverse) + ",0";
}

}  // namespace

std::string topology_text(const std::vector<ClusterNode> &nodes,
                          const std::vector<ClusterLink> &links, const std::string &hw_dir,
                          const std::string &partitions) {
  // The last header line is the count of node lines that follow.
  std::string text = "1\nsubnet0\n" + hw_dir + "\n" + std::to_string(nodes.size()) + "\n";
  for (std::size_t i = 0; i < nodes.size(); ++i)
    text += nodes[i].id + "," + std::to_string(i) + "," + std::to_string(nodes[i].type) + ",0," +
            nodes[i].id + "," + nodes[i].hostname + "\n";
  for (const auto &n : nodes) {
    text += n.id;
    for (std::size_t k = 0; k < links.size(); ++k) {
      // Link k is numbered 2k from `first` to `second` and 2k+1 back. For k = 2 that gives 4 and
      // 5, and the `second` side lists them swapped, so each group names the other as its reverse.
      const int there = static_cast<int>(2 * k), back = there + 1;
      if (links[k].first == n.id) text += edge_group(links[k].second, there, back);
      if (links[k].second == n.id) text += edge_group(links[k].first, back, there);
    }
    text += "\n";
  }
  // The partition line comes last, after every node's edge line.
  return text + partitions + "\n";
}

std::string worked_example_text(const std::string &hw_dir) {
  std::vector<ClusterNode> nodes;
  for (const char *h : {"h1", "h2", "h3", "h4", "h5"}) nodes.push_back({h, QUENZA_NODE_HOST, h});
  for (const char *s : {"S1", "S2", "T"}) nodes.push_back({s, QUENZA_NODE_SWITCH, ""});
  return topology_text(nodes,
                       {{"h1", "S1"},
                        {"h2", "S1"},
                        {"h3", "S2"},
                        {"h4", "S2"},
                        {"h5", "S2"},
                        {"S1", "T"},
                        {"S2", "T"}},
                       hw_dir);
}

HwlocTopology synthetic_host(const std::string &description,
                             const std::vector<unsigned> &keep_pus) {
  hwloc_topology_t raw = nullptr;
  hwloc_topology_init(&raw);
  HwlocTopology topology(raw);
  // EXPECT rather than ASSERT, so a bad description fails the test but the topology is still
  // returned.
  EXPECT_EQ(hwloc_topology_set_synthetic(raw, description.c_str()), 0) << description;
  hwloc_topology_set_all_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_STRUCTURE);
  hwloc_topology_set_io_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_NONE);
  EXPECT_EQ(hwloc_topology_load(raw), 0) << description;
  // Restriction runs after loading, since it works on the loaded objects.
  if (!keep_pus.empty()) {
    hwloc_bitmap_t set = hwloc_bitmap_alloc();
    for (unsigned pu : keep_pus) hwloc_bitmap_set(set, pu);
    EXPECT_EQ(hwloc_topology_restrict(raw, set, 0), 0) << description;
    hwloc_bitmap_free(set);
  }
  return topology;
}

void write_host_xml(hwloc_topology_t topology, const std::string &path) {
  EXPECT_EQ(hwloc_topology_export_xml(topology, path.c_str(), 0), 0) << path;
}

}  // namespace quenza::test
