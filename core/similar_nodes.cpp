// Folding interchangeable nodes into virtual nodes.
//
// Nodes other than hosts whose edges lead to the same nodes in the same order
// are twins. Each group of twins becomes one virtual node at the end of the
// node table: it owns the twins as sub-nodes and has one edge to each common
// neighbour, carrying the links, bandwidth and partitions of all the twins'
// edges to it. Each neighbour's edges to the twins give way to one edge to the
// virtual node, which owns them as sub-edges. The twins' own edge tables are
// left as they were, so a drawing can still show the level below.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "optional_text.h"
#include "out_of_memory.h"
#include "quenza.h"

namespace {

// Process-wide and never reset: the virtual nodes of every topology that a
// process reads have distinct names.
int32_t next_virtual_number = 0;

using Group = std::vector<quenza_node_t *>;  // first member first

template <typename T>
void append(std::vector<T> &to, const std::vector<T> &from) {
  to.insert(to.end(), from.begin(), from.end());
}

// The nodes other than hosts as they stood before any group was merged, with
// their destination lists side by side in one array.
struct Snapshot {
  std::vector<quenza_node_t *> nodes;  // in node-table order
  std::vector<std::size_t> starts;     // node i's list is dests[starts[i], starts[i + 1])
  std::vector<quenza_node_t *> dests;  // in edge-table order

  explicit Snapshot(const quenza_topology_t &topology) {
    for (quenza_node_t *node : topology.nodes) {
      if (node->type == QUENZA_NODE_HOST) continue;
      nodes.push_back(node);
      starts.push_back(dests.size());
      // A table is keyed by its edges' destinations: reading the keys, which
      // lie side by side, spares a visit to every edge record.
      for (auto edge = node->edges.begin(); edge != node->edges.end(); ++edge)
        dests.push_back(edge.key());
    }
    starts.push_back(dests.size());
  }

  std::span<quenza_node_t *const> list(std::size_t i) const {
    return {dests.data() + starts[i], dests.data() + starts[i + 1]};
  }

  uint64_t hash(std::size_t i) const {
    uint64_t h = starts[i + 1] - starts[i];
    for (quenza_node_t *node : list(i)) {
      h ^= reinterpret_cast<uintptr_t>(node);
      h *= 0x9e3779b97f4a7c15ULL;
      h ^= h >> 29;
    }
    return h;
  }

  bool same(std::size_t i, std::size_t j) const {
    std::span<quenza_node_t *const> a = list(i), b = list(j);
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
};

// For each candidate, the number of its group: groups are numbered in the
// order of their first member. One open-addressing table of first members,
// looked up once per candidate.
std::vector<uint32_t> group_numbers(const Snapshot &snapshot, uint32_t &count) {
  const std::size_t n = snapshot.nodes.size();
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  struct Slot {
    uint32_t first = UINT32_MAX;  // the group's first member
    uint32_t group = 0;
    uint64_t hash = 0;
  };
  std::vector<Slot> slots(size);
  std::vector<uint32_t> numbers(n);
  count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    uint64_t h = snapshot.hash(i);
    std::size_t at = h & (size - 1);
    while (slots[at].first != UINT32_MAX &&
           !(slots[at].hash == h && snapshot.same(slots[at].first, i)))
      at = (at + 1) & (size - 1);
    if (slots[at].first == UINT32_MAX) slots[at] = Slot{uint32_t(i), count++, h};
    numbers[i] = slots[at].group;
  }
  return numbers;
}

// Twins are the candidates with equal destination lists. Groups come in the
// order of their first member's place in the node table, further members in
// table order, as one pass comparing every pair would give them; one look-up
// per candidate keeps the cost linear in the fabric's size. Matching looks
// only at the snapshot, so the groups do not depend on the merging of
// earlier ones.
std::vector<Group> find_twin_groups(const quenza_topology_t &topology) {
  const Snapshot snapshot(topology);
  uint32_t count = 0;
  const std::vector<uint32_t> numbers = group_numbers(snapshot, count);
  std::vector<uint32_t> sizes(count, 0);
  for (uint32_t number : numbers) ++sizes[number];
  // Lone candidates make no group; the others keep their numbers' order.
  std::vector<uint32_t> index(count, UINT32_MAX);
  std::vector<Group> groups;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    uint32_t number = numbers[i];
    if (sizes[number] < 2) continue;
    if (index[number] == UINT32_MAX) {
      index[number] = uint32_t(groups.size());
      groups.emplace_back().reserve(sizes[number]);
    }
    groups[index[number]].push_back(snapshot.nodes[i]);
  }
  return groups;
}

bool report_two_edges(const quenza_topology_t &topology, const quenza_node_t &from,
                      const quenza_node_t &to) {
  const char *path = topology.topology_path ? topology.topology_path.get() : "(null)";
  std::fprintf(stderr, "Error: %s: node %s has two edges to node %s\n", path,
               from.physical_id.c_str(), to.physical_id.c_str());
  return true;
}

template <typename Iterator>
bool occurs_before(Iterator from, Iterator to, const quenza_node_t *dest) {
  for (; from != to; ++from)
    if (from.key() == dest) return true;
  return false;
}

// Merging folds exactly one edge per direction between a twin and each of its
// neighbours; a second one would be folded twice, or left behind pointing at
// a node that has left the table. Checked before anything changes. The check
// reads only the tables' keys, which are the edges' destinations and lie side
// by side, so it visits no edge record and allocates nothing per edge; edge
// tables are keyed by destination, so a neighbour of thousands of twins is
// not scanned once for each of them. Twins share their destination list, so a
// repeated destination shows in the group's first member or in none.
bool has_unfoldable_edges(const quenza_topology_t &topology, const std::vector<Group> &groups) {
  for (const Group &group : groups) {
    for (quenza_node_t *member : group) {
      const bool first = member == group.front();
      const auto begin = member->edges.begin();
      for (auto edge = begin; edge != member->edges.end(); ++edge) {
        quenza_node_t *dest = edge.key();
        if (!dest) continue;
        // Reported at the destination's second occurrence.
        if (first && member->edges.count(dest) > 1 && occurs_before(begin, edge, dest))
          return report_two_edges(topology, *member, *dest);
        if (dest->edges.count(member) > 1) return report_two_edges(topology, *dest, *member);
      }
    }
  }
  return false;
}

// Edge tables that the merging walks can grow or shrink under it (a node with
// an edge to itself is its own neighbour), so it walks copies, made into a
// buffer that serves a whole group.
void copy_edges(const quenza_node_t &node, std::vector<quenza_edge_t *> &edges) {
  edges.clear();
  for (quenza_edge_t *edge : node.edges) edges.push_back(edge);
}

quenza_edge_t *add_edge(quenza_node_t &from, quenza_node_t &to) {
  std::unique_ptr<quenza_edge_t> edge(quenza_edge_construct());
  if (!edge) throw std::bad_alloc();
  edge->node = &from;
  edge->dest = &to;
  return from.edges.append(&to, std::move(edge));
}

// Moves `reverse` out of `owner`'s edge table into `into`'s sub-edges. An edge
// that is no longer in the table has been folded already and cannot be owned
// twice.
int fold_into(quenza_edge_t *into, quenza_node_t &owner, quenza_edge_t *reverse) {
  if (!into || !reverse || into == reverse) return -1;
  std::unique_ptr<quenza_edge_t> owned = owner.edges.take(reverse->dest, reverse);
  if (!owned) return -1;
  quenza_edge_merge(into, owned.release(), 1);  // both exist and differ: cannot fail
  return 0;
}

// Moves a member out of the node table under its virtual node at once, so that
// it has exactly one owner whichever step fails next.
void adopt(quenza_topology_t &topology, quenza_node_t &virtual_node, quenza_node_t *member) {
  append(virtual_node.physical_links, member->physical_links);
  std::unique_ptr<quenza_node_t> owned = topology.nodes.take(member->physical_id, member);
  assert(owned);
  virtual_node.subnodes.push_back(std::move(owned));
  append(virtual_node.partitions, member->partitions);
}

// The virtual node goes into the table before any rewiring, so that the
// topology owns it even when the group fails half-way.
quenza_node_t &start_virtual_node(quenza_topology_t &topology, const Group &group) {
  quenza_node_t *first = group.front();
  std::unique_ptr<quenza_node_t> owned(quenza_node_construct());
  if (!owned) throw std::bad_alloc();
  owned->physical_links.reserve(first->physical_links.size() * group.size());
  owned->partitions.reserve(first->partitions.size() * group.size());
  owned->subnodes.reserve(group.size());
  quenza_node_make_virtual_id(&owned->physical_id);
  owned->type = first->type;
  owned->description = owned->physical_id;
  std::string key = owned->physical_id;
  quenza_node_t &virtual_node = *topology.nodes.append(std::move(key), std::move(owned));
  adopt(topology, virtual_node, first);
  return virtual_node;
}

// One edge from the virtual node to each neighbour of the first member and one
// back, which takes the neighbour's edge to the member as its first sub-edge.
// The pairs take consecutive ids, outgoing first. `out_edges` receives the
// virtual node's edges in table order; nothing else changes that table while
// the group is merged. Each list is sized for the whole group at once.
int rewire_first_member(quenza_node_t &virtual_node, quenza_node_t &first, std::size_t members,
                        std::vector<quenza_edge_t *> &out_edges) {
  std::vector<quenza_edge_t *> first_edges;
  copy_edges(first, first_edges);
  out_edges.clear();
  for (quenza_edge_t *edge : first_edges) {
    if (!edge->dest) return -1;
    quenza_node_t &neighbour = *edge->dest;
    quenza_edge_t *out = add_edge(virtual_node, neighbour);
    out->physical_links.reserve(edge->physical_links.size() * members);
    out->partitions.reserve(edge->partitions.size() * members);
    quenza_edge_merge(out, edge, 0);
    out_edges.push_back(out);
    quenza_edge_t *in = add_edge(neighbour, virtual_node);
    in->reverse = out;
    out->reverse = in;
    if (edge->reverse) {
      in->physical_links.reserve(edge->reverse->physical_links.size() * members);
      in->partitions.reserve(edge->reverse->partitions.size() * members);
    }
    in->subedges.reserve(members);
    if (fold_into(in, neighbour, edge->reverse) != 0) return -1;
  }
  return 0;
}

// A further member's edges go into the virtual node's edges by position: the
// members' tables were sorted and rewired alike, so positions line up.
int merge_member(quenza_node_t &virtual_node, const std::vector<quenza_edge_t *> &virtual_edges,
                 quenza_node_t &member, std::vector<quenza_edge_t *> &member_edges) {
  copy_edges(member, member_edges);
  for (size_t i = 0; i < member_edges.size(); ++i) {
    if (i >= virtual_edges.size()) return -1;
    quenza_edge_t *edge = member_edges[i];
    quenza_edge_merge(virtual_edges[i], edge, 0);
    if (!edge->dest) return -1;
    quenza_node_t &neighbour = *edge->dest;
    if (fold_into(neighbour.edges.find(&virtual_node), neighbour, edge->reverse) != 0) return -1;
  }
  return 0;
}

int merge_group(quenza_topology_t &topology, const Group &group) {
  quenza_node_t *first = group.front();
  quenza_node_t &virtual_node = start_virtual_node(topology, group);
  std::vector<quenza_edge_t *> virtual_edges, member_edges;
  if (rewire_first_member(virtual_node, *first, group.size(), virtual_edges) != 0) return -1;
  std::printf("First node found: %s (%s)\n", quenza::text_or_null(first->description),
              first->physical_id.c_str());
  for (size_t i = 1; i < group.size(); ++i) {
    quenza_node_t *member = group[i];
    adopt(topology, virtual_node, member);
    if (merge_member(virtual_node, virtual_edges, *member, member_edges) != 0) return -1;
    std::printf("\t node found: %s (%s)\n", quenza::text_or_null(member->description),
                member->physical_id.c_str());
  }
  return 0;
}

}  // namespace

extern "C" {

int quenza_topology_merge_similar_nodes(quenza_topology_t *topology) {
  if (!topology) return -1;
  return quenza::exit_on_oom([&] {
    std::vector<Group> groups = find_twin_groups(*topology);
    if (has_unfoldable_edges(*topology, groups)) return -1;
    for (const Group &group : groups)
      if (merge_group(*topology, group) != 0) return -1;
    return 0;
  });
}

int quenza_node_make_virtual_id(std::string *id) {
  char text[20];
  std::snprintf(text, sizeof text, "virtual%d", next_virtual_number++);
  if (id) quenza::exit_on_oom([&] { *id = text; });
  return 0;
}

}  // extern "C"
