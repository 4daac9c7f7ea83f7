/*
 * Builders that add hosts, switches and edges to a Fabric, each in partition 0 unless told
 * otherwise, and worked_example, which lays out the two-switch cluster that the architecture tests
 * build on.
 */
#include "arch_test_support.h"

namespace quenza::test {

void host(Fabric &f, const std::string &id, std::vector<int32_t> partitions) {
  f.node(id, QUENZA_NODE_HOST, std::move(partitions), id);
}

void sw(Fabric &f, const std::string &id, std::vector<int32_t> partitions) {
  f.node(id, QUENZA_NODE_SWITCH, std::move(partitions));
}

void edges(Fabric &f, const std::string &from, const std::vector<std::string> &to,
           std::vector<int32_t> partitions) {
  // Both ends are looked up with at, so they must already be added; every edge gets weight 1.0.
  for (const auto &t : to) f.edge(f.at(from), f.at(t), 1.0f, partitions);
}

void worked_example(Fabric &f) {
  f.topology().partitions = {"p", "q"};
  for (const char *h : {"h1", "h2", "h3", "h4", "h5"}) host(f, h);
  for (const char *s : {"S1", "S2", "T"}) sw(f, s);
  edges(f, "h1", {"S1"});
  edges(f, "h2", {"S1"});
  for (const char *h : {"h3", "h4", "h5"}) edges(f, h, {"S2"});
  // Links are entered from both ends, so each switch's table lists T and its hosts.
  edges(f, "S1", {"T", "h1", "h2"});
  edges(f, "S2", {"T", "h3", "h4", "h5"});
  edges(f, "T", {"S1", "S2"});
}

}  // namespace quenza::test
