// Topologies built in memory the way the reader builds them, for the tests of
// the steps that run on a graph: pairing, merging, destruction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quenza.h"

namespace quenza::test {

class Fabric {
 public:
  // The topology's path is "fabric.topo", for the messages that name it.
  Fabric();

  quenza_topology_t &topology() { return *topology_; }
  // Hands the topology over, as a construct would.
  std::unique_ptr<quenza_topology_t> release() { return std::move(topology_); }

  // A node at the end of the node table (and of the host-name table when
  // `hostname` is not empty).
  quenza_node_t *node(const std::string &id, quenza_node_type_t type,
                      std::vector<int32_t> partitions = {}, const std::string &hostname = "");
  // The earliest node of the table with this id; fails the test if none.
  quenza_node_t *at(const std::string &id) const;

  // An edge at the end of `from`'s table, carrying `links` new physical links
  // that the topology owns.
  quenza_edge_t *edge(quenza_node_t *from, quenza_node_t *to, float gbits = 1.0f,
                      std::vector<int32_t> partitions = {}, int links = 1);
  // For each item of a blank-separated list, in order: "A-B" adds one edge
  // each way, "A>B" one edge from A to B.
  void connect(const std::string &pairs);
  // Sorts every node's edges by destination id, as the reader leaves them.
  void sort_edges();

 private:
  std::unique_ptr<quenza_topology_t> topology_;
};

}  // namespace quenza::test
