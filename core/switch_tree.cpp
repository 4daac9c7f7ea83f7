// The switch tree of a partition: how far every partition node lies above
// the hosts (a breadth-first search from all hosts at once), then one walk
// from the first host up to the top that counts the children of every switch
// it meets and lists the hosts in the order of their leaves.
#include "switch_tree.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "complete_tree.h"
#include "optional_text.h"
#include "out_of_memory.h"

// What the extraction notes on a node or an edge while it runs; the object's
// own scratch pointer is kept aside and given back at the end.
struct quenza_arch_level_t {
  // Node: the pass in which the search took it (its distance from the hosts).
  // Edge: the pass of its source when the search took it upwards. -1: neither.
  int32_t level = -1;
  void *saved_scratch = nullptr;
  // The pass whose frontier already holds the node. A node reached by several
  // edges in one pass is queued once: taking it again would change nothing.
  int32_t queued = -1;
};

namespace {

using quenza::SwitchTreeOutcome;

class Extraction {
 public:
  Extraction(quenza_topology_t &topology, int partition)
      : topology_(topology), partition_(partition) {}

  SwitchTreeOutcome run(quenza_arch_t &arch) {
    lend_scratch();
    SwitchTreeOutcome outcome = make_tree(arch);
    if (give_back_scratch(outcome == SwitchTreeOutcome::kComplete))
      outcome = SwitchTreeOutcome::kUnreachedNode;
    return outcome;
  }

 private:
  static quenza_arch_level_t &level_of(void *scratch) {
    return *static_cast<quenza_arch_level_t *>(scratch);
  }
  static quenza_arch_level_t &level_of(const quenza_node_t *n) { return level_of(n->scratch); }
  static quenza_arch_level_t &level_of(const quenza_edge_t *e) { return level_of(e->scratch); }

  // A partition edge whose destination lies outside the partition is treated
  // as leaving it.
  bool usable(quenza_edge_t *e) const {
    return quenza_edge_is_in_partition(e, partition_) && members_.count(e->dest) != 0;
  }
  bool is_host(const quenza_node_t *n) const { return n->type == QUENZA_NODE_HOST; }

  template <typename Object>
  void lend(Object *o) {
    records_.push_back(std::make_unique<quenza_arch_level_t>());
    records_.back()->saved_scratch = o->scratch;
    o->scratch = records_.back().get();
  }

  void lend_scratch() {
    for (quenza_node_t *n : topology_.nodes) {
      if (!quenza_node_is_in_partition(n, partition_)) continue;
      nodes_.push_back(n);
      members_.insert(n);
      lend(n);
      for (quenza_edge_t *e : n->edges) lend(e);
      if (is_host(n)) frontier_.push_back(n);
    }
  }

  // Writes the one line about an unreached node when the tree is otherwise
  // complete. True when it did.
  bool give_back_scratch(bool tell_unreached) {
    bool told = false;
    for (quenza_node_t *n : nodes_) {
      if (tell_unreached && !told && level_of(n).level == -1) {
        std::printf("The node %s was not browsed\n", quenza::text_or_null(n->description));
        told = true;
      }
      n->scratch = level_of(n).saved_scratch;
      for (quenza_edge_t *e : n->edges) e->scratch = level_of(e).saved_scratch;
    }
    records_.clear();
    return told;
  }

  SwitchTreeOutcome make_tree(quenza_arch_t &arch) {
    if (frontier_.empty()) return SwitchTreeOutcome::kNoHost;
    if (!search()) return SwitchTreeOutcome::kNotATree;
    if (passes_ < 2) return SwitchTreeOutcome::kNoLevels;
    if (!walk()) return SwitchTreeOutcome::kNotATree;
    auto tree = tree_of_levels();
    if (!tree) return SwitchTreeOutcome::kNotATree;
    auto leaves =
        quenza::complete_tree_leaves(*tree, arity_lists_, static_cast<int>(hosts_.size()));
    if (!leaves) return SwitchTreeOutcome::kNotATree;
    add_arch_nodes(arch, *leaves);
    arch.tree = std::move(tree);
    return SwitchTreeOutcome::kComplete;
  }

  // False on a level conflict: a partition edge joins two nodes at the same
  // distance from the hosts.
  bool search() {
    for (quenza_node_t *h : frontier_) level_of(h).queued = 0;
    int32_t pass = 0;
    for (; !frontier_.empty(); ++pass) {
      std::vector<quenza_node_t *> next;
      for (quenza_node_t *n : frontier_) {
        quenza_arch_level_t &level = level_of(n);
        if (level.level != -1 && level.level != pass) return false;
        level.level = pass;
        for (quenza_edge_t *e : n->edges) {
          if (!usable(e)) continue;
          quenza_arch_level_t &dest = level_of(e->dest);
          if (dest.level != -1) continue;
          level_of(e).level = pass;
          if (dest.queued == pass + 1) continue;
          dest.queued = pass + 1;
          next.push_back(e->dest);
        }
      }
      frontier_.swap(next);
    }
    passes_ = pass;
    return true;
  }

  // The count of a node's children goes to its tree level's arity list.
  bool record(const quenza_node_t *n, int32_t count) {
    int32_t t = passes_ - 1 - level_of(n).level;
    if (t < 0 || t >= passes_ - 1) return false;
    arity_lists_[t].push_back(count);
    degrees_[t] = std::max(degrees_[t], count);
    return true;
  }

  // The walk starts at the first host that a partition edge leads upwards
  // from, on the first such edge.
  quenza_edge_t *first_climb() {
    for (quenza_node_t *n : nodes_) {
      if (!is_host(n)) continue;
      for (quenza_edge_t *e : n->edges)
        if (usable(e) && level_of(e).level != -1) {
          hosts_.push_back(n);
          return e;
        }
    }
    return nullptr;
  }

  // Climbs from the first host to the top and walks, depth first, every
  // subtree below the climb not yet seen. A subtree is reached through the
  // edges that the search did not take upwards.
  bool walk() {
    arity_lists_.assign(passes_ - 1, {});
    degrees_.assign(passes_ - 1, 0);
    std::vector<quenza_edge_t *> stack;
    quenza_edge_t *climb = first_climb();
    while (!stack.empty() || climb) {
      if (!stack.empty()) {
        quenza_node_t *n = stack.back()->dest;
        stack.pop_back();
        if (!descend(n, stack)) return false;
      } else {
        climb = climb_to(climb, stack);
        if (failed_) return false;
      }
    }
    return true;
  }

  // A host joins the host list; any other node's downward edges go on the
  // stack and their number is its count of children.
  bool descend(quenza_node_t *n, std::vector<quenza_edge_t *> &stack) {
    if (is_host(n)) {
      hosts_.push_back(n);
      return true;
    }
    int32_t count = 0;
    for (quenza_edge_t *e : n->edges)
      if (usable(e) && level_of(e).level == -1) {
        stack.push_back(e);
        ++count;
      }
    return record(n, count);
  }

  // Counts the children of the node `climb` leads to (the one it came from
  // included), stacks the others, and answers the edge to climb next: the
  // last edge the search took upwards from there, or null at the top.
  quenza_edge_t *climb_to(quenza_edge_t *climb, std::vector<quenza_edge_t *> &stack) {
    quenza_node_t *u = climb->dest;
    quenza_edge_t *next = nullptr;
    int32_t count = 0;
    for (quenza_edge_t *e : u->edges) {
      if (!usable(e)) continue;
      if (e->dest == climb->node) {
        ++count;
      } else if (level_of(e).level == -1) {
        stack.push_back(e);
        ++count;
      } else {
        next = e;
      }
    }
    if (!record(u, count)) failed_ = true;
    return next;
  }

  // Level t costs 2^(levels - 1 - t). Null when a level has no child or the
  // complete tree would have more leaves than an int counts.
  std::unique_ptr<quenza_arch_tree_t> tree_of_levels() const {
    auto tree = std::make_unique<quenza_arch_tree_t>();
    tree->num_levels = passes_ - 1;
    tree->degrees = degrees_;
    if (std::ranges::any_of(degrees_, [](int32_t d) { return d < 1; }) ||
        quenza::complete_tree_num_leaves(degrees_) > INT32_MAX)
      return nullptr;
    tree->cost.assign(tree->num_levels, 0);
    int32_t cost = 1;
    for (int t = tree->num_levels - 1; t >= 0; --t) {
      tree->cost[t] = cost;
      cost *= 2;
    }
    return tree;
  }

  void add_arch_nodes(quenza_arch_t &arch, const std::vector<int32_t> &leaves) {
    arch.hosts_by_name.clear();
    for (std::size_t h = 0; h < hosts_.size(); ++h) {
      std::unique_ptr<quenza_arch_node_t> node(quenza_arch_node_construct());
      const char *name = hosts_[h]->hostname ? hosts_[h]->hostname->c_str() : "";
      node->name = name;
      node->node = hosts_[h];
      node->switch_leaf = leaves[h];
      arch.hosts_by_name.append(name, std::move(node));
    }
  }

  quenza_topology_t &topology_;
  const int partition_;
  std::vector<std::unique_ptr<quenza_arch_level_t>> records_;
  std::vector<quenza_node_t *> nodes_;  // the partition nodes, in table order
  std::unordered_set<const quenza_node_t *> members_;
  std::vector<quenza_node_t *> frontier_;
  int32_t passes_ = 0;
  std::vector<std::vector<int32_t>> arity_lists_;  // one per tree level, the top first
  std::vector<int32_t> degrees_;
  std::vector<quenza_node_t *> hosts_;  // in the order of their leaves
  bool failed_ = false;                 // the walk met a node off the levels
};

}  // namespace

namespace quenza {

SwitchTreeOutcome extract_switch_tree(quenza_topology_t &topology, int partition,
                                      quenza_arch_t &arch) {
  arch.type = 0;
  return Extraction(topology, partition).run(arch);
}

}  // namespace quenza

extern "C" {

int quenza_arch_extract_tree(quenza_topology_t *topology, int partition, quenza_arch_t *arch) {
  return quenza::exit_on_oom([&] {
    return quenza::extract_switch_tree(*topology, partition, *arch) ==
                   quenza::SwitchTreeOutcome::kComplete
               ? 0
               : -1;
  });
}

}  // extern "C"
