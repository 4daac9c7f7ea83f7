// Fixtures of the architecture's tests: fabrics built in memory, and hosts'
// hardware made by hwloc itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quenza.h"

namespace quenza::test {

// An in-memory fabric whose edge tables hold exactly the order given. Its
// partitions are "p" (0) and "q" (1).
class Fabric {
 public:
  Fabric();

  void host(const std::string &id, std::vector<int32_t> partitions = {0});
  void sw(const std::string &id, std::vector<int32_t> partitions = {0});
  // Appends to `from`'s edge table one edge to each of `to`, in order.
  void edges(const std::string &from, const std::vector<std::string> &to,
             std::vector<int32_t> partitions = {0});

  quenza_topology_t &topology() { return *topology_; }
  std::unique_ptr<quenza_topology_t> take() { return std::move(topology_); }

 private:
  quenza_node_t *add(const std::string &id, quenza_node_type_t type,
                     std::vector<int32_t> partitions);

  std::unique_ptr<quenza_topology_t> topology_;
};

// Hosts h1, h2 on switch S1 and h3, h4, h5 on S2, both switches on T; every
// node and edge in partition 0. Its switch tree has degrees 2, 3 and puts the
// hosts h1, h2, h5, h4, h3 on leaves 0, 1, 3, 4, 5.
void worked_example(Fabric &fabric);

// A synthetic hwloc topology ("pack:2 core:2 pu:2"), filtered as the hardware
// loader filters what it loads. With `keep_pus` given, restricted to the PUs
// of those OS indexes, which leaves objects with fewer children.
HwlocTopology synthetic_host(const std::string &description,
                             const std::vector<unsigned> &keep_pus = {});

// Writes the topology as hwloc XML to `path`.
void write_host_xml(hwloc_topology_t topology, const std::string &path);

}  // namespace quenza::test
