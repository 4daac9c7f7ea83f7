// A host's slot tree: its hwloc levels below the root as a balanced tree
// whose leaves are the host's processing units (PUs), with the maps between
// PU OS indexes and slot-tree leaves; and the joining of a switch tree with a
// slot tree.
#include <hwloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "complete_tree.h"
#include "out_of_memory.h"
#include "quenza.h"

namespace {

// Level k lists, for each object at hwloc depth k in logical order, its
// number of children. An object without children (a package whose PUs were
// all taken away but which keeps its memory) stands as 0, so that each list
// keeps one entry per object of its level.
std::vector<std::vector<int32_t>> arity_lists(hwloc_topology_t topo, int levels) {
  std::vector<std::vector<int32_t>> lists(levels);
  for (int k = 0; k < levels; ++k) {
    int count = hwloc_get_nbobjs_by_depth(topo, k);
    for (int i = 0; i < count; ++i)
      lists[k].push_back(static_cast<int32_t>(hwloc_get_obj_by_depth(topo, k, i)->arity));
  }
  return lists;
}

std::unique_ptr<quenza_arch_tree_t> tree_of(const std::vector<std::vector<int32_t>> &lists) {
  auto tree = std::make_unique<quenza_arch_tree_t>();
  tree->num_levels = static_cast<int32_t>(lists.size());
  int32_t cost = 1;
  tree->cost.assign(lists.size(), 0);
  for (std::size_t k = lists.size(); k-- > 0;) {
    tree->cost[k] = cost;
    cost *= 3;
  }
  for (const auto &list : lists)
    tree->degrees.push_back(list.empty() ? 0 : *std::max_element(list.begin(), list.end()));
  return tree;
}

int no_slot_tree(const quenza_arch_node_t *node, const char *why) {
  std::fprintf(stderr, "Error: host %s: %s\n", node->name ? node->name : "", why);
  return -1;
}

// One PU's OS index sizes os_to_leaf, so a map may ask for billions of
// entries: running out of memory for it names the host and the size.
void size_slot_map(std::vector<int32_t> &map, std::size_t entries, const quenza_arch_node_t &node) {
  try {
    map.assign(entries, -1);
  } catch (const std::bad_alloc &) {
    throw quenza::OutOfMemory("the slot maps of host %s (%zu entries)", node.name ? node.name : "",
                              entries);
  }
}

}  // namespace

extern "C" {

int quenza_arch_node_build_slot_tree(quenza_arch_node_t *node) {
  return quenza::exit_on_oom([&] {
    hwloc_topology_t topo = node->node ? node->node->hwloc_topo : nullptr;
    if (!topo) return no_slot_tree(node, "no hardware topology");
    const int depth = hwloc_topology_get_depth(topo);
    if (depth < 2) return no_slot_tree(node, "its hardware topology has no level below its root");

    auto lists = arity_lists(topo, depth - 1);
    auto tree = tree_of(lists);
    // leaf_to_os and the leaf numbers are sized by an int: a host whose
    // fullest objects fan out widely at every level can have far more leaves
    // than PUs.
    if (quenza::complete_tree_num_leaves(tree->degrees) > INT32_MAX)
      return no_slot_tree(node, "its slot tree has more leaves than an int counts");
    std::vector<unsigned> os_indexes;  // of the PUs, in logical order
    for (int i = 0, n = hwloc_get_nbobjs_by_depth(topo, depth - 1); i < n; ++i)
      os_indexes.push_back(hwloc_get_obj_by_depth(topo, depth - 1, i)->os_index);
    auto leaves = quenza::complete_tree_leaves(*tree, lists, static_cast<int>(os_indexes.size()));
    if (!leaves) return no_slot_tree(node, "its hardware topology is not a tree of levels");

    // The maps are indexed by OS index and sized by num_slots, an int32: a PU
    // that an XML file gives no OS index (hwloc's unknown index, the largest
    // unsigned) or one beyond that range would make them wrap.
    const unsigned max_os = *std::max_element(os_indexes.begin(), os_indexes.end());
    if (max_os >= static_cast<unsigned>(INT32_MAX))
      return no_slot_tree(node, "a PU has no OS index below 2147483647");
    size_slot_map(node->os_to_leaf, std::size_t{max_os} + 1, *node);
    size_slot_map(node->leaf_to_os, quenza_arch_tree_get_num_leaves(tree.get()), *node);
    for (std::size_t i = 0; i < os_indexes.size(); ++i) {
      node->os_to_leaf[os_indexes[i]] = (*leaves)[i];
      node->leaf_to_os[(*leaves)[i]] = static_cast<int32_t>(os_indexes[i]);
    }
    node->num_slots = static_cast<int32_t>(max_os + 1);
    node->slot_tree = std::move(tree);
    return 0;
  });
}

quenza_arch_tree_t *quenza_arch_tree_merge(const quenza_arch_tree_t *switch_tree,
                                           const quenza_arch_tree_t *slot_tree) {
  if (slot_tree->num_levels < 1) return nullptr;  // its top cost scales the switch levels
  return quenza::exit_on_oom([&] {
    auto merged = new quenza_arch_tree_t;
    merged->num_levels = switch_tree->num_levels + slot_tree->num_levels;
    merged->degrees = switch_tree->degrees;
    merged->degrees.insert(merged->degrees.end(), slot_tree->degrees.begin(),
                           slot_tree->degrees.end());
    for (int32_t c : switch_tree->cost) merged->cost.push_back(c * slot_tree->cost[0] * 10);
    merged->cost.insert(merged->cost.end(), slot_tree->cost.begin(), slot_tree->cost.end());
    return merged;
  });
}

}  // extern "C"
