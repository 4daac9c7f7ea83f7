/*
 * Builds topologies in memory the way the reader does. Nodes go to the end of the node table, and
 * named nodes also go to the host-name table. Each edge goes to the end of its source's edge
 * table, and the topology owns the edge's new physical links. connect turns a short text into
 * calls of edge, and every node it names must already exist.
 */
#include "test_fabric.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace quenza::test {

Fabric::Fabric() : topology_(std::make_unique<quenza_topology_t>()) {
  topology_->topology_path.reset(strdup("fabric.topo"));
}

quenza_node_t *Fabric::node(const std::string &id, quenza_node_type_t type,
                            std::vector<int32_t> partitions, const std::string &hostname) {
  std::unique_ptr<quenza_node_t> node(quenza_node_construct());
  node->physical_id = id;
  node->type = type;
  node->partitions = std::move(partitions);
  // The extraction's unreached-node message prints this description, hence "node U".
  node->description = "node " + id;
  node->hostname = hostname;
  quenza_node_t *added = topology_->nodes.append(id, std::move(node));
  // Switches, with no host name, stay out of the host-name table.
  if (!hostname.empty()) topology_->nodes_by_hostname.append(hostname, added);
  return added;
}

quenza_node_t *Fabric::at(const std::string &id) const {
  quenza_node_t *found = topology_->nodes.find(id);
  EXPECT_NE(found, nullptr) << "no node " << id;
  return found;
}

quenza_edge_t *Fabric::edge(quenza_node_t *from, quenza_node_t *to, float gbits,
                            std::vector<int32_t> partitions, int links) {
  std::unique_ptr<quenza_edge_t> edge(quenza_edge_construct());
  edge->node = from;
  edge->dest = to;
  edge->gbits = gbits;
  edge->partitions = std::move(partitions);
  for (int i = 0; i < links; ++i) {
    std::unique_ptr<quenza_physical_link_t> link(quenza_physical_link_construct());
    link->src = from;
    link->dest = to;
    // The edge's bandwidth is split evenly: 1.0 over 2 links gives 0.5 each.
    link->gbits = gbits / links;
    int32_t id = link->id;
    quenza_physical_link_t *added = topology_->physical_links.append(id, std::move(link));
    from->physical_links.push_back(added);
    edge->physical_links.push_back(added);
  }
  return from->edges.append(to, std::move(edge));
}

void Fabric::connect(const std::string &pairs) {
  std::istringstream in(pairs);
  for (std::string pair; in >> pair;) {
    // Finds the first '-' or '>'. For "S1>T" the mark is 2, which gives S1, T and one edge.
    size_t mark = pair.find_first_of("->");
    quenza_node_t *a = at(pair.substr(0, mark));
    quenza_node_t *b = at(pair.substr(mark + 1));
    edge(a, b);
    if (pair[mark] == '-') edge(b, a);
  }
}

void Fabric::sort_edges() {
  for (quenza_node_t *node : topology_->nodes)
    node->edges.stable_sort([](const quenza_edge_t *a, const quenza_edge_t *b) {
      return a->dest->physical_id < b->dest->physical_id;
    });
}

}  // namespace quenza::test
