// quenza: a cluster's network fabric and the hardware inside its hosts.
//
// A topology file describes one fabric subnet: hosts and switches (nodes), the
// directed edges between them with the physical links (cables) each edge
// carries, the partitions every element belongs to, and paths given as lists
// of link numbers. `quenza_topology_construct` reads such a file into a
// `quenza_topology_t`, pairs every edge with the edge that runs the other way,
// and folds switches that lead to exactly the same nodes into one virtual node
// each ("virtual0", "virtual1", ... numbered across the whole process).
//
// Ownership. A topology owns the nodes of its `nodes` table, its physical
// links, its partition names, its hardware topologies and the path string it
// was constructed from. A node owns its edges, sub-nodes and paths; an edge
// owns its sub-edges but not its physical links. Every other pointer in these
// records is borrowed. A node folded into a virtual node has left `nodes` and
// belongs to that virtual node alone, though a host-named one stays listed in
// `nodes_by_hostname`.
//
// Results. Functions return 0 on success and -1 (or the failing callee's
// code) on failure; constructors return NULL on failure. Failures are told as
// one line of text, on standard error unless a function says otherwise. The
// functions are called from one thread: edge ids, link ids and virtual-node
// names come from process-wide counters.
#pragma once

#include <hwloc.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "keyed_table.h"

#define QUENZA_EXPORT __attribute__((visibility("default")))

namespace quenza {

// Releases what came from malloc/strdup.
struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};
// A string that came from malloc/strdup and is released with free().
using MallocedString = std::unique_ptr<char, FreeDeleter>;

struct HwlocTopologyDeleter {
  void operator()(hwloc_topology_t t) const { hwloc_topology_destroy(t); }
};
using HwlocTopology = std::unique_ptr<hwloc_topology, HwlocTopologyDeleter>;

}  // namespace quenza

// ---------------------------------------------------------------------------
// Graph records

using quenza_node_type_t = int32_t;
inline constexpr quenza_node_type_t QUENZA_NODE_HOST = 0;    // "CA"
inline constexpr quenza_node_type_t QUENZA_NODE_SWITCH = 1;  // "SW"
inline constexpr quenza_node_type_t QUENZA_NODE_UNSET = 2;   // before a node line sets it
// A node line may carry any other value; such a node is neither host nor switch.

struct quenza_node_t;
struct quenza_edge_t;

// One cable between a port of one node and a port of another.
struct quenza_physical_link_t {
  quenza_physical_link_t();
  quenza_physical_link_t(const quenza_physical_link_t &) = delete;
  quenza_physical_link_t &operator=(const quenza_physical_link_t &) = delete;

  int32_t id;  // from a process-wide counter; the reader puts the file's number here
  quenza_node_t *src = nullptr;
  quenza_node_t *dest = nullptr;
  int32_t ports[2] = {-1, -1};  // source port, destination port
  std::optional<std::string> width;
  std::optional<std::string> speed;
  quenza_edge_t *edge = nullptr;  // never set by the library
  int32_t reverse_id = -1;        // number of the link running the other way
  quenza_physical_link_t *reverse = nullptr;  // never set by the library
  std::vector<int32_t> partitions;
  float gbits = -1.0f;
  std::optional<std::string> description;
};

// The directed connection from `node` to `dest`.
struct quenza_edge_t {
  quenza_edge_t();
  quenza_edge_t(const quenza_edge_t &) = delete;
  quenza_edge_t &operator=(const quenza_edge_t &) = delete;

  quenza_node_t *dest = nullptr;
  int32_t id;  // from the edge id counter (see quenza_edge_reset_uid)
  quenza_node_t *node = nullptr;
  std::vector<quenza_physical_link_t *> physical_links;  // borrowed from the topology
  float gbits = 0.0f;
  std::vector<int32_t> partitions;  // duplicates possible
  std::vector<std::unique_ptr<quenza_edge_t>> subedges;  // absorbed by quenza_edge_merge
  quenza_edge_t *reverse = nullptr;  // the edge between the same nodes, the other way
  void *scratch = nullptr;
};

// The physical links from a node to one destination id.
struct quenza_path_t {
  quenza_path_t() = default;
  quenza_path_t(const quenza_path_t &) = delete;
  quenza_path_t &operator=(const quenza_path_t &) = delete;

  std::string dest_id;  // at most 19 characters
  std::vector<quenza_physical_link_t *> links;  // null where the file names an unknown link
};

// A host, a switch, or a virtual node standing for a group of twin switches.
struct quenza_node_t {
  quenza_node_t() = default;
  quenza_node_t(const quenza_node_t &) = delete;
  quenza_node_t &operator=(const quenza_node_t &) = delete;

  std::string physical_id;  // at most 19 characters
  int32_t logical_id = -1;
  quenza_node_type_t type = QUENZA_NODE_UNSET;
  std::vector<quenza_physical_link_t *> physical_links;  // leaving this node, borrowed
  std::optional<std::string> description;
  void *scratch = nullptr;  // borrowed by an algorithm while it runs
  // Outgoing edges keyed by destination node; sorted by destination id by the
  // reader, with edges added by the merging after the sorted ones.
  quenza::KeyedTable<quenza_node_t *, std::unique_ptr<quenza_edge_t>> edges;
  std::vector<std::unique_ptr<quenza_node_t>> subnodes;  // members of a virtual node
  quenza::KeyedTable<std::string, std::unique_ptr<quenza_path_t>> paths;  // by dest_id
  std::optional<std::string> hostname;  // null for a virtual node; may be empty
  std::vector<int32_t> partitions;      // indexes into the topology's partition names
  hwloc_topology_t hwloc_topo = nullptr;  // owned by the topology
  int32_t hwloc_topo_idx = -1;
};

// One subnet's graph.
struct quenza_topology_t {
  quenza_topology_t() = default;
  quenza_topology_t(const quenza_topology_t &) = delete;
  quenza_topology_t &operator=(const quenza_topology_t &) = delete;

  quenza::MallocedString topology_path;  // the caller's string, taken over on success
  std::string subnet;
  quenza::KeyedTable<std::string, std::unique_ptr<quenza_node_t>> nodes;  // by physical_id
  quenza::KeyedTable<std::string, quenza_node_t *> nodes_by_hostname;  // non-empty names only
  quenza::KeyedTable<int32_t, std::unique_ptr<quenza_physical_link_t>> physical_links;
  std::vector<std::string> partitions;  // a partition's number is its index
  std::optional<std::string> hwloc_path;  // the file's hardware-directory line; null if empty
  std::vector<std::string> hwloc_topo_names;  // reference topologies, in order of first use
  // One handle per name, null where nothing was loaded, once the loader has
  // found the hardware directory (also when a load then failed); empty
  // before. Readers check an index against its size all the same.
  std::vector<quenza::HwlocTopology> hwloc_topos;
  int32_t type = -1;
};

// ---------------------------------------------------------------------------
// Architecture records
//
// The architecture of one partition: its hosts seen as the leaves of a
// balanced tree of switches (the switch tree) and, once slots are requested,
// the processing units (PUs) inside those hosts as the leaves of one slot tree
// per host joined below the switch tree. An architecture owns its topology,
// its trees, its architecture nodes and its leaf tables; an architecture node
// borrows its host's name and topology node.

// A balanced tree given level by level; level 0 is the top and the leaves lie
// below the last level. Its leaves are numbered from 0, left to right, in the
// complete tree where every node of level l has degrees[l] children.
struct quenza_arch_tree_t {
  int32_t num_levels = 0;
  std::vector<int32_t> degrees;  // num_levels entries: the arity of each level
  std::vector<int32_t> cost;     // num_levels entries: the link cost of each level
};

// One host of the architecture.
struct quenza_arch_node_t {
  quenza_arch_node_t() = default;
  quenza_arch_node_t(const quenza_arch_node_t &) = delete;
  quenza_arch_node_t &operator=(const quenza_arch_node_t &) = delete;

  const char *name = nullptr;     // the topology node's host name, borrowed
  quenza_node_t *node = nullptr;  // the host's topology node, borrowed
  int32_t switch_leaf = 0;        // the host's leaf in the switch tree
  // Highest PU OS index of the host plus one: the length of os_to_leaf; -1
  // until the slot tree is built.
  int32_t num_slots = -1;
  std::vector<int32_t> os_to_leaf;  // PU OS index -> slot-tree leaf; -1 where no PU has the index
  std::vector<int32_t> leaf_to_os;  // slot-tree leaf -> PU OS index; -1 at leaves no PU holds
  std::unique_ptr<quenza_arch_tree_t> slot_tree;
  int32_t num_current_slots = 0;
  std::vector<int32_t> current_slots;  // slot-tree leaves of the host's current slots
  std::vector<int32_t> leaf_ranks;     // slot-tree leaf -> the rank placed there
};

// One leaf of the architecture's tree.
struct quenza_arch_node_slot_t {
  quenza_arch_node_t *node = nullptr;  // the host the leaf belongs to, borrowed
  int32_t slot = -1;                   // -1 for a whole host; else the PU OS index
};

// The architecture of one partition.
struct quenza_arch_t {
  quenza_arch_t() = default;
  quenza_arch_t(const quenza_arch_t &) = delete;
  quenza_arch_t &operator=(const quenza_arch_t &) = delete;

  std::unique_ptr<quenza_topology_t> topology;
  int32_t slots_are_leaves = 0;  // 0: hosts are the leaves; 1: PUs are
  int32_t type = 0;
  // The switch tree; with slots as leaves the resources steps replace it by
  // the switch tree joined with the hosts' slot tree. Null until a switch tree
  // could be made.
  std::unique_ptr<quenza_arch_tree_t> tree;
  // One node per host, in the order of the switch tree's walk (a host under
  // two switches can be listed twice).
  quenza::KeyedTable<std::string, std::unique_ptr<quenza_arch_node_t>> hosts_by_name;
  std::vector<quenza_arch_node_slot_t> leaf_table;  // one entry per leaf of `tree`
  int32_t num_current_leaves = 0;
  std::vector<int32_t> current_leaves;  // the leaves in use
};

extern "C" {

// ---------------------------------------------------------------------------
// Record constructors and destructors. A constructor returns NULL when the
// record cannot be allocated. Destructors free the record and all it owns,
// return 0, and take a record, never NULL; the caller first removes the record
// from any table that holds it.

QUENZA_EXPORT quenza_node_t *quenza_node_construct(void);
QUENZA_EXPORT int quenza_node_destruct(quenza_node_t *node);
// The new edge takes the edge id counter's value; the counter then moves on.
QUENZA_EXPORT quenza_edge_t *quenza_edge_construct(void);
QUENZA_EXPORT int quenza_edge_destruct(quenza_edge_t *edge);
// The new link takes the link counter's value, which nothing resets.
QUENZA_EXPORT quenza_physical_link_t *quenza_physical_link_construct(void);
QUENZA_EXPORT int quenza_physical_link_destruct(quenza_physical_link_t *link);
QUENZA_EXPORT quenza_path_t *quenza_path_construct(void);
QUENZA_EXPORT int quenza_path_destruct(quenza_path_t *path);

// Sets the edge id counter back to 0.
QUENZA_EXPORT void quenza_edge_reset_uid(void);

// Appends `merged`'s links and partition numbers to `into`'s and adds its
// bandwidth. With `keep_as_subedge` non-zero, `into` also takes ownership of
// `merged` as a sub-edge (the caller must have released it from its table).
// -1 when either edge is NULL, or when an edge would be kept as its own
// sub-edge; nothing changes then.
QUENZA_EXPORT int quenza_edge_merge(quenza_edge_t *into, quenza_edge_t *merged,
                                    int keep_as_subedge);

// 1 when the record's partition list holds `partition`, else 0.
QUENZA_EXPORT int quenza_edge_is_in_partition(quenza_edge_t *edge, int partition);
QUENZA_EXPORT int quenza_node_is_in_partition(quenza_node_t *node, int partition);

// Renderings for people. The node and link texts are malloc'd (caller frees;
// NULL when out of memory); the edge text is a constant.
QUENZA_EXPORT const char *quenza_edge_pretty_print(quenza_edge_t *edge);
QUENZA_EXPORT char *quenza_node_pretty_print(quenza_node_t *node);
QUENZA_EXPORT char *quenza_link_pretty_print(quenza_physical_link_t *link);

// ---------------------------------------------------------------------------
// Lines and fields

// Reads one line into the caller's getline buffer (start with NULL and 0) and
// removes its '\n' (a '\r' before it stays). Returns the stored length, or -1
// at end of file or on a read error. A line whose first byte is NUL is left as
// read (it reads as the empty string) and its count is getline's. Running out
// of memory ends the process with exit(-1), after "Error: out of memory" on
// standard error.
QUENZA_EXPORT ssize_t quenza_line_get(char **line, size_t *size, FILE *stream);

// Cuts the next field off the line at `cursor`, writing NUL over the
// separator. Returns the field (possibly empty), or NULL once the line is used
// up, which also leaves the cursor NULL.
QUENZA_EXPORT char *quenza_line_get_next_token(char **cursor, char separator);

// ---------------------------------------------------------------------------
// Topology

// Reads the topology file at `path` (a malloc'd string). On success the
// topology owns `path`; on failure (NULL, with a line on standard error) it
// stays the caller's. A file that cannot be opened gives NULL after the lines
// "Cannot open topology file <path>" and fopen's perror line, with errno
// holding fopen's reason (EINVAL for a NULL path); any other failure leaves
// errno 0.
QUENZA_EXPORT quenza_topology_t *quenza_topology_construct(char *path);

// Frees the topology with all it owns. -1 (with a line) for NULL.
QUENZA_EXPORT int quenza_topology_destruct(quenza_topology_t *topology);

// The number of the first partition named `name`; -1 for a NULL name, -2
// when no partition has it.
QUENZA_EXPORT int quenza_topology_find_partition_idx(quenza_topology_t *topology,
                                                     const char *name);

// strcmp of the two edges' destination ids; both must have a destination.
QUENZA_EXPORT int quenza_edge_compare_dest(const quenza_edge_t *a, const quenza_edge_t *b);

// Gives every edge its reverse edge. 0, or -1 when some edge has none.
QUENZA_EXPORT int quenza_topology_find_reverse_edges(quenza_topology_t *topology);

// Folds every group of non-host nodes with identical destination lists into a
// virtual node; tells each group on standard output. 0, or -1 when an edge it
// needs is missing (no message), or when a group member and a neighbour have
// two edges in one direction between them (one line on standard error, and
// nothing changed). After a failure the topology is only fit for destruction.
QUENZA_EXPORT int quenza_topology_merge_similar_nodes(quenza_topology_t *topology);

// Writes "virtual%d" with the naming counter into `id`, then advances the
// counter. Always 0.
QUENZA_EXPORT int quenza_node_make_virtual_id(std::string *id);

// ---------------------------------------------------------------------------
// Hardware topologies

// Attaches to nodes the hwloc topology of their host, read from the
// topology's hardware directory: "<host>.diff.xml" names a reference topology,
// else "<host>.xml" is its own. Each reference is loaded once. `count` 0 takes
// every node of `nodes` (pass NULL); a positive count the first `count` nodes
// of `nodes_list`. Switches are skipped. Notes go to standard output, hwloc
// failures to standard error. 0, or -1 without a usable hardware directory or
// when hwloc fails to set up or load a reference. A missing or rejected file
// is no failure: the node keeps no hardware topology. Past the directory
// check, `hwloc_topos` holds one entry per name of `hwloc_topo_names` (null
// where nothing was loaded), also after a failure, so that the topology owns
// every loaded topology that a node points to.
QUENZA_EXPORT int quenza_topology_load_hwloc(quenza_topology_t *topology, int count,
                                             quenza_node_t **nodes_list);

// ---------------------------------------------------------------------------
// Architecture
//
// Order of use: quenza_arch_construct (or a record of the caller's own),
// quenza_arch_build, then exactly one of quenza_arch_set_current_resources and
// quenza_arch_set_global_resources, then quenza_arch_destruct (only for a
// record from quenza_arch_construct). Memory handed to a caller to free()
// comes from malloc/strdup.

// A new, empty architecture.
QUENZA_EXPORT quenza_arch_t *quenza_arch_construct(void);

// Frees the architecture with its topology (first: a missing topology is
// reported by quenza_topology_destruct), nodes, trees and tables. Always 0.
QUENZA_EXPORT int quenza_arch_destruct(quenza_arch_t *arch);

// Reads the topology file that QUENZA_TOPOFILE names and extracts the switch
// tree of the partition that QUENZA_PARTITION names, with one architecture
// node per host. `slots_are_leaves` 1 asks the resources steps to extend the
// tree down to the hosts' PUs. 0, or -1 with a line on standard error: a
// variable unset, a topology that cannot be read, a partition the topology
// does not have or that holds no host, or a partition that does not form a
// tree of levels above its hosts. A partition node that no partition edge
// joins to the hosts is named on standard output and the build succeeds.
QUENZA_EXPORT int quenza_arch_build(quenza_arch_t *arch, int slots_are_leaves);

// Makes `arch`'s switch tree and host nodes from the partition numbered
// `partition` of `topology`, borrowing every partition node's and edge's
// scratch pointer while it runs. 0; -1 when the tree could not be made
// (`arch->tree` then stays null) or when a partition node stayed unreached
// (the tree is complete; one line on standard output names the node).
QUENZA_EXPORT int quenza_arch_extract_tree(quenza_topology_t *topology, int partition,
                                           quenza_arch_t *arch);

// A new architecture node with num_slots -1 and nothing else set.
QUENZA_EXPORT quenza_arch_node_t *quenza_arch_node_construct(void);
// Frees the node and what it owns (not its name or topology node). Always 0.
QUENZA_EXPORT int quenza_arch_node_destruct(quenza_arch_node_t *node);

// The number of leaves: the product of the degrees (1 without levels).
QUENZA_EXPORT int quenza_arch_tree_get_num_leaves(const quenza_arch_tree_t *tree);
// Frees the tree. Always 0.
QUENZA_EXPORT int quenza_arch_tree_destruct(quenza_arch_tree_t *tree);

// Places the real leaves of a tree whose nodes may lack children in the
// complete tree of its degrees (`tree` needs a level). `arity_lists` holds
// tree->num_levels lists, the top first: one entry per node of the level, the
// number of its real children, which stand in the next list in the same
// order (leaves at the last level). Missing children are inserted into the
// lists as fake entries (-m: m missing positions). Stores in *leaves a new
// array (the caller's to free()) with the complete-tree leaf number of each
// of the `num_real_leaves` real leaves, in order: a node's real children come
// first among its children, and a node without real children reserves no
// leaf numbers. Stores NULL when the lists describe no tree of these degrees.
QUENZA_EXPORT void quenza_arch_tree_complete(const quenza_arch_tree_t *tree,
                                             std::vector<int32_t> *arity_lists, int num_real_leaves,
                                             int32_t **leaves);

// Builds the host's slot tree from the hwloc topology attached to its
// topology node: one level per hwloc level below the root, each level's
// degree the largest arity at that depth, costs 3^k from the bottom; the PUs
// in hwloc's logical order take the leaves of the complete tree. Fills
// num_slots, os_to_leaf, leaf_to_os and slot_tree. 0, or -1 with a line on
// standard error when the host has no hardware topology, none with a level
// below its root, a PU without an OS index below 2147483647, or a slot tree
// of more leaves than an int counts.
QUENZA_EXPORT int quenza_arch_node_build_slot_tree(quenza_arch_node_t *node);

// A new tree (the caller's, freed with quenza_arch_tree_destruct): the levels
// of `switch_tree` then those of `slot_tree`; every switch level costs its own
// cost times ten times the slot tree's top cost. `slot_tree` needs a level.
QUENZA_EXPORT quenza_arch_tree_t *quenza_arch_tree_merge(const quenza_arch_tree_t *switch_tree,
                                                         const quenza_arch_tree_t *slot_tree);

// Reads the current-slots file that QUENZA_CURRENTSLOTS names. On success (0)
// stores the host count, the host names (array and strings malloc'd), the
// host count + 1 cumulative per-host pair counts, and every pair's slot
// number and rank number in file order; all of it is the caller's to free().
// On failure (-1, with a line on standard error) nothing is stored.
QUENZA_EXPORT int quenza_arch_read_current_slots(int *num_hosts, char ***host_names,
                                                 int **cumulative_counts, int **slot_numbers,
                                                 int **rank_numbers);

// Gives a built architecture the hosts, slots and ranks of the current
// allocation from the current-slots file, with their hardware topologies and
// slot trees. Fills leaf_table and current_leaves (without slots: one leaf
// per host, in file order; with slots: one per pair) and each host's
// current_slots and leaf_ranks; with slots, replaces the tree by the switch
// tree joined with the slot tree. 0; -1 when the file cannot be read, names a
// host outside the partition (no message), names a host twice, gives a slot
// that is not a PU of its host, or when hosts differ in their number of
// slots (without slots) or slot-tree leaves (with slots, no message); or the
// failing loader's or slot tree's result.
QUENZA_EXPORT int quenza_arch_set_current_resources(quenza_arch_t *arch);

// Gives a built architecture every host with all its PUs: as above, with
// each host's count its number of PUs, and current_slots and leaf_ranks left
// empty. 0, or -1 (hosts differing as above), or the failing loader's or slot
// tree's result.
QUENZA_EXPORT int quenza_arch_set_global_resources(quenza_arch_t *arch);

}  // extern "C"

namespace quenza {

struct TopologyDeleter {
  void operator()(quenza_topology_t *t) const { quenza_topology_destruct(t); }
};
// A topology that is destructed when it goes.
using TopologyPtr = std::unique_ptr<quenza_topology_t, TopologyDeleter>;

// Reads the topology file at `path` as the programs do: null after the
// reader's own lines, followed by "Error: quenza_topology_construct failed"
// on standard error unless the file could not be opened (the reader has named
// the file and the reason then). The caller's string is copied. Throws
// std::bad_alloc when the copy cannot be made.
inline TopologyPtr construct_topology(const char *path) {
  char *copy = strdup(path);
  if (!copy) throw std::bad_alloc();
  TopologyPtr topology(quenza_topology_construct(copy));
  if (!topology) {
    if (errno == 0) std::fprintf(stderr, "Error: quenza_topology_construct failed\n");
    std::free(copy);
  }
  return topology;
}

}  // namespace quenza

// ---------------------------------------------------------------------------
// Communication matrices

extern "C" {

// Reads the communication-matrix file at `path`: one row per line, values
// separated by single blanks (a leading, doubled or trailing blank ends a
// line's values), each read with atof; the first line's values give the order
// n, and the file must hold exactly n lines of n values. Negative values are
// kept, each with a warning on standard error.
//
// 0 on success: *n is the order and *comm_mat n row pointers into one block
// of n x n doubles, row after row. Both come from malloc and are the caller's:
// free((*comm_mat)[0]), then free(*comm_mat).
// -1 on failure. A file that cannot be opened gives a perror line and leaves
// *n and *comm_mat untouched; any later failure sets *n to 0 and *comm_mat to
// NULL, after a line on standard error unless the first line has no value.
// An order above 46340, whose n x n no longer fits in an int, is refused.
QUENZA_EXPORT int quenza_build_comm_mat(const char *path, int *n, double ***comm_mat);

}  // extern "C"
