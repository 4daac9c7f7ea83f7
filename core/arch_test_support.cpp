#include "arch_test_support.h"

#include <gtest/gtest.h>

namespace quenza::test {

Fabric::Fabric() : topology_(new quenza_topology_t) { topology_->partitions = {"p", "q"}; }

void Fabric::host(const std::string &id, std::vector<int32_t> partitions) {
  add(id, QUENZA_NODE_HOST, std::move(partitions))->hostname = id;
}

void Fabric::sw(const std::string &id, std::vector<int32_t> partitions) {
  add(id, QUENZA_NODE_SWITCH, std::move(partitions));
}

void Fabric::edges(const std::string &from, const std::vector<std::string> &to,
                   std::vector<int32_t> partitions) {
  quenza_node_t *src = topology_->nodes.find(from);
  for (const auto &t : to) {
    auto e = std::make_unique<quenza_edge_t>();
    quenza_node_t *dest = topology_->nodes.find(t);
    e->node = src;
    e->dest = dest;
    e->partitions = partitions;
    src->edges.append(dest, std::move(e));
  }
}

quenza_node_t *Fabric::add(const std::string &id, quenza_node_type_t type,
                           std::vector<int32_t> partitions) {
  auto n = std::make_unique<quenza_node_t>();
  n->physical_id = id;
  n->type = type;
  n->description = id;
  n->partitions = std::move(partitions);
  return topology_->nodes.append(id, std::move(n));
}

void worked_example(Fabric &f) {
  for (const char *h : {"h1", "h2", "h3", "h4", "h5"}) f.host(h);
  for (const char *s : {"S1", "S2", "T"}) f.sw(s);
  f.edges("h1", {"S1"});
  f.edges("h2", {"S1"});
  for (const char *h : {"h3", "h4", "h5"}) f.edges(h, {"S2"});
  f.edges("S1", {"T", "h1", "h2"});
  f.edges("S2", {"T", "h3", "h4", "h5"});
  f.edges("T", {"S1", "S2"});
}

HwlocTopology synthetic_host(const std::string &description,
                             const std::vector<unsigned> &keep_pus) {
  hwloc_topology_t raw = nullptr;
  hwloc_topology_init(&raw);
  HwlocTopology topology(raw);
  EXPECT_EQ(hwloc_topology_set_synthetic(raw, description.c_str()), 0) << description;
  hwloc_topology_set_all_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_STRUCTURE);
  hwloc_topology_set_io_types_filter(raw, HWLOC_TYPE_FILTER_KEEP_NONE);
  EXPECT_EQ(hwloc_topology_load(raw), 0) << description;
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
