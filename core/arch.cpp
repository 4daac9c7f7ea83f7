// The architecture of a partition: its records and its build from the
// environment (the topology file and the partition to use).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "out_of_memory.h"
#include "quenza.h"
#include "switch_tree.h"

namespace {

// "\tIt can be: a, b\n"; nothing follows the prefix when there is no name.
void list_partitions(const quenza_topology_t &topology) {
  std::fprintf(stderr, "\tIt can be: ");
  const auto &names = topology.partitions;
  for (std::size_t i = 0; i < names.size(); ++i)
    std::fprintf(stderr, "%s%s", names[i].c_str(), i + 1 < names.size() ? ", " : "\n");
}

// The switch tree of the named partition; -1 with a line when none could be
// made. A node the tree does not reach has been named by the extraction.
int extract(quenza_arch_t &arch, const char *topofile, const char *partition) {
  quenza_topology_t &topology = *arch.topology;
  int index = quenza_topology_find_partition_idx(&topology, partition);
  if (index < 0) {
    std::fprintf(stderr, "Error: %s: no partition is named \"%s\"\n", topofile, partition);
    list_partitions(topology);
    return -1;
  }
  const char *why = nullptr;
  switch (quenza::extract_switch_tree(topology, index, arch)) {
    case quenza::SwitchTreeOutcome::kComplete:
    case quenza::SwitchTreeOutcome::kUnreachedNode:
      return 0;
    case quenza::SwitchTreeOutcome::kNoHost:
      why = "holds no host";
      break;
    case quenza::SwitchTreeOutcome::kNoLevels:
      why = "has no partition link from its hosts to a switch";
      break;
    case quenza::SwitchTreeOutcome::kNotATree:
      why = "does not form levels of switches above its hosts";
      break;
  }
  std::fprintf(stderr, "Error: %s: partition \"%s\" %s\n", topofile, partition, why);
  return -1;
}

// What an earlier build left borrows from the topology about to be replaced.
void forget_resources(quenza_arch_t &arch) {
  arch.hosts_by_name.clear();
  arch.tree.reset();
  arch.leaf_table.clear();
  arch.current_leaves.clear();
  arch.num_current_leaves = 0;
}

}  // namespace

extern "C" {

quenza_arch_t *quenza_arch_construct(void) {
  return quenza::exit_on_oom([] { return new quenza_arch_t; });
}

int quenza_arch_destruct(quenza_arch_t *arch) {
  if (!arch) return 0;
  // The topology goes first, as it always has; the host table's keys are its
  // own copies of the names, so nothing reads the freed names afterwards.
  quenza_topology_destruct(arch->topology.release());
  delete arch;
  return 0;
}

quenza_arch_node_t *quenza_arch_node_construct(void) {
  return quenza::exit_on_oom([] { return new quenza_arch_node_t; });
}

int quenza_arch_node_destruct(quenza_arch_node_t *node) {
  delete node;
  return 0;
}

int quenza_arch_tree_get_num_leaves(const quenza_arch_tree_t *tree) {
  // 32-bit arithmetic, wrapping rather than undefined when it overflows.
  uint32_t leaves = 1;
  for (int32_t l = 0; l < tree->num_levels; ++l) leaves *= static_cast<uint32_t>(tree->degrees[l]);
  return static_cast<int32_t>(leaves);
}

int quenza_arch_tree_destruct(quenza_arch_tree_t *tree) {
  delete tree;
  return 0;
}

int quenza_arch_build(quenza_arch_t *arch, int slots_are_leaves) {
  return quenza::exit_on_oom([&] {
    const char *partition = std::getenv("QUENZA_PARTITION");
    const char *topofile = std::getenv("QUENZA_TOPOFILE");
    if (!topofile) {
      std::fprintf(stderr, "Error: you need to set QUENZA_TOPOFILE in your environment.\n");
      return -1;
    }
    quenza::TopologyPtr read = quenza::construct_topology(topofile);
    if (!read) return -1;
    forget_resources(*arch);
    quenza_topology_t *topology = read.release();
    arch->topology.reset(topology);
    arch->slots_are_leaves = slots_are_leaves;
    if (!partition) {
      std::fprintf(stderr, "Error: you need to set QUENZA_PARTITION in your environment.\n");
      list_partitions(*topology);
      return -1;
    }
    return extract(*arch, topofile, partition);
  });
}

}  // extern "C"
