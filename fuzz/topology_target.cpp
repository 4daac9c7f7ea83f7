// The topology reader on arbitrary file contents. The scratch directory holds
// a hardware directory "hw" with one host made by hwloc, so that a hardware
// line naming it passes and the reader goes on to the nodes and edges.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "hwloc_fixtures.h"
#include "quenza.h"
#include "scratch_dir.h"

namespace {

volatile std::size_t sink;

// Reads through every pointer the graph borrows, so that one left pointing
// at a freed record shows up before the destructor, which follows only the
// pointers that own.
std::size_t touch_link(const quenza_physical_link_t *link) {
  if (!link) return 0;
  return link->id + link->src->physical_id.size() + link->dest->physical_id.size();
}

std::size_t touch_edge(const quenza_edge_t &edge) {
  std::size_t sum = edge.node->physical_id.size() + edge.dest->physical_id.size();
  sum += edge.reverse ? edge.reverse->id : 0;
  for (const quenza_physical_link_t *link : edge.physical_links) sum += touch_link(link);
  for (const auto &sub : edge.subedges) sum += touch_edge(*sub);
  return sum;
}

std::size_t touch_node(const quenza_node_t &node) {
  std::size_t sum = 0;
  for (const quenza_edge_t *edge : node.edges) sum += touch_edge(*edge);
  for (const quenza_physical_link_t *link : node.physical_links) sum += touch_link(link);
  for (const quenza_path_t *path : node.paths)
    for (const quenza_physical_link_t *link : path->links) sum += touch_link(link);
  for (const auto &sub : node.subnodes) sum += touch_node(*sub);
  return sum;
}

std::size_t touch_topology(const quenza_topology_t &topology) {
  std::size_t sum = 0;
  for (const quenza_node_t *node : topology.nodes) sum += touch_node(*node);
  for (const quenza_node_t *node : topology.nodes_by_hostname) sum += node->physical_id.size();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string hw = quenza::fuzz::scratch_dir() + "/hw";
  std::filesystem::create_directory(hw);
  quenza::fixtures::write_host_xml(hw + "/node01.xml", "pack:2 core:2 pu:2", "node01");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = quenza::fuzz::write_scratch_file("topology", data, size);
  // Edge ids then start from 0 for every input, as for a fresh process.
  quenza_edge_reset_uid();
  if (quenza::TopologyPtr topology = quenza::construct_topology(file.c_str()))
    sink = touch_topology(*topology);
  return 0;
}
